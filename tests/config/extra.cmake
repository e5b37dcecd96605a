# The calibration reader's fuzz target (tests/fuzz.cmake): seeds and input size.
set(TINKRA_FUZZ_SEEDS_calfile_fuzz ${CMAKE_CURRENT_LIST_DIR}/data)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)
  list(APPEND TINKRA_FUZZ_SEEDS_calfile_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)
endif()
set(TINKRA_FUZZ_FLAGS_calfile_fuzz -max_len=4096)

