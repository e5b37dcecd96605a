// Writing the live display's picture as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes w x h RGB pixels to path (through a temporary file renamed into place, so a reader never
// sees half a picture); false on failure with *error the system's error number (EINVAL for a
// picture that cannot be made).
bool ld_write_png(const std::string &path, const std::vector<uint8_t> &rgb, int32_t w, int32_t h, int *error);
