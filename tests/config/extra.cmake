# The calibration reader fuzz target: built with clang by a script of its own, run briefly.
find_program(TINKRA_CLANGXX NAMES clang++ clang++-14)
if(TINKRA_CLANGXX)
  add_test(NAME config.fuzz_calfile
           COMMAND /bin/bash ${CMAKE_SOURCE_DIR}/tests/config/fuzz/run_fuzz.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/calfuzz 20)
  set_tests_properties(config.fuzz_calfile PROPERTIES TIMEOUT 600 ENVIRONMENT "CLANGXX=${TINKRA_CLANGXX}")
endif()
