# The motion tests that run the Tessil model load libTinkraSim.so into themselves, so each gives it
# the program's platform, core and config code the way tinkra does (included from
# tests/CMakeLists.txt; `test_srcs` are this folder's test sources).
foreach(src IN LISTS test_srcs)
  get_filename_component(stem ${src} NAME_WE)
  tinkra_export_services(test_motion_${stem})
  add_dependencies(test_motion_${stem} TinkraSim)
endforeach()

# The motion configuration reader's fuzz target (tests/fuzz.cmake): seeds and input size.
set(TINKRA_FUZZ_SEEDS_motion_config_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds)
set(TINKRA_FUZZ_FLAGS_motion_config_fuzz -max_len=4096)

# The library autofocus test brings the focus demo up in its own process through the real acquisition
# manager and display substitutes, so it runs beside tinkra (tests/ holds their test doubles).
set_target_properties(test_motion_focus_library PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(test_motion_focus_library sim_zuvov sim_raravevir)
