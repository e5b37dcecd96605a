# ThreadSanitizer programs of the threaded tests: the test folders' extra.cmake name them in
# TINKRA_TSAN_TESTS (<folder>/<name> of tests/<folder>/<name>.cpp). The everyday sanitizer build
# has them built by a sub-build of this tree with -fsanitize=thread (build-asan/tsan), from the same
# folder libraries as everything else, and runs each whole as the test tsan.<folder>.<name> under the
# label "tsan".
if(NOT TINKRA_SANITIZE OR NOT TINKRA_TSAN_TESTS)
  return()
endif()

include(ExternalProject)
set(tsan_dir ${CMAKE_BINARY_DIR}/tsan)
set(tsan_targets)
foreach(test IN LISTS TINKRA_TSAN_TESTS)
  string(REPLACE "/" "_" name "tsan_${test}")
  list(APPEND tsan_targets ${name})
endforeach()
ExternalProject_Add(tinkra_tsan_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${tsan_dir}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
             -DCMAKE_BUILD_TYPE=Debug -DTINKRA_TSAN=ON -DTINKRA_TESTS=OFF
             -DTINKRA_PROGRAM_DIR=${CMAKE_BINARY_DIR}
  CMAKE_CACHE_ARGS -DTINKRA_TSAN_TESTS:STRING=${TINKRA_TSAN_TESTS}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${tsan_dir} --target ${tsan_targets}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

foreach(test IN LISTS TINKRA_TSAN_TESTS)
  string(REPLACE "/" "_" name "tsan_${test}")
  string(REPLACE "/" "." test_name "tsan.${test}")
  add_test(NAME ${test_name} COMMAND ${tsan_dir}/${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${test_name} PROPERTIES LABELS tsan
                       ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
endforeach()
