# The console tests on the simulated world load libTinkraSim.so into themselves, so each gives it the
# program's platform, core and config code the way tinkra does (included from tests/CMakeLists.txt).
foreach(stem power_stmts ramp_board_road)
  tinkra_export_services(test_console_${stem})
  add_dependencies(test_console_${stem} TinkraSim)
endforeach()
