# The console tests on the simulated world load libTinkraSim.so into themselves, so their program gives
# it the program's platform, core and config code the way tinkra does (included from tests/CMakeLists.txt).
tinkra_test_programs(programs console power_stmts ramp_board_road board_stmts pifoc_funcs)
foreach(program IN LISTS programs)
  tinkra_export_services(${program})
  add_dependencies(${program} TinkraSim)
endforeach()

# The linearity diagnostic's polynomial fit and line transforms against numpy.
add_executable(console_pzl_driver ${dir}/ref/pzl_driver.cpp)
target_link_libraries(console_pzl_driver PRIVATE tinkra_all)
add_test(NAME console.pzl_reference
         COMMAND /usr/bin/python3 ${dir}/ref/check_pzl.py $<TARGET_FILE:console_pzl_driver>)

# The library's lines without memory: the test program's operator new refuses on purpose
# (support/fakes/refused_memory.cpp, built without the sanitizer, which it runs before).
set(refused_memory_src ${CMAKE_SOURCE_DIR}/tests/support/fakes/refused_memory.cpp)
target_sources(test_console_library_lines_without_memory PRIVATE ${refused_memory_src})
set_source_files_properties(${refused_memory_src} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
