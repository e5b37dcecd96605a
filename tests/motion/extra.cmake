# The motion tests that run the Tessil model load libTinkraSim.so into themselves, so their programs give
# it the program's platform, core and config code the way tinkra does (included from
# tests/CMakeLists.txt; `test_srcs` are this folder's test sources).
set(stems)
foreach(src IN LISTS test_srcs)
  get_filename_component(stem ${src} NAME_WE)
  list(APPEND stems ${stem})
endforeach()
tinkra_test_programs(motion_programs motion ${stems})
foreach(program IN LISTS motion_programs)
  tinkra_export_services(${program})
  add_dependencies(${program} TinkraSim)
endforeach()

# The motion configuration reader's fuzz target (tests/fuzz.cmake): seeds and input size.
set(TINKRA_FUZZ_SEEDS_motion_config_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds)
set(TINKRA_FUZZ_FLAGS_motion_config_fuzz -max_len=4096)

# The PMAC communication substitute beside the test programs (where the loader looks first), and
# its variants each lacking one entry point, a folder each under tests/fakes/ (the console tests
# put one beside a copy of the program).
function(tinkra_pcomm_variant target dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/pcomm/*.cpp ${CMAKE_SOURCE_DIR}/sim/link/*.cpp)
  add_library(${target} SHARED ${srcs})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME PComm32 PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${dir}
                        CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(${target} PRIVATE ${ARGN})
endfunction()

tinkra_pcomm_variant(test_pcomm ${CMAKE_BINARY_DIR}/tests)
tinkra_pcomm_variant(test_pcomm_no_flush ${CMAKE_BINARY_DIR}/tests/fakes/pcomm_no_flush PC_WITHOUT_PmacFlush)
tinkra_pcomm_variant(test_pcomm_no_open ${CMAKE_BINARY_DIR}/tests/fakes/pcomm_no_open PC_WITHOUT_OpenPmacDevice)
foreach(program IN LISTS motion_programs)
  add_dependencies(${program} test_pcomm test_pcomm_no_flush test_pcomm_no_open sim_pcomm)
endforeach()
# The serial encoder interface library beside the USDED2 tests, and two programs of their own that
# load it from a folder where it lacks an entry point or is missing altogether.
set(sei_srcs ${CMAKE_SOURCE_DIR}/sim/seidrv/sei_entry.cpp ${CMAKE_SOURCE_DIR}/sim/link/sl_world.cpp)
function(tinkra_sei_variant target dir)
  add_library(${target} SHARED ${sei_srcs})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME SEIDrv32 PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${dir}
                        CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE ${ARGN})
endfunction()
tinkra_sei_variant(sei_beside_tests ${CMAKE_BINARY_DIR}/tests)
tinkra_sei_variant(sei_lacking ${CMAKE_BINARY_DIR}/tests/fakes/sei_lacking SEI_LACKING_ENTRY)
tinkra_test_programs(programs motion pi_usded2)
add_dependencies(${programs} sei_beside_tests)
add_dependencies(test_motion_pi_usded2_lacking sei_lacking)
set_target_properties(test_motion_pi_usded2_lacking PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fakes/sei_lacking)
# The program without the library finds its CAN bridge library in the console-alone folder, where no
# substitute lies, and not through the build folder, which holds the world's encoder library.
set_target_properties(test_motion_pi_usded2_missing PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fakes/sei_missing
                      BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH ${alone_dir})
# The library autofocus test brings the focus demo up in its own process through the real acquisition
# manager and display substitutes, so it runs beside tinkra (tests/ holds their test doubles).
set_target_properties(test_motion_focus_library PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(test_motion_focus_library sim_zuvov sim_raravevir)
# The interferometer test behind a wrapper without its interferometer group runs beside that variant.
tinkra_test_programs(programs motion pi_qsx_world)
add_dependencies(${programs} sim_brenhollow_tests)
add_dependencies(test_motion_pi_qsx_no_dmi sim_brenhollow_no_dmi_name)
set_target_properties(test_motion_pi_qsx_no_dmi PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/brenhollow/no_dmi_name)
