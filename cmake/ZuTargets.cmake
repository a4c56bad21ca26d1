# One way to declare a library of this project and its tests, so each library's
# CMakeLists stays a few lines and new source files join without edits.

# zu_add_library(name [DEPS ...] [EXCLUDE dir ...]): every src/**/*.cpp of the folder
# but those below the excluded folders of src (front ends built as targets of their
# own); an interface target while the library has no sources yet.
function(zu_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_INCLUDES;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/src/${dir}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_SYSTEM_INCLUDES)
      target_include_directories(${name} SYSTEM PUBLIC ${ARG_SYSTEM_INCLUDES})
    endif()
    zu_target_defaults(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A tree that runs only some test suites (the ThreadSanitizer run) compiles only the
# test files that define one of them, with the files that define no test (helpers).
set(ZU_TEST_SUITES "" CACHE STRING "Test suites a tree builds (empty: all); an instantiation prefix (Name/) is ignored")

# zu_test_sources(out sources...): `sources` less the files whose suites are all
# outside ZU_TEST_SUITES; empty when no test is left.
function(zu_test_sources out)
  if(NOT ZU_TEST_SUITES)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(wanted)
  foreach(suite IN LISTS ZU_TEST_SUITES)
    string(REGEX REPLACE "^.*/" "" suite "${suite}")
    list(APPEND wanted ${suite})
  endforeach()
  set(kept)
  set(any FALSE)
  foreach(source IN LISTS ARGN)
    # Read at configure time, so an edited file is read again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} tests REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\( *[A-Za-z0-9_]+ *,")
    set(keep TRUE)
    if(tests)
      set(keep FALSE)
      foreach(line IN LISTS tests)
        string(REGEX REPLACE "^[A-Z_]+\\( *([A-Za-z0-9_]+).*$" "\\1" suite "${line}")
        if(suite IN_LIST wanted)
          set(keep TRUE)
          set(any TRUE)
          break()
        endif()
      endforeach()
    endif()
    if(keep)
      list(APPEND kept ${source})
    endif()
  endforeach()
  if(NOT any)
    set(kept)
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# zu_add_tests(name [DEPS ...]): every tests/*.cpp of the folder in one test
# program, linked with the shared test support (fixture and seams).
function(zu_add_tests name)
  if(NOT ZU_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  zu_test_sources(sources ${sources})
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${name} zutest ${ARG_DEPS})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  zu_target_defaults(${name}_tests)
  zu_discover_suites(${name}_tests PROPERTIES ENVIRONMENT "ZU_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
endfunction()

# zu_discover_suites(target [PROPERTIES name value ...]): one ctest entry per test suite
# of `target`, found when it is linked. One process per suite rather than per test:
# a sanitised process costs about half a second of processor time to start and end,
# more than most tests take. A suite may run up to ten minutes; a test that hangs
# still ends its entry.
function(zu_discover_suites target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suite_properties.cmake")
  set(quoted "")
  foreach(item IN LISTS ARG_PROPERTIES)
    string(APPEND quoted " [==[${item}]==]")
  endforeach()
  file(WRITE "${properties_file}" "set(suite_properties${quoted})\n")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "CTEST_FILE=${ctest_file}"
            -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "PROPERTIES_FILE=${properties_file}" -D TIMEOUT=600
            -P "${PROJECT_SOURCE_DIR}/cmake/ZuSuiteList.cmake"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
