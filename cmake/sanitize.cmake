# The sanitized build (-DVANTREL_SANITIZE=ON): AddressSanitizer and UndefinedBehaviorSanitizer on
# every target the project compiles, the GL loader and the tests included. Undefined behaviour is
# fatal, so a report can never scroll past in a test that still passes.

# Two checks are off in the decoder's own unit, and only there (the fuzzer builds it alike, with
# this same list):
# - nonnull-attribute: stb copies zero bytes from a null buffer (memcpy(NULL, p, 0) in
#   stbi__getn) when a legal PNG's first IDAT chunk is empty;
# - float-cast-overflow: the PSD decoder's un-premultiply turns out-of-range floats into bytes
#   on a file with bad alpha (garbage colours for a garbage file, no memory outside the image).
# Both would end the program over harmless results; every memory error stays fatal.
set(VANTREL_STB_SANITIZE_EXEMPTIONS -fno-sanitize=nonnull-attribute,float-cast-overflow)
if(VANTREL_SANITIZE)
  # -O1, after the build type's own level so that it wins: the sanitizers' documented level,
  # and instrumented code compiles much faster there than at -O3. The plain build measures speed.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow-based warnings misfire on instrumented code (std::regex internals "maybe
  # uninitialized", a realloc'd pointer "used after free" where only its old address is compared).
  # The plain build keeps both as errors; here the sanitizers check the real thing at run time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized -Wno-use-after-free)
  endif()
  set_property(SOURCE src/stb_image.cpp APPEND PROPERTY COMPILE_OPTIONS
               ${VANTREL_STB_SANITIZE_EXEMPTIONS})
endif()

set(VANTREL_SANITIZE_WINDOW_DEFAULTS "${CMAKE_CURRENT_LIST_DIR}/sanitize/window_defaults.cpp")

# vantrel_opens_window(target): the target is a program that opens a GL window. Mesa's driver
# module leaves allocations behind when glfwTerminate unloads it, and LeakSanitizer can name no
# frame of an unloaded module to suppress, so such programs run without leak detection (compiled
# in, so the demo run by hand behaves the same; ASAN_OPTIONS in the environment still overrides).
# Every other program keeps it on.
function(vantrel_opens_window target)
  if(VANTREL_SANITIZE)
    target_sources(${target} PRIVATE "${VANTREL_SANITIZE_WINDOW_DEFAULTS}")
  endif()
endfunction()
