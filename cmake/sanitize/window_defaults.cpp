// Sanitizer defaults for sanitized programs that open a GL window: no leak detection (Mesa's
// driver module leaves allocations behind when it is unloaded at glfwTerminate), and UBSan
// reports with the stack that led to them.
extern "C" const char *__asan_default_options();
extern "C" const char *__ubsan_default_options();

extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options() {
    return "detect_leaks=0";
}

extern "C" __attribute__((used, visibility("default"))) const char *__ubsan_default_options() {
    return "print_stacktrace=1";
}
