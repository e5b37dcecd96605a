# Threaded tests also run under ThreadSanitizer (tests/tsan.cmake): events and threads, the Ctrl-C
# handling with the writes held against it, which the end's watcher thread stops, and the end
# signals' watcher beside the main thread.
list(APPEND TINKRA_TSAN_TESTS platform/event platform/break_signal platform/end_signal)
