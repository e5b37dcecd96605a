# The measurement tests read the scenario's own heights from the world in their process, so they carry
# the program's platform, core and config code the way tinkra does (included from tests/CMakeLists.txt).
tinkra_export_services(test_e2e_measurement)
add_dependencies(test_e2e_measurement TinkraSim)
# The console's own build (./run.sh) leaves out what only the tests use.
add_test(NAME e2e.TheConsoleBuildMakesOnlyWhatTheConsoleNeeds
         COMMAND /bin/bash ${CMAKE_CURRENT_LIST_DIR}/console_build.sh ${CMAKE_SOURCE_DIR})
