# Threaded tests also run under ThreadSanitizer (tests/tsan.cmake): the device poller.
list(APPEND TINKRA_TSAN_TESTS core/dev_events)
