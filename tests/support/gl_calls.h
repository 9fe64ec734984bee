// Records which GL entry points the library calls, with their arguments, while still passing
// every call on to the driver: glad's function pointers are swapped for recording forwarders and
// swapped back when the recorder goes out of scope. Only the entry points listed in
// GlCallRecorder's constructor are seen; the list is every GL call src/ and main.cpp make.
#pragma once

#include "vantrel.h"

#include <string>
#include <type_traits>
#include <vector>

namespace vt {

inline std::vector<std::string> *recorded_gl_calls = nullptr;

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

template <typename R, typename... A, R(GLAD_API_PTR **Slot)(A...)>
struct GlForwarder<Slot> {
    static inline R(GLAD_API_PTR *real)(A...) = nullptr;
    static inline const char *name = nullptr;

    static R GLAD_API_PTR call(A... arguments) {
        if (recorded_gl_calls != nullptr) {
            std::string text = std::string(name) + "(";
            ((text += gl_argument_text(arguments) + ", "), ...);
            if (text.back() == ' ') {
                text.resize(text.size() - 2);
            }
            recorded_gl_calls->push_back(text + ")");
        }
        return real(arguments...);
    }
    static void install(const char *entry_point) {
        name = entry_point;
        real = *Slot;
        *Slot = call;
    }
    static void remove() { *Slot = real; }
};

#define VT_GL_ENTRY_POINTS(X)                                                                      \
    X(glAttachShader)                                                                              \
    X(glBindBufferBase) X(glBindTextureUnit) X(glBindVertexArray) X(glBlendFunc) X(glClear)        \
        X(glClearColor) X(glCompileShader) X(glCreateBuffers) X(glCreateProgram) X(glCreateShader) \
            X(glCreateTextures) X(glCreateVertexArrays) X(glDebugMessageCallback)                  \
                X(glDebugMessageControl) X(glDeleteShader) X(glDrawArrays) X(glDrawElements)       \
                    X(glEnable) X(glEnableVertexArrayAttrib) X(glGetIntegerv)                      \
                        X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog)             \
                            X(glGetShaderiv) X(glGetTextureLevelParameteriv) X(glLinkProgram)      \
                                X(glNamedBufferStorage) X(glNamedBufferSubData) X(glShaderSource)  \
                                    X(glTextureParameteri) X(glTextureStorage2D)                   \
                                        X(glTextureSubImage2D) X(glUseProgram)                     \
                                            X(glVertexArrayAttribBinding)                          \
                                                X(glVertexArrayAttribFormat)                       \
                                                    X(glVertexArrayElementBuffer)                  \
                                                        X(glVertexArrayVertexBuffer) X(glViewport)

struct GlCallRecorder {
    std::vector<std::string> calls;

    GlCallRecorder() {
#define VT_INSTALL(fn) GlForwarder<&glad_##fn>::install(#fn);
        VT_GL_ENTRY_POINTS(VT_INSTALL)
#undef VT_INSTALL
        recorded_gl_calls = &calls;
    }
    ~GlCallRecorder() {
        recorded_gl_calls = nullptr;
#define VT_REMOVE(fn) GlForwarder<&glad_##fn>::remove();
        VT_GL_ENTRY_POINTS(VT_REMOVE)
#undef VT_REMOVE
    }
    GlCallRecorder(const GlCallRecorder &) = delete;
    GlCallRecorder &operator=(const GlCallRecorder &) = delete;

    // How many recorded calls went to the named entry point.
    size_t count(const std::string &entry_point) const {
        size_t n = 0;
        for (const std::string &call : calls) {
            n += call.compare(0, entry_point.size() + 1, entry_point + "(") == 0;
        }
        return n;
    }
};

} // namespace vt
