# The world's tests load libTinkraSim.so into themselves, so each gives it the program's platform,
# core and config code the way tinkra does (included from tests/CMakeLists.txt; `dir` is this
# folder, `test_srcs` its test sources).
foreach(src IN LISTS test_srcs)
  get_filename_component(stem ${src} NAME_WE)
  tinkra_export_services(test_sim_${stem})
  add_dependencies(test_sim_${stem} TinkraSim)
endforeach()

# ThreadSanitizer builds of the tests whose models run on threads of their own: the world is
# linked in (TINKRA_SIM_LINKED) and compiled with -fsanitize=thread together with the few sources
# of the program it needs, in place of the tree's sanitizers, which cannot be linked with it.
if(TINKRA_SANITIZE)
  file(GLOB tsan_sim_srcs ${CMAKE_SOURCE_DIR}/sim/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.cpp)
  list(APPEND tsan_sim_srcs
    ${CMAKE_SOURCE_DIR}/core/rtio_devices.cpp ${CMAKE_SOURCE_DIR}/core/serial_port.cpp
    ${CMAKE_SOURCE_DIR}/core/err.cpp ${CMAKE_SOURCE_DIR}/core/hooks.cpp ${CMAKE_SOURCE_DIR}/config/si_enums.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/sim_world.cpp ${CMAKE_SOURCE_DIR}/tests/support/paths.cpp)
  foreach(stem attenuators)
    add_executable(tsan_sim_${stem} ${dir}/${stem}.cpp ${tsan_sim_srcs})
    set_property(TARGET tsan_sim_${stem} PROPERTY COMPILE_OPTIONS -Wall -Wextra -O1 -g -fsanitize=thread)
    set_property(TARGET tsan_sim_${stem} PROPERTY LINK_OPTIONS -fsanitize=thread)
    target_compile_definitions(tsan_sim_${stem} PRIVATE TINKRA_SIM_LINKED
      TINKRA_EXE="$<TARGET_FILE:tinkra>" TINKRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TINKRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_include_directories(tsan_sim_${stem} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(tsan_sim_${stem} PRIVATE GTest::gtest_main PkgConfig::TOMLPP Threads::Threads ${CMAKE_DL_LIBS})
    gtest_discover_tests(tsan_sim_${stem} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TEST_PREFIX "tsan.sim.")
  endforeach()
endif()

# The substitutes' tests read the live display's PNG back with libpng and need the substitutes built
# (included from tests/CMakeLists.txt).
pkg_check_modules(TEST_PNG REQUIRED IMPORTED_TARGET libpng)
file(GLOB sim_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
foreach(src IN LISTS sim_tests)
  get_filename_component(stem ${src} NAME_WE)
  target_link_libraries(test_sim_${stem} PRIVATE PkgConfig::TEST_PNG)
  add_dependencies(test_sim_${stem} sim_zuvov sim_raravevir)
endforeach()
