# The measurement tests read the scenario's own heights from the world in their process, so they carry
# the program's platform, core and config code the way tinkra does (included from tests/CMakeLists.txt).
tinkra_export_services(test_e2e_measurement)
add_dependencies(test_e2e_measurement TinkraSim)
