# Fuzz targets (tests/*/fuzz/*_fuzz.cpp): built by a sub-build of this tree with clang's libFuzzer
# when clang is present, run a few seconds each in the everyday suite under the label "fuzz", and as
# long as asked with `TINKRA_FUZZ_SECONDS=600 ctest -L fuzz`. A folder's extra.cmake names the seed
# folders and flags of its targets (TINKRA_FUZZ_SEEDS_<name>, TINKRA_FUZZ_FLAGS_<name>).
find_program(TINKRA_CLANGXX NAMES clang++ clang++-19 clang++-16 clang++-15 clang++-14)
find_program(TINKRA_CLANG NAMES clang clang-19 clang-16 clang-15 clang-14)
file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/fuzz/*_fuzz.cpp)
if(NOT TINKRA_CLANGXX OR NOT TINKRA_CLANG OR NOT fuzz_srcs)
  return()
endif()

include(ExternalProject)
set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
set(fuzz_names)
foreach(src IN LISTS fuzz_srcs)
  get_filename_component(name ${src} NAME_WE)
  list(APPEND fuzz_names ${name})
endforeach()
ExternalProject_Add(tinkra_fuzz_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${fuzz_dir}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${TINKRA_CLANGXX} -DCMAKE_C_COMPILER=${TINKRA_CLANG}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only -w"
             -DTINKRA_FUZZ=ON -DTINKRA_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_dir} --target ${fuzz_names}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

foreach(src IN LISTS fuzz_srcs)
  get_filename_component(name ${src} NAME_WE)
  get_filename_component(fuzz_folder ${src} DIRECTORY)
  get_filename_component(folder ${fuzz_folder} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  add_test(NAME ${folder}.${name}
           COMMAND /bin/bash ${CMAKE_SOURCE_DIR}/tests/fuzz_run.sh ${fuzz_dir}/${name}
                   ${TINKRA_FUZZ_FLAGS_${name}} ${TINKRA_FUZZ_SEEDS_${name}})
  set_tests_properties(${folder}.${name} PROPERTIES LABELS fuzz TIMEOUT 100000)
endforeach()
