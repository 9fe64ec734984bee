# Generates the GL loader at configure time with Debian's glad 2 generator: gl core 4.6, no
# extensions, from the specification files the package ships (--reproducible never goes online).
find_program(GLAD_EXECUTABLE glad)
if(NOT GLAD_EXECUTABLE)
  message(FATAL_ERROR "The glad 2 generator was not found: install the Debian package python3-glad")
endif()

set(VANTREL_GLAD_DIR "${CMAKE_CURRENT_BINARY_DIR}/glad")
if(NOT EXISTS "${VANTREL_GLAD_DIR}/src/gl.c")
  execute_process(
    COMMAND "${GLAD_EXECUTABLE}" --api gl:core=4.6 --extensions "" --out-path "${VANTREL_GLAD_DIR}"
            --quiet --reproducible c
    RESULT_VARIABLE glad_result
    OUTPUT_VARIABLE glad_output
    ERROR_VARIABLE glad_output)
  if(NOT glad_result EQUAL 0 OR NOT EXISTS "${VANTREL_GLAD_DIR}/src/gl.c")
    message(FATAL_ERROR "glad failed to generate the GL loader (python3-glad):\n${glad_output}")
  endif()
endif()

add_library(vantrel_glad STATIC "${VANTREL_GLAD_DIR}/src/gl.c")
target_include_directories(vantrel_glad PUBLIC $<BUILD_INTERFACE:${VANTREL_GLAD_DIR}/include>)
set_target_properties(vantrel_glad PROPERTIES POSITION_INDEPENDENT_CODE ON)
