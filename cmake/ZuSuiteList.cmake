# Run after a test program is linked: lists its suites and writes one ctest entry per
# suite (`Suite` runs `--gtest_filter=Suite.*`), so a suite's tests share one process.
# Inputs: TEST_EXECUTABLE, CTEST_FILE, WORKING_DIR, PROPERTIES_FILE (a file that sets
# `suite_properties` to the PROPERTIES pairs of every entry), TIMEOUT (seconds).
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                TIMEOUT 60
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()
include("${PROPERTIES_FILE}")

set(out "")
set(count 0)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite line starts in the first column and ends its name with a dot; a test line
  # is indented. A typed or parameterised suite carries a comment after the name.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND out "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n")
    string(APPEND out "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
                      " TIMEOUT ${TIMEOUT}")
    foreach(item IN LISTS suite_properties)
      string(APPEND out " [==[${item}]==]")
    endforeach()
    string(APPEND out ")\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${out}")
