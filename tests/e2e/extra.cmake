# The measurement tests read the scenario's own heights from the world in their process, so they carry
# the program's platform, core and config code the way tinkra does (included from tests/CMakeLists.txt).
tinkra_test_programs(programs e2e measurement)
tinkra_export_services(${programs})
add_dependencies(${programs} TinkraSim)
# The console's own build (./run.sh) leaves out what only the tests use.
add_test(NAME e2e.TheConsoleBuildMakesOnlyWhatTheConsoleNeeds
         COMMAND /bin/bash ${CMAKE_CURRENT_LIST_DIR}/console_build.sh ${CMAKE_SOURCE_DIR})
# ./run.sh and ./test.sh take their job count from CMAKE_BUILD_PARALLEL_LEVEL, and the sub-builds keep within it.
add_test(NAME e2e.TheBuildScriptsTakeTheirJobCountFromTheEnvironment
         COMMAND /bin/bash ${CMAKE_CURRENT_LIST_DIR}/build_jobs.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
# The console with a ceiling on its heap (fakes/heap_cap.cpp), for the tests of running out of memory:
# a process memory limit cannot hold under the sanitizers.
add_executable(tinkra_heap_cap ${CMAKE_SOURCE_DIR}/console/main.cpp ${CMAKE_CURRENT_LIST_DIR}/fakes/heap_cap.cpp)
target_link_libraries(tinkra_heap_cap PRIVATE tinkra_all)
tinkra_export_services(tinkra_heap_cap)
set_target_properties(tinkra_heap_cap PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# It runs before the sanitizer has set up its shadow memory.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/fakes/heap_cap.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
tinkra_test_programs(programs e2e memory_limits workspace_refusals)
add_dependencies(${programs} tinkra_heap_cap TinkraSim)
# The ceiling's own test links it as the console does (a program of its own: it takes the allocator's place).
target_sources(test_e2e_heap_ceiling_threads PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fakes/heap_cap.cpp)
