// Writing the live display's picture as a PNG file with libpng.
#include "sim/raravevir/ld_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

#include "platform/write_now.h"

namespace {

// libpng's own messages, in its words, said on standard error without waiting on a reader that does
// not read (libpng's default handlers write there and wait): the writer is joined at the console's
// end, whose bound must not run out in a message. An error goes back to the write's set-up, which
// removes the part written.
void say(const char *kind, const char *message)
{
    char line[512];
    std::snprintf(line, sizeof line, "libpng %s: %s\n", kind, message != nullptr ? message : "");
    pl_say_now(line);
}

[[noreturn]] void say_error(png_structp png, png_const_charp message)
{
    say("error", message);
    png_longjmp(png, 1);
}

void say_warning(png_structp, png_const_charp message)
{
    say("warning", message);
}

// Where libpng's bytes go: the file, unless the write is to stop.
struct Sink {
    FILE *file;
    const std::atomic<bool> *stop;
};

bool stop_asked(const Sink &sink)
{
    return sink.stop != nullptr && sink.stop->load();
}

void write_piece(png_structp png, png_bytep data, size_t length)
{
    auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
    if (stop_asked(*sink))
        png_longjmp(png, 1);   // not an error: nothing is said
    if (std::fwrite(data, 1, length, sink->file) != length)
        png_error(png, "Write Error");
}

void flush_pieces(png_structp png)
{
    std::fflush(static_cast<Sink *>(png_get_io_ptr(png))->file);
}

}  // namespace

bool ld_write_png(const std::string &path, const std::vector<uint8_t> &rgb, int32_t w, int32_t h, int *error,
                  const std::atomic<bool> *stop)
{
    *error = EINVAL;
    if (w <= 0 || h <= 0 || rgb.size() < static_cast<size_t>(w) * h * 3)
        return false;
    std::string temp = path + ".part";
    Sink sink{nullptr, stop};
    if (stop_asked(sink)) {
        *error = ECANCELED;
        return false;
    }
    errno = 0;
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        *error = errno;
        return false;
    }
    sink.file = f;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, say_error, say_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        *error = stop_asked(sink) ? ECANCELED : errno != 0 ? errno : EIO;
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::fclose(f);
        std::remove(temp.c_str());
        return false;
    }
    // Every piece is written through the sink, which the stop reaches (the header's first).
    png_set_write_fn(png, &sink, write_piece, flush_pieces);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A picture rewritten a few times a second is written for speed: the fastest compression with
    // each row taken from the one above, several times quicker than the defaults for a file a fifth
    // larger.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int32_t r = 0; r < h; ++r)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(r) * w * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0 || stop_asked(sink) || std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = stop_asked(sink) ? ECANCELED : errno != 0 ? errno : EIO;
        std::remove(temp.c_str());
        return false;
    }
    *error = 0;
    return true;
}
