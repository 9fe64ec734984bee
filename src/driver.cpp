// The driver-dependent choices (driver.h): whether the current context's driver is a software
// rasteriser, and the VANTREL_DRIVER override. Leaves to the renderers what each choice changes.
#include "driver.h"

#include <cstdlib>
#include <cstring>

DriverChoices driver_choices = {};

// GLX_MESA_query_renderer's answer where the context has it; else the renderer's name, which is
// how Mesa's software rasterisers present themselves under EGL too.
static bool software_rasteriser() {
    constexpr int renderer_accelerated = 0x8186; // GLX_RENDERER_ACCELERATED_MESA
    using QueryRendererInteger = int (*)(int attribute, unsigned int *value);
    if (glfwExtensionSupported("GLX_MESA_query_renderer")) {
        auto query = reinterpret_cast<QueryRendererInteger>(
            glfwGetProcAddress("glXQueryCurrentRendererIntegerMESA"));
        unsigned int accelerated = 1;
        if (query != nullptr && query(renderer_accelerated, &accelerated)) {
            return accelerated == 0;
        }
    }
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    return renderer != nullptr && (std::strstr(renderer, "llvmpipe") != nullptr ||
                                   std::strstr(renderer, "softpipe") != nullptr);
}

DriverChoices decide_driver_choices() {
    const char *forced = std::getenv("VANTREL_DRIVER");
    bool software = false;
    if (forced != nullptr && std::strcmp(forced, "software") == 0) {
        software = true;
    } else if (forced != nullptr && std::strcmp(forced, "hardware") == 0) {
        software = false;
    } else {
        if (forced != nullptr && forced[0] != 0) {
            log_printf("[OPENGL] VANTREL_DRIVER is neither hardware nor software; the driver "
                       "decides\n");
        }
        software = software_rasteriser();
    }
    DriverChoices choices = {};
    choices.software = software;
    choices.white_runs = software;
    choices.solid_runs = software;
    choices.affine = software;
    choices.pipeline_flushes = software;
    return choices;
}
