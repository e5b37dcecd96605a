# ThreadSanitizer programs of the threaded tests: the test folders' extra.cmake name them in
# TINKRA_TSAN_TESTS (<folder>/<name> of tests/<folder>/<name>.cpp). The everyday sanitizer build
# has them built by a sub-build of this tree with -fsanitize=thread (build-asan/tsan, the test
# tsan.build: tests/nested_build.cmake), from the same folder libraries as everything else, and runs
# each whole as the test tsan.<folder>.<name> under the label "tsan".
if(NOT TINKRA_SANITIZE OR NOT TINKRA_TSAN_TESTS)
  return()
endif()

set(tsan_dir ${CMAKE_BINARY_DIR}/tsan)
set(tsan_targets)
foreach(test IN LISTS TINKRA_TSAN_TESTS)
  string(REPLACE "/" "_" name "tsan_${test}")
  list(APPEND tsan_targets ${name})
endforeach()
file(CONFIGURE OUTPUT ${tsan_dir}-settings.cmake @ONLY CONTENT [[
set(CMAKE_CXX_COMPILER "@CMAKE_CXX_COMPILER@" CACHE FILEPATH "" FORCE)
set(CMAKE_C_COMPILER "@CMAKE_C_COMPILER@" CACHE FILEPATH "" FORCE)
set(CMAKE_CXX_COMPILER_LAUNCHER "@CMAKE_CXX_COMPILER_LAUNCHER@" CACHE STRING "" FORCE)
set(CMAKE_C_COMPILER_LAUNCHER "@CMAKE_C_COMPILER_LAUNCHER@" CACHE STRING "" FORCE)
set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
set(TINKRA_TSAN ON CACHE BOOL "" FORCE)
set(TINKRA_TESTS OFF CACHE BOOL "" FORCE)
set(TINKRA_PROGRAM_DIR "@CMAKE_BINARY_DIR@" CACHE PATH "" FORCE)
set(TINKRA_TSAN_TESTS "@TINKRA_TSAN_TESTS@" CACHE STRING "" FORCE)
]])
tinkra_nested_build(tsan ${tsan_dir} ${tsan_dir}-settings.cmake ${tsan_targets})

foreach(test IN LISTS TINKRA_TSAN_TESTS)
  string(REPLACE "/" "_" name "tsan_${test}")
  string(REPLACE "/" "." test_name "tsan.${test}")
  add_test(NAME ${test_name} COMMAND ${tsan_dir}/${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${test_name} PROPERTIES LABELS tsan FIXTURES_REQUIRED tsan_build
                       ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
endforeach()
