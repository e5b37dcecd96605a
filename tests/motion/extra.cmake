# The motion configuration reader's fuzz target (tests/fuzz.cmake): seeds and input size.
set(TINKRA_FUZZ_SEEDS_motion_config_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds)
set(TINKRA_FUZZ_FLAGS_motion_config_fuzz -max_len=4096)
