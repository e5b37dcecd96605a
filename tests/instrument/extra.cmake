# The demo ramps test runs the program that writes them.
target_compile_definitions(test_instrument_demo_ramps PRIVATE MAKE_DEMO_RAMPS="$<TARGET_FILE:make_demo_ramps>")
add_dependencies(test_instrument_demo_ramps make_demo_ramps)
