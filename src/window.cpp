// Window and GL context: GLFW start-up with the context version hints, window creation, the GL
// loader, the viewport and blend state everything later relies on, and GL debug output.
// Leaves to others: the frame loop, destroying the window and terminating GLFW (the application).
#include "canvas.h" // and vantrel.h

#include <cstdarg>
#include <cstdio>

bool gl_initialized = false;

void log_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

void fail_out_of_memory(const char *what, uint64_t bytes) {
    fprintf(stderr, "Error: out of memory allocating %s (%llu bytes)\n", what,
            static_cast<unsigned long long>(bytes));
    exit(-1);
}

[[noreturn]] static void fail(const char *line) {
    log_printf("%s", line);
    exit(-1);
}

void init_gl(int major, int minor) {
    if (!glfwInit()) {
        fail("[GLFW] Failed to initialize\n");
    }
    log_printf("[GLFW] Initialized successfully\n");

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // The requested version, printed before any context exists: not what the driver delivers.
    log_printf("[OPENGL] Using OpenGL %d.%d\n", major, minor);

    gl_initialized = true;
}

GLFWwindow *create_window(int width, int height, const char *title) {
    if (!gl_initialized) {
        init_gl(4, 6);
    }

    GLFWwindow *window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (window == nullptr) {
        log_printf("[GLFW] Failed to create window\n");
        glfwTerminate();
        exit(-1);
    }
    log_printf("[GLFW] Window created successfully\n");

    glfwMakeContextCurrent(window);
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);

    if (gladLoadGL(glfwGetProcAddress) == 0) {
        fail("[GLAD] Failed to initialize\n");
    }
    log_printf("[GLAD] Initialized successfully\n");

    // The size as requested, in screen coordinates; the first framebuffer-size event corrects it
    // on displays where the framebuffer is larger.
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return window;
}

// Inside a render target the viewport is the target's; end_render_target sets the window's then.
void framebuffer_size_callback(GLFWwindow *, int width, int height) {
    if (current_render_target() == nullptr) {
        glViewport(0, 0, width, height);
    }
}

void enable_debug_output() {
    glEnable(GL_DEBUG_OUTPUT);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr,
                          GL_FALSE);
    // GL starts with every low-severity message disabled; they belong in the log with the rest.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(message_callback, nullptr);
}

// Values without a name of their own print as "UNKNOWN" so the line stays readable.
static const char *debug_source_name(GLenum source) {
    switch (source) {
    case GL_DEBUG_SOURCE_API: return "API";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "WINDOW SYSTEM";
    case GL_DEBUG_SOURCE_SHADER_COMPILER: return "SHADER COMPILER";
    case GL_DEBUG_SOURCE_THIRD_PARTY: return "THIRD PARTY";
    case GL_DEBUG_SOURCE_APPLICATION: return "APPLICATION";
    case GL_DEBUG_SOURCE_OTHER: return "OTHER";
    default: return "UNKNOWN";
    }
}

static const char *debug_type_name(GLenum type) {
    switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "ERROR";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "DEPRECATED_BEHAVIOR";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "UNDEFINED_BEHAVIOR";
    case GL_DEBUG_TYPE_PORTABILITY: return "PORTABILITY";
    case GL_DEBUG_TYPE_PERFORMANCE: return "PERFORMANCE";
    case GL_DEBUG_TYPE_MARKER: return "MARKER";
    case GL_DEBUG_TYPE_OTHER: return "OTHER";
    case GL_DEBUG_TYPE_PUSH_GROUP: return "PUSH_GROUP";
    case GL_DEBUG_TYPE_POP_GROUP: return "POP_GROUP";
    default: return "UNKNOWN";
    }
}

static const char *debug_severity_name(GLenum severity) {
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: return "HIGH";
    case GL_DEBUG_SEVERITY_MEDIUM: return "MEDIUM";
    case GL_DEBUG_SEVERITY_LOW: return "LOW";
    case GL_DEBUG_SEVERITY_NOTIFICATION: return "NOTIFICATION";
    default: return "UNKNOWN";
    }
}

// May run on a driver thread, after the call that caused it: it keeps no state and prints its
// line with one call.
void GLAPIENTRY message_callback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                                 const GLchar *message, const void *) {
    log_printf("[%s] %s (%s): %d, %s\n", debug_source_name(source), debug_type_name(type),
               debug_severity_name(severity), static_cast<int>(id), message);
}
