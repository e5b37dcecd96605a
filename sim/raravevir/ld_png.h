// Writing the live display's picture as a PNG file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Writes w x h RGB pixels to path (through a temporary file, path + ".part", renamed into place, so a
// reader never sees half a picture); false on failure with *error the system's error number (EINVAL
// for a picture that cannot be made). Once *stop is set (null: never) the write stops at its next
// piece and its temporary file is removed: false with ECANCELED.
bool ld_write_png(const std::string &path, const std::vector<uint8_t> &rgb, int32_t w, int32_t h, int *error,
                  const std::atomic<bool> *stop = nullptr);
