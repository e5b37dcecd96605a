# The demo ramps test runs the program that writes them.
target_compile_definitions(test_instrument_demo_ramps PRIVATE MAKE_DEMO_RAMPS="$<TARGET_FILE:make_demo_ramps>")
add_dependencies(test_instrument_demo_ramps make_demo_ramps)

# The ramp file fuzz target: built with clang by a script of its own, run briefly.
find_program(TINKRA_CLANGXX NAMES clang++ clang++-14)
if(TINKRA_CLANGXX)
  add_test(NAME instrument.fuzz_ramp_file
           COMMAND /bin/bash ${CMAKE_SOURCE_DIR}/tests/instrument/fuzz/run_fuzz.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/rampfuzz 20)
  set_tests_properties(instrument.fuzz_ramp_file PROPERTIES TIMEOUT 600 ENVIRONMENT "CLANGXX=${TINKRA_CLANGXX}")
endif()
