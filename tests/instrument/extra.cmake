# Test doubles of the outside libraries, loaded by the product through the real run-time loader
# (included from tests/CMakeLists.txt). The working variants sit beside the test programs, where the
# loader looks first; the broken variants each have a folder of their own under tests/fakes/.
function(tinkra_fake target source output_name dir)
  add_library(${target} SHARED ${CMAKE_CURRENT_LIST_DIR}/fakes/${source})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name} PREFIX "lib"
                        LIBRARY_OUTPUT_DIRECTORY ${dir} CXX_VISIBILITY_PRESET hidden)
  target_compile_definitions(${target} PRIVATE ${ARGN})
endfunction()

set(fake_dir ${CMAKE_BINARY_DIR}/tests)
tinkra_fake(fake_zuvov fake_zuvov.cpp ZuVov ${fake_dir})
tinkra_fake(fake_raravevir fake_raravevir.cpp raravevir ${fake_dir})
tinkra_fake(fake_zuvov_no_next fake_zuvov.cpp ZuVov ${fake_dir}/fakes/no_next_mode FAKE_ZV_NO_NEXT_MODE)
tinkra_fake(fake_awm_no_vacuum fake_awm.cpp AwmNoVacuum ${fake_dir}/fakes/awm_no_vacuum)
tinkra_fake(fake_raravevir_no_cmd fake_raravevir.cpp raravevir ${fake_dir}/fakes/no_ld_command FAKE_LD_NO_RUNLDCOMMAND)

file(GLOB_RECURSE instrument_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER instrument_tests EXCLUDE REGEX "/(fakes|fuzz)/")
set(stems)
foreach(src IN LISTS instrument_tests)
  get_filename_component(stem ${src} NAME_WE)
  list(APPEND stems ${stem})
endforeach()
tinkra_test_programs(programs instrument ${stems})
add_dependencies(${programs} fake_zuvov fake_raravevir fake_zuvov_no_next fake_raravevir_no_cmd fake_awm_no_vacuum)

# The demo ramps test runs the program that writes them (built beside the console).
tinkra_test_programs(programs instrument demo_ramps)
add_dependencies(${programs} make_demo_ramps)

# The ramp file reader's fuzz target (tests/fuzz.cmake): seeds and input size.
set(TINKRA_FUZZ_SEEDS_ramp_fuzz ${CMAKE_SOURCE_DIR}/demo/ramps ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds)
set(TINKRA_FUZZ_FLAGS_ramp_fuzz -max_len=40000)

# The power and acquisition tests on the simulated world load libTinkraSim.so into themselves.
tinkra_test_programs(programs instrument dunlin_power ramp_slots_dunlin ramp_download wm_protocol serial_power awm)
foreach(program IN LISTS programs)
  add_dependencies(${program} sim_awm TinkraSim)
  tinkra_export_services(${program})
endforeach()

# The PIFOC and TFX tests drive the world's serial boards; the CAN power-on's waits and node flags run
# against the world's CAN bridge and nodes.
tinkra_test_programs(programs instrument pifoc_board pifoc_scenario tfx_power can_power_nodes)
foreach(program IN LISTS programs)
  tinkra_export_services(${program})
  add_dependencies(${program} TinkraSim)
endforeach()

# The small text readers' fuzz target: seeds and input size.
set(TINKRA_FUZZ_SEEDS_small_files_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/small_file_seeds)
set(TINKRA_FUZZ_FLAGS_small_files_fuzz -max_len=4096)

# The CAN gain control's thread drives the ND wheel of the world's CAN bus; it also runs under
# ThreadSanitizer.
tinkra_test_programs(programs instrument can_agc_thread)
tinkra_export_services(${programs})
add_dependencies(${programs} TinkraSim)
list(APPEND TINKRA_TSAN_TESTS instrument/acquire/can_agc_thread)

# The on-board processing's start and the ramp configuration's reading without memory: the test
# programs' operator new refuses on purpose (support/fakes/refused_memory.cpp, built without the
# sanitizer, which it runs before).
set(refused_memory_src ${CMAKE_SOURCE_DIR}/tests/support/fakes/refused_memory.cpp)
target_sources(test_instrument_pl_layer PRIVATE ${refused_memory_src})
target_sources(test_instrument_ramp_config_without_memory PRIVATE ${refused_memory_src})
set_source_files_properties(${refused_memory_src} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)

# The steps that open a line, read a file or start a thread, with each of their requests refused in
# turn: the program's allocation calls are the heap-capped console's (tests/e2e/fakes/heap_cap.cpp).
target_sources(test_instrument_each_request_refused PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/fakes/heap_cap.cpp)
tinkra_export_services(test_instrument_each_request_refused)
add_dependencies(test_instrument_each_request_refused TinkraSim)
