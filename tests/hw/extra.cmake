# The serial boards' tests drive the product's board layer against the world's board models, which they
# load into themselves: their program gives the world its platform, core and config code the way
# tinkra does (included from tests/CMakeLists.txt; `test_srcs` are this folder's test sources).
set(world_tests)
foreach(src IN LISTS test_srcs)
  if(src MATCHES "/serial_board/" OR src MATCHES "/can/")
    get_filename_component(stem ${src} NAME_WE)
    list(APPEND world_tests ${stem})
  endif()
endforeach()

# The CAN tests with threads (the event queues, the events' registration and decoding, sleep mode) also
# run under ThreadSanitizer, with the world linked in.
list(APPEND TINKRA_TSAN_TESTS hw/can/can_event_queue hw/can/can_event_decoding hw/can/can_sleep_mode)
# The temperature controller's tests run against the world's Euro2216e model in the same way.
foreach(src IN LISTS test_srcs)
  if(src MATCHES "/temp_sensor/")
    get_filename_component(stem ${src} NAME_WE)
    list(APPEND world_tests ${stem})
  endif()
endforeach()
tinkra_test_programs(programs hw ${world_tests})
foreach(program IN LISTS programs)
  tinkra_export_services(${program})
  add_dependencies(${program} TinkraSim)
endforeach()

# The SDO loop's held line said without memory, and sleep mode started without it: the test program's operator new refuses on purpose
# (support/fakes/refused_memory.cpp, built without the sanitizer, which it runs before).
set(refused_memory_src ${CMAKE_SOURCE_DIR}/tests/support/fakes/refused_memory.cpp)
target_sources(test_hw_sdo_repeats_without_memory PRIVATE ${refused_memory_src})
target_sources(test_hw_sleep_mode_without_memory PRIVATE ${refused_memory_src})
set_source_files_properties(${refused_memory_src} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
