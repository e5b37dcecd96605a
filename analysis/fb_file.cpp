// The frame-buffer file: a camera frame buffer's descriptor and frames on disk.
#include "analysis/fb_file.h"

#include "core/err.h"
#include "core/file_replace.h"
#include "core/text_line.h"
#include "core/util_file.h"
#include "core/window.h"
#include "platform/file_open.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// ---- little-endian fields ----

void put_u32(uint8_t *p, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Coordinates are signed, and the casts keep their 16-bit pattern: -1 is stored as FF FF and
// get_i16 turns it back into -1.
void put_window(uint8_t *p, const Window &w)
{
    put_u16(p, static_cast<uint16_t>(w.x));
    put_u16(p + 2, static_cast<uint16_t>(w.y));
    put_u16(p + 4, static_cast<uint16_t>(w.width));
    put_u16(p + 6, static_cast<uint16_t>(w.height));
}

uint32_t get_u32(const uint8_t *p)
{
    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

int16_t get_i16(const uint8_t *p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

Window get_window(const uint8_t *p)
{
    return Window{get_i16(p), get_i16(p + 2), get_i16(p + 4), get_i16(p + 6)};
}

// The descriptor as the file holds it.
struct Descriptor {
    // Bytes of frame data that follow the descriptor; the file must hold exactly this many.
    uint32_t alloc_size;
    uint32_t alloc_blocks;
    uint32_t alloc_blocksize;
    // Nonzero when each frame occupies a block of its own, alloc_blocksize bytes long.
    uint32_t per_frame;
    uint32_t elem_size;
    // Bits used per pixel, at most 8 times elem_size.
    uint32_t elem_res;
    Window window;
    // The window after 4-pixel alignment; frame sizes come from this one, not from window.
    Window stored;
    int16_t n_buckets;
};

void encode(const mt_frame_buf_t *fb, uint8_t *d)
{
    // Clearing first gives the skipped bytes, 68 to 87 and the last two, a defined value on disk.
    std::memset(d, 0, FB_FILE_DESCRIPTOR_BYTES);
    put_u32(d + 0, fb->alloc_size);
    put_window(d + 4, fb->alloc_win);
    put_u32(d + 12, fb->alloc_blocks);
    put_u32(d + 16, fb->alloc_blocksize);
    put_u32(d + 20, fb->alloc_elem_size);
    put_u32(d + 24, fb->ptr_capacity);
    put_u32(d + 28, fb->per_frame);
    put_u32(d + 32, fb->elem_size);
    put_u32(d + 36, fb->elem_res);
    put_u32(d + 40, fb->size);
    put_u32(d + 44, fb->blocksize);
    put_u32(d + 48, fb->n_blocks);
    put_window(d + 52, fb->window);
    put_window(d + 60, fb->stored);
    // 68: padding; 72 and 80: the writer's addresses, meaningless on disk: left 0.
    put_u32(d + 88, fb->qsize);
    put_u16(d + 92, static_cast<uint16_t>(fb->n_buckets));
}

// Takes just the fields that read_current checks or uses. The offsets must stay in step with
// encode.
Descriptor decode(const uint8_t *d)
{
    Descriptor r{};
    r.alloc_size = get_u32(d + 0);
    r.alloc_blocks = get_u32(d + 12);
    r.alloc_blocksize = get_u32(d + 16);
    r.per_frame = get_u32(d + 28);
    r.elem_size = get_u32(d + 32);
    r.elem_res = get_u32(d + 36);
    r.window = get_window(d + 52);
    r.stored = get_window(d + 60);
    r.n_buckets = get_i16(d + 92);
    return r;
}

// Closes the stream on every way out of fb_read_file, including its early returns.
struct File {
    FILE *f = nullptr;
    ~File()
    {
        if (f != nullptr)
            std::fclose(f);
    }
};

// Bytes from the current position to the end of the file, or -1.
int64_t bytes_left(FILE *f)
{
    // The position is put back afterwards, so the caller's next read is undisturbed. After the
    // leading word and descriptor, here is 100; a file of 100100 bytes gives 100000.
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, here, SEEK_SET) != 0)
        return -1;
    return static_cast<int64_t>(end) - here;
}

bool read_exact(FILE *f, void *to, size_t n)
{
    return std::fread(to, 1, n, f) == n;
}

// Current form: everything after the leading word.
int read_current(FILE *f, mt_frame_buf_t *fb)
{
    uint8_t raw[FB_FILE_DESCRIPTOR_BYTES];
    if (!read_exact(f, raw, sizeof raw))
        return ERR_PREMATURE_EOF;
    const Descriptor d = decode(raw);
    // Every size is checked before anything is allocated or read.
    if (d.window.width < 1 || d.window.height < 1 || d.n_buckets < 1 || (d.elem_size != 1 && d.elem_size != 2) ||
        d.elem_res < 1 || d.elem_res > 8 * d.elem_size)
        return ERR_CANT_READ_FILE;
    // The stored window must be exactly the aligned one, because the frame length below is
    // computed from it.
    const Window aligned = wn_aligned4(&d.window);
    if (!wn_identical(&d.stored, &aligned))
        return ERR_CANT_READ_FILE;
    // For example, 640 x 480 pixels of 2 bytes give 614400 bytes. The 64-bit product cannot
    // overflow with 16-bit sides.
    const uint64_t frame = static_cast<uint64_t>(d.stored.width) * static_cast<uint64_t>(d.stored.height) * d.elem_size;
    // Frames lie one after another, or (one block per frame) alloc_blocksize apart.
    const uint64_t stride = d.per_frame ? d.alloc_blocksize : frame;
    // A stride shorter than a frame would make frames overlap, and the last frame must still end
    // within alloc_size.
    if (stride < frame || static_cast<uint64_t>(d.n_buckets) * stride > d.alloc_size)
        return ERR_CANT_READ_FILE;
    if (d.per_frame && static_cast<uint64_t>(d.alloc_blocks) * d.alloc_blocksize != d.alloc_size)
        return ERR_CANT_READ_FILE;
    const int64_t left = bytes_left(f);
    if (left < 0)
        return ERR_CANT_READ_FILE;
    // Too little data is reported as a truncated file, too much as a contradiction with the
    // descriptor.
    if (static_cast<uint64_t>(left) < d.alloc_size)
        return ERR_PREMATURE_EOF;
    if (static_cast<uint64_t>(left) > d.alloc_size)
        return ERR_CANT_READ_FILE;  // more data than the descriptor accounts for

    // The buffer is set up from the checked values, which must be in place before mt_alloc_fb is
    // called.
    mt_init_fb(fb);
    fb->window = d.window;
    fb->n_buckets = d.n_buckets;
    fb->elem_size = d.elem_size;
    fb->elem_res = d.elem_res;
    if (int st = mt_alloc_fb(fb))
        return st;
    for (int32_t i = 0; i < d.n_buckets; ++i) {
        // An absolute seek for each frame, since a block may be longer than the frame in it. With
        // a stride of 614400, frame 2 starts at 100 + 1228800 = 1228900.
        if (std::fseek(f, static_cast<long>(FB_FILE_DESCRIPTOR_BYTES + 4 + i * stride), SEEK_SET) != 0)
            return ERR_CANT_READ_FILE;
        if (!read_exact(f, mt_fb_frame(fb, i), frame))
            return ERR_PREMATURE_EOF;
    }
    return NO_ERROR;
}

// Older form: 8-bit frames packed, the width already read.
int read_older(FILE *f, int32_t width, mt_frame_buf_t *fb)
{
    uint8_t raw[8];
    if (!read_exact(f, raw, sizeof raw))
        return ERR_PREMATURE_EOF;
    // A stored value of 2^31 or more becomes negative here and is caught by the lower limits
    // below.
    const auto height = static_cast<int32_t>(get_u32(raw));
    const auto frames = static_cast<int32_t>(get_u32(raw + 4));
    // The upper limits come from the 16-bit window fields and frame count. They also keep the
    // total size well within 64 bits.
    if (width < 1 || width > INT16_MAX || height < 1 || height > INT16_MAX || frames < 1 || frames > INT16_MAX)
        return ERR_CANT_READ_FILE;
    const uint64_t frame = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const int64_t left = bytes_left(f);
    if (left < 0)
        return ERR_CANT_READ_FILE;
    if (static_cast<uint64_t>(left) < frame * frames)
        return ERR_PREMATURE_EOF;
    if (static_cast<uint64_t>(left) > frame * frames)
        return ERR_CANT_READ_FILE;

    mt_init_fb(fb);
    fb->window = Window{0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    fb->n_buckets = static_cast<int16_t>(frames);
    fb->elem_size = 1;
    fb->elem_res = 8;
    if (int st = mt_alloc_fb(fb))
        return st;
    // Rows are packed in the file and 4-pixel aligned in memory.
    for (int32_t i = 0; i < frames; ++i) {
        // Reading row by row skips the alignment gap. With a width of 638 and a stored width of
        // 640, row 3 lies 1914 bytes into the frame in the file and goes to byte 1920 in memory.
        uint8_t *base = mt_fb_frame(fb, i);
        for (int32_t r = 0; r < height; ++r)
            if (!read_exact(f, base + static_cast<int64_t>(r) * fb->stored.width, static_cast<size_t>(width)))
                return ERR_PREMATURE_EOF;
    }
    return NO_ERROR;
}

}  // namespace

int fb_write_file(const char *path, const mt_frame_buf_t *fb)
{
    if (path == nullptr || fb == nullptr || fb->matrix == nullptr)
        return ERR_INVALID_PARAM;
    // The blocks written must add up to alloc_size, since read_current refuses a file where they
    // do not.
    if (fb->per_frame && (fb->frame_ptrs == nullptr ||
                          static_cast<uint64_t>(fb->alloc_blocks) * fb->alloc_blocksize != fb->alloc_size))
        return ERR_INVALID_PARAM;
    u_replace_t out;
    if (!u_replace_begin(&out, path)) {
        if (!out.folder_refused)
            u_replace_say_why(path, false, errno);
        return ERR_CANT_CREATE_FILE;
    }
    uint8_t head[4 + FB_FILE_DESCRIPTOR_BYTES];
    // No older file can begin this way, because its first word is a width of at least 1.
    put_u32(head, 0xFFFFFFFFu);  // the leading word -1 marks the current form
    encode(fb, head + 4);
    int32_t status = std::fwrite(head, 1, sizeof head, out.f) == sizeof head ? NO_ERROR : ERR_CANT_WRITE_FILE;
    if (status == NO_ERROR && fb->per_frame) {
        // One block per frame: the blocks one after another.
        for (uint32_t i = 0; status == NO_ERROR && i < fb->alloc_blocks; ++i)
            status = u_write_block(fb->frame_ptrs[i], fb->alloc_blocksize, out.f);
    } else if (status == NO_ERROR) {
        status = u_write_block(fb->matrix, fb->alloc_size, out.f);
    }
    // Returns before the commit and without a message, as a stop by the user is not a write
    // failure.
    if (status == ERR_WEXHAVEN_ABORTED)
        return status;   // stopped by the user: the old file stays as it was
    // The commit is attempted only after every write has succeeded, so an incomplete file does not
    // replace the old one.
    if (status != NO_ERROR || !u_replace_commit(&out)) {
        u_replace_say_why(path, true, errno);
        return ERR_CANT_WRITE_FILE;   // the old file stays as it was
    }
    return NO_ERROR;
}

int fb_read_file(const char *path, mt_frame_buf_t *fb)
{
    if (path == nullptr || fb == nullptr)
        return ERR_INVALID_PARAM;
    // The old contents go before the file is opened, so even a failed open leaves the buffer
    // empty. Null arguments return earlier and leave it untouched.
    mt_free_fb(fb);
    mt_init_fb(fb);
    File in;
    // Only a regular file: a FIFO or a device could keep the reader waiting for ever. Its size is
    // the header's to check, frame by frame.
    in.f = pl_fopen_regular(path);
    if (in.f == nullptr) {
        u_say_open_refusal(path, errno, -1);
        return ERR_CANT_OPEN_FILE;
    }
    uint8_t word[4];
    if (!read_exact(in.f, word, sizeof word))
        return ERR_PREMATURE_EOF;
    const auto first = static_cast<int32_t>(get_u32(word));
    int st = NO_ERROR;
    if (first == -1)
        st = read_current(in.f, fb);
    else if (first < 0)
        st = ERR_CANT_READ_FILE;
    else
        st = read_older(in.f, first, fb);
    // A read can fail after some frames have been filled; the partly filled buffer is released
    // rather than handed back.
    if (st != NO_ERROR) {
        mt_free_fb(fb);
        mt_init_fb(fb);
    }
    return st;
}
