# The run-time loading test looks for a test double of the live-display module (tests/instrument).
add_dependencies(test_platform_process fake_raravevir_no_cmd)

# ThreadSanitizer builds of the threaded tests (events and threads, the device poller). They compile
# the few sources they need themselves, with -fsanitize=thread in place of the tree's sanitizers,
# which cannot be linked together with it.
if(TINKRA_SANITIZE)
  set(tsan_srcs
    ${CMAKE_SOURCE_DIR}/platform/clock.cpp ${CMAKE_SOURCE_DIR}/platform/event.cpp
    ${CMAKE_SOURCE_DIR}/platform/thread.cpp ${CMAKE_SOURCE_DIR}/platform/input_ready.cpp
    ${CMAKE_SOURCE_DIR}/platform/terminal.cpp ${CMAKE_SOURCE_DIR}/core/dev_events.cpp
    ${CMAKE_SOURCE_DIR}/core/err.cpp ${CMAKE_SOURCE_DIR}/core/hooks.cpp)
  foreach(test_src platform/event core/dev_events)
    string(REPLACE "/" "_" tsan_name "tsan_${test_src}")
    add_executable(${tsan_name} ${CMAKE_CURRENT_SOURCE_DIR}/${test_src}.cpp ${tsan_srcs})
    set_property(TARGET ${tsan_name} PROPERTY COMPILE_OPTIONS -Wall -Wextra -O1 -g -fsanitize=thread)
    set_property(TARGET ${tsan_name} PROPERTY LINK_OPTIONS -fsanitize=thread)
    target_include_directories(${tsan_name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${tsan_name} PRIVATE GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${tsan_name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TEST_PREFIX "tsan.")
  endforeach()
endif()
