# Fuzz targets (tests/*/fuzz/*_fuzz.cpp): built by a sub-build of this tree with clang's libFuzzer
# when clang is present (<build>/fuzz, the test fuzz.build: tests/nested_build.cmake), run a few
# seconds each in the everyday suite under the label "fuzz", and as long as asked with
# `TINKRA_FUZZ_SECONDS=600 ctest -L fuzz`. A folder's extra.cmake names the seed
# folders and flags of its targets (TINKRA_FUZZ_SEEDS_<name>, TINKRA_FUZZ_FLAGS_<name>).
find_program(TINKRA_CLANGXX NAMES clang++ clang++-19 clang++-16 clang++-15 clang++-14)
find_program(TINKRA_CLANG NAMES clang clang-19 clang-16 clang-15 clang-14)
file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/fuzz/*_fuzz.cpp)
if(NOT TINKRA_CLANGXX OR NOT TINKRA_CLANG OR NOT fuzz_srcs)
  return()
endif()

set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
set(fuzz_names)
foreach(src IN LISTS fuzz_srcs)
  get_filename_component(name ${src} NAME_WE)
  list(APPEND fuzz_names ${name})
endforeach()
file(CONFIGURE OUTPUT ${fuzz_dir}-settings.cmake @ONLY CONTENT [[
set(CMAKE_CXX_COMPILER "@TINKRA_CLANGXX@" CACHE FILEPATH "" FORCE)
set(CMAKE_C_COMPILER "@TINKRA_CLANG@" CACHE FILEPATH "" FORCE)
set(CMAKE_CXX_COMPILER_LAUNCHER "@CMAKE_CXX_COMPILER_LAUNCHER@" CACHE STRING "" FORCE)
set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS "-O1 -gline-tables-only -w" CACHE STRING "" FORCE)
set(TINKRA_FUZZ ON CACHE BOOL "" FORCE)
set(TINKRA_TESTS OFF CACHE BOOL "" FORCE)
]])
tinkra_nested_build(fuzz ${fuzz_dir} ${fuzz_dir}-settings.cmake ${fuzz_names})

foreach(src IN LISTS fuzz_srcs)
  get_filename_component(name ${src} NAME_WE)
  get_filename_component(fuzz_folder ${src} DIRECTORY)
  get_filename_component(folder ${fuzz_folder} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  add_test(NAME ${folder}.${name}
           COMMAND /bin/bash ${CMAKE_SOURCE_DIR}/tests/fuzz_run.sh ${fuzz_dir}/${name}
                   ${TINKRA_FUZZ_FLAGS_${name}} ${TINKRA_FUZZ_SEEDS_${name}})
  set_tests_properties(${folder}.${name} PROPERTIES LABELS fuzz TIMEOUT 100000 FIXTURES_REQUIRED fuzz_build)
endforeach()
