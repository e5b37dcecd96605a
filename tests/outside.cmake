# The console's rows (the e2e folder: the console driven as a process) from a build whose folder is not
# the source tree's build folder: <build>/outside, whose program's folder has above it no source, as a
# build configured outside the checkout (`cmake -S tinkra -B elsewhere`) has. A test that takes the
# folder above the program, or the test's working folder, for the source tree fails there. The
# everyday sanitizer build makes it with a sub-build (the test outside.build: tests/nested_build.cmake)
# of the plain kind such a user makes (no build type: neither optimised nor with debug information, the
# cheapest to compile), of only the console, the world, the substitutes and the e2e test programs; the
# test outside.e2e runs the e2e rows there, two a job of the sub-build's share (tests/outside_run.sh).
if(NOT TINKRA_SANITIZE)
  return()
endif()

set(outside_dir ${CMAKE_BINARY_DIR}/outside)
get_property(outside_programs GLOBAL PROPERTY TINKRA_TEST_PROGRAMS)
list(FILTER outside_programs INCLUDE REGEX "^test_e2e(_|$)")
file(CONFIGURE OUTPUT ${outside_dir}-settings.cmake @ONLY CONTENT [[
set(CMAKE_CXX_COMPILER "@CMAKE_CXX_COMPILER@" CACHE FILEPATH "" FORCE)
set(CMAKE_C_COMPILER "@CMAKE_C_COMPILER@" CACHE FILEPATH "" FORCE)
set(CMAKE_CXX_COMPILER_LAUNCHER "@CMAKE_CXX_COMPILER_LAUNCHER@" CACHE STRING "" FORCE)
set(CMAKE_C_COMPILER_LAUNCHER "@CMAKE_C_COMPILER_LAUNCHER@" CACHE STRING "" FORCE)
set(CMAKE_BUILD_TYPE "" CACHE STRING "" FORCE)
set(TINKRA_TESTS ON CACHE BOOL "" FORCE)
]])
tinkra_nested_build(outside ${outside_dir} ${outside_dir}-settings.cmake ${outside_programs})

math(EXPR outside_slots "2 * ${TINKRA_NESTED_BUILD_JOBS}")
add_test(NAME outside.e2e
         COMMAND /bin/bash ${CMAKE_SOURCE_DIR}/tests/outside_run.sh ${outside_dir} ${outside_slots} ${CMAKE_SOURCE_DIR})
set_tests_properties(outside.e2e PROPERTIES LABELS outside FIXTURES_REQUIRED outside_build PROCESSORS ${outside_slots}
                     TIMEOUT 100000)
