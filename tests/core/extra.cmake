# Threaded tests also run under ThreadSanitizer (tests/tsan.cmake): the device poller.
list(APPEND TINKRA_TSAN_TESTS core/dev_events)

# The log file's writing and the words' reading without memory: the test programs' operator new
# refuses on purpose (support/fakes/refused_memory.cpp, built without the sanitizer, which it runs before).
set(refused_memory_src ${CMAKE_SOURCE_DIR}/tests/support/fakes/refused_memory.cpp)
target_sources(test_core_log_file_without_memory PRIVATE ${refused_memory_src})
target_sources(test_core_words_without_memory PRIVATE ${refused_memory_src})
set_source_files_properties(${refused_memory_src} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
