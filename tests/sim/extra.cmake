# The substitutes' tests read the live display's PNG back with libpng and need the substitutes built
# (included from tests/CMakeLists.txt).
pkg_check_modules(TEST_PNG REQUIRED IMPORTED_TARGET libpng)
file(GLOB sim_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
foreach(src IN LISTS sim_tests)
  get_filename_component(stem ${src} NAME_WE)
  target_link_libraries(test_sim_${stem} PRIVATE PkgConfig::TEST_PNG)
  add_dependencies(test_sim_${stem} sim_zuvov sim_raravevir)
endforeach()
