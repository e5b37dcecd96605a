# Threaded tests also run under ThreadSanitizer (tests/tsan.cmake): events and threads, and the end
# signals' watcher beside the main thread.
list(APPEND TINKRA_TSAN_TESTS platform/event platform/end_signal)
