# Threaded tests also run under ThreadSanitizer (tests/tsan.cmake): events and threads.
list(APPEND TINKRA_TSAN_TESTS platform/event)
