// The recording forwarders of gl_calls.h, one per entry point glad loads.
#include "gl_calls.h"

#include "gl_entry_points.h"

#include <type_traits>

namespace vt {
namespace {

// The forwarders are static functions with the driver's signatures and have no object to reach, so
// they find the live recorder's list here. Null means calls pass through unrecorded.
std::vector<std::string> *recorded_gl_calls = nullptr;

template <typename T>
std::string gl_argument_text(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return value == nullptr ? "null" : "ptr";
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::to_string(value);
    } else {
        return std::to_string(static_cast<long long>(value));
    }
}

template <auto Slot>
struct GlForwarder;

// Matching on the address of a glad pointer recovers the return and argument types, so each entry
// point gets its own real pointer, name and exactly typed call.
template <typename R, typename... A, R(GLAD_API_PTR **Slot)(A...)>
struct GlForwarder<Slot> {
    static inline R(GLAD_API_PTR *real)(A...) = nullptr;
    static inline const char *name = nullptr;

    static R GLAD_API_PTR call(A... arguments) {
        if (recorded_gl_calls != nullptr) {
            std::string text = std::string(name) + "(";
            ((text += gl_argument_text(arguments) + ", "), ...);
            // Each argument adds a trailing ", ", so "glViewport(0, 0, 8, 6, " loses two
            // characters before the bracket closes. Without arguments the text ends in "(" and
            // stays whole: "glFinish()".
            if (text.back() == ' ') {
                text.resize(text.size() - 2);
            }
            recorded_gl_calls->push_back(text + ")");
        }
        return real(arguments...);
    }
    // An entry point the driver does not offer stays null, so nothing mistakes it for loaded.
    static void install(const char *entry_point) {
        name = entry_point;
        real = *Slot;
        if (real != nullptr) {
            *Slot = call;
        }
    }
    // A slot that was null at install gets its null back.
    static void remove() { *Slot = real; }
};

} // namespace

GlCallRecorder::GlCallRecorder() {
#define VT_INSTALL(fn) GlForwarder<&glad_##fn>::install(#fn);
    VT_GL_ENTRY_POINTS(VT_INSTALL)
#undef VT_INSTALL
    recorded_gl_calls = &calls;
}

GlCallRecorder::~GlCallRecorder() {
    recorded_gl_calls = nullptr;
#define VT_REMOVE(fn) GlForwarder<&glad_##fn>::remove();
    VT_GL_ENTRY_POINTS(VT_REMOVE)
#undef VT_REMOVE
}

} // namespace vt
