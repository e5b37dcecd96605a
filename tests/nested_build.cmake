# The sanitizer build's sub-builds (tests/tsan.cmake, tests/fuzz.cmake, tests/outside.cmake): each is built
# by a test of its own, <family>.build, that its family's tests need first (a CTest fixture), so a plain
# build of this tree does not make them and the suite's other tests run while they build. Each sub-build takes
# TINKRA_NESTED_BUILD_JOBS jobs at a time (fewer under a lower limit, tests/nested_build.sh) and its test
# holds twice as many of CTest's slots, as ./test.sh gives CTest two tests a job: the whole suite's
# compilers keep within the limit its build was given.
set(TINKRA_NESTED_BUILD_JOBS 2)

# tinkra_nested_build(FAMILY DIR SETTINGS TARGET...): the test FAMILY.build, which configures the
# sub-build in DIR from the initial cache SETTINGS and builds TARGETs there; the family's tests name the
# fixture FAMILY_build.
function(tinkra_nested_build family dir settings)
  add_test(NAME ${family}.build
           COMMAND /bin/bash ${CMAKE_SOURCE_DIR}/tests/nested_build.sh ${TINKRA_NESTED_BUILD_JOBS}
                   ${CMAKE_SOURCE_DIR} ${dir} ${settings} ${ARGN})
  math(EXPR slots "2 * ${TINKRA_NESTED_BUILD_JOBS}")
  # No time limit: a build on a busy machine may take longer than any test.
  set_tests_properties(${family}.build PROPERTIES FIXTURES_SETUP ${family}_build LABELS ${family}
                       PROCESSORS ${slots} TIMEOUT 100000)
endfunction()
