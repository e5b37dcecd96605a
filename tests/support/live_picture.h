// The live display's picture read back from its PNG file (libpng's simplified reader): the tests
// that include this link libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace live_picture {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * w + x) * 3; }
    bool red(int x, int y) const { return at(x, y)[0] == 255 && at(x, y)[1] == 0 && at(x, y)[2] == 0; }
};

// False when the file is missing or not a whole PNG picture.
inline bool read_png(const std::string &path, Picture *p)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    p->w = static_cast<int>(image.width);
    p->h = static_cast<int>(image.height);
    p->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, p->rgb.data(), 0, nullptr) != 0;
}

}  // namespace live_picture
