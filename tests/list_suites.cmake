# cmake -DEXE=<test program> -DOUT=<file> -P list_suites.cmake: the program's test suites, as
# `set(vantrel_suites ...)` in OUT, for the ctest file of vantrel_add_suites() to register.
# Run after each link, as gtest_discover_tests lists tests; listing opens no window.
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
# A suite is a line that does not start with a space, "Suite." or "Prefix/Suite.", perhaps with
# "  # TypeParam = ..." after it; the tests below it are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${EXE} lists no tests:\n${listing}")
endif()
file(WRITE "${OUT}.new" "set(vantrel_suites \"${suites}\")\n")
file(RENAME "${OUT}.new" "${OUT}")
