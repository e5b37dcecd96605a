# The calibration reader's fuzz target (tests/fuzz.cmake): seeds and input size.
set(TINKRA_FUZZ_SEEDS_calfile_fuzz ${CMAKE_CURRENT_LIST_DIR}/data)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)
  list(APPEND TINKRA_FUZZ_SEEDS_calfile_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)
endif()
set(TINKRA_FUZZ_FLAGS_calfile_fuzz -max_len=4096)

# The materials file's help text first asked for without memory, and the configuration files read with each
# request refused in turn: the test program's operator new
# refuses on purpose (support/fakes/refused_memory.cpp, built without the sanitizer, which it runs before).
set(refused_memory_src ${CMAKE_SOURCE_DIR}/tests/support/fakes/refused_memory.cpp)
target_sources(test_config_files_without_memory PRIVATE ${refused_memory_src})
set_source_files_properties(${refused_memory_src} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
