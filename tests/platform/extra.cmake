# Threaded tests also run under ThreadSanitizer (tests/tsan.cmake): events and threads, the Ctrl-C
# handling with the writes held against it, which the end's watcher thread stops, and the end
# signals' watcher beside the main thread.
list(APPEND TINKRA_TSAN_TESTS platform/event platform/break_signal platform/end_signal)

# The process's objects first used without memory: the test program's operator new refuses on purpose
# (support/fakes/refused_memory.cpp, built without the sanitizer, which it runs before).
set(refused_memory_src ${CMAKE_SOURCE_DIR}/tests/support/fakes/refused_memory.cpp)
target_sources(test_platform_first_use_without_memory PRIVATE ${refused_memory_src})
set_source_files_properties(${refused_memory_src} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)

# A fed child's start with each of its requests refused in turn: the program's allocation calls are
# the heap-capped console's (tests/e2e/fakes/heap_cap.cpp).
target_sources(test_platform_pager_each_request_refused PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/fakes/heap_cap.cpp)
