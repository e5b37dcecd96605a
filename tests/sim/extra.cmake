# The world's tests load libTinkraSim.so into themselves, so their programs give it the program's
# platform, core and config code the way tinkra does (included from tests/CMakeLists.txt; `dir` is
# this folder, `test_srcs` its test sources).
set(stems)
foreach(src IN LISTS test_srcs)
  get_filename_component(stem ${src} NAME_WE)
  list(APPEND stems ${stem})
endforeach()
tinkra_test_programs(sim_programs sim ${stems})
foreach(program IN LISTS sim_programs)
  tinkra_export_services(${program})
  add_dependencies(${program} TinkraSim)
endforeach()

# The tests whose models run on threads of their own also run under ThreadSanitizer, with the world
# linked in (tests/tsan.cmake).
list(APPEND TINKRA_TSAN_TESTS sim/models/attenuators sim/models/qb_boards sim/models/tessil_model)

# The substitutes' tests read the live display's PNG back with libpng and need the substitutes built
# (included from tests/CMakeLists.txt).
pkg_check_modules(TEST_PNG REQUIRED IMPORTED_TARGET libpng)
foreach(program IN LISTS sim_programs)
  target_link_libraries(${program} PRIVATE PkgConfig::TEST_PNG)
  add_dependencies(${program} sim_zuvov sim_raravevir)
endforeach()

# The PMAC board model's test drives it through the PComm substitute beside the test programs
# (built by tests/motion/extra.cmake).
tinkra_test_programs(programs sim pmac_board_model)
add_dependencies(${programs} test_pcomm)

# The power-ons that run out of memory run the console with a ceiling on its heap (tests/e2e/extra.cmake).
tinkra_test_programs(programs sim console_memory_limits)
add_dependencies(${programs} tinkra_heap_cap)

# The devices' threads without memory: the test program's operator new refuses on purpose
# (support/fakes/refused_memory.cpp, built without the sanitizer, which it runs before).
set(refused_memory_src ${CMAKE_SOURCE_DIR}/tests/support/fakes/refused_memory.cpp)
target_sources(test_sim_threads_without_memory PRIVATE ${refused_memory_src})
set_source_files_properties(${refused_memory_src} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)

# The console with the seams of the end's tests (fakes/end_seams.cpp: a statement that never stops,
# two Ctrl-Cs as a file is written out, a stream written out after its close said), built without the
# sanitizer, which it runs before.
add_executable(tinkra_end_seams ${CMAKE_SOURCE_DIR}/console/main.cpp ${CMAKE_CURRENT_LIST_DIR}/fakes/end_seams.cpp)
target_link_libraries(tinkra_end_seams PRIVATE tinkra_all)
tinkra_export_services(tinkra_end_seams)
set_target_properties(tinkra_end_seams PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/fakes/end_seams.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
tinkra_test_programs(programs sim console_session_ends)
add_dependencies(${programs} tinkra_end_seams)
