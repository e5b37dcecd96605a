# Threaded tests also run under ThreadSanitizer (tests/tsan.cmake): events and threads, and the
# Ctrl-C handling with the writes held against it, which the end's watcher thread stops.
list(APPEND TINKRA_TSAN_TESTS platform/event platform/break_signal)
