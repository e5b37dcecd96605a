// Phase data file: the packed big-endian header built field by field, and the intensity and phase blocks.
#include "analysis/phase_datafile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"
#include "core/host_util.h"

namespace {

// Record bytes of the extended header that are alignment gaps, not file bytes.
constexpr int32_t EXT_GAPS[] = {122, 130, 138, 150, 158, 294, 322};
constexpr int32_t EXT_FILE_START = 76;
constexpr int32_t HDR_ROOM = DAT_HDR_SIZE_LONG + 2;  // the packed header before truncation
constexpr int32_t FORMAT3_FROM = 776;                // record bytes from here on ask for format 3
constexpr int32_t FORMAT2_FIELD = 218;               // file offset of the format-2 selector

// Numeric fields of the extended header: file offset, width in bytes, count.
struct NumField {
    int16_t offset;
    int8_t width;
    int8_t count;
};
constexpr NumField EXT_NUMERIC[] = {
    {76, 4, 1},    {162, 2, 1},  {164, 4, 6},   {188, 2, 5},   {198, 4, 1},   {202, 2, 1},  {204, 4, 1},
    {210, 4, 2},   {218, 2, 1},  {220, 4, 1},   {224, 2, 1},   {226, 4, 1},   {230, 2, 8},  {298, 2, 3},
    {360, 4, 1},   {364, 2, 2},  {368, 4, 1},   {372, 2, 2},   {376, 4, 2},   {384, 2, 1},  {386, 4, 3},
    {406, 2, 1},   {428, 2, 1},  {430, 4, 18},  {734, 2, 1},   {816, 2, 1},
    // Only inside a format 3 header.
    {838, 2, 2},   {842, 4, 7},  {900, 2, 2},   {934, 4, 1},   {998, 4, 10},  {1126, 4, 23}, {1250, 4, 3},
    {1264, 2, 1},  {1266, 4, 14}, {1324, 2, 1}, {1326, 4, 14}, {1384, 2, 1},  {1386, 4, 14}, {1446, 4, 2},
};

int32_t gaps_before(int32_t j)
{
    int32_t n = 0;
    for (int32_t g : EXT_GAPS)
        n += g + 1 < j ? 1 : 0;  // a gap covers bytes g and g + 1
    return n;
}

bool is_gap(int32_t j)
{
    for (int32_t g : EXT_GAPS)
        if (j == g || j == g + 1)
            return true;
    return false;
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Geometry of a matrix as the header records it.
struct Block {
    bool present = false;
    Window window = {0, 0, 0, 0};
    uint32_t frames = 0;
    uint16_t full_scale = 0;
    uint64_t values = 0;  // elements written
};

// The intensity block's description; false when the matrix cannot be written.
bool describe_intens(const mt_matrix_t *m, Block *b)
{
    if (m == nullptr || m->matrix == nullptr)
        return true;
    if (m->n_frames < 0)
        return false;
    b->present = true;
    b->window = m->window;
    b->frames = static_cast<uint32_t>(m->n_frames);
    b->full_scale = m->max_value;
    b->values = static_cast<uint64_t>(wn_pixel_count(&m->window)) * b->frames;
    return b->values <= m->size && b->values * 2 <= 0xFFFFFFFFull;
}

bool describe_map(const mt_matrix_t *m, Block *b)
{
    if (m == nullptr || m->matrix == nullptr)
        return true;
    b->present = true;
    b->window = m->window;
    b->values = static_cast<uint64_t>(wn_pixel_count(&m->window));
    return b->values <= m->size && b->values * 4 <= 0xFFFFFFFFull;
}

// The header's geometry fields, both blocks zero when absent.
void put_geometry(uint8_t *out, const Block &in, const Block &ph)
{
    put16(out + 48, static_cast<uint16_t>(in.window.x));
    put16(out + 50, static_cast<uint16_t>(in.window.y));
    put16(out + 52, static_cast<uint16_t>(in.window.width));
    put16(out + 54, static_cast<uint16_t>(in.window.height));
    put16(out + 56, in.frames);
    put16(out + 58, in.full_scale);
    put32(out + 60, static_cast<uint32_t>(in.values * 2));
    put16(out + 64, static_cast<uint16_t>(ph.window.x));
    put16(out + 66, static_cast<uint16_t>(ph.window.y));
    put16(out + 68, static_cast<uint16_t>(ph.window.width));
    put16(out + 70, static_cast<uint16_t>(ph.window.height));
    put32(out + 72, static_cast<uint32_t>(ph.values * 4));
}

// Turns a UTF-16 path (after its byte-order sign) into UTF-8; false when malformed or empty.
bool utf16_path(const char *path, std::string *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(path);
    const bool little = p[0] == 0xFF;
    std::u16string wide;
    for (size_t i = 2;; i += 2) {
        const unsigned char a = p[i];
        const unsigned char b = p[i + 1];
        if (a == 0 && b == 0)
            break;
        wide += static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b));
    }
    std::string narrow(wide.size() * 3 + 1, '\0');
    out->clear();
    if (!u_wide_to_narrow(wide.c_str(), narrow.data(), narrow.size()))
        return false;
    out->assign(narrow.c_str());
    return !out->empty();
}

bool has_wide_mark(const char *path)
{
    const auto *p = reinterpret_cast<const unsigned char *>(path);
    return p[0] != 0 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF));
}

}  // namespace

int32_t dat_ext_offset(int32_t file_offset)
{
    if (file_offset < EXT_FILE_START)
        return -1;
    for (int32_t j = file_offset - EXT_FILE_START; j < DAT_EXT_SIZE; ++j) {
        if (!is_gap(j) && EXT_FILE_START + j - 2 * gaps_before(j) == file_offset)
            return j;
    }
    return -1;
}

void dat_ext_set_u16(dat_ext_hdr_t *ext, int32_t file_offset, uint16_t value)
{
    const int32_t j = dat_ext_offset(file_offset);
    if (j >= 0 && j + 2 <= DAT_EXT_SIZE)
        std::memcpy(ext->bytes + j, &value, sizeof value);
}

void dat_ext_set_u32(dat_ext_hdr_t *ext, int32_t file_offset, uint32_t value)
{
    const int32_t j = dat_ext_offset(file_offset);
    if (j >= 0 && j + 4 <= DAT_EXT_SIZE)
        std::memcpy(ext->bytes + j, &value, sizeof value);
}

void dat_ext_set_f32(dat_ext_hdr_t *ext, int32_t file_offset, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    dat_ext_set_u32(ext, file_offset, bits);
}

int32_t dat_header_format(const dat_ext_hdr_t *ext)
{
    if (ext == nullptr)
        return 1;
    for (int32_t j = FORMAT3_FROM; j < DAT_EXT_SIZE; ++j)
        if (ext->bytes[j] != 0)
            return 3;
    int16_t sel;
    std::memcpy(&sel, ext->bytes + dat_ext_offset(FORMAT2_FIELD), sizeof sel);
    return sel >= 2 ? 2 : 1;
}

int32_t dat_build_header(const dat_ident_t *ident, const dat_ext_hdr_t *ext, const mt_matrix_t *intens,
                         const mt_matrix_t *map, uint8_t *out)
{
    std::memset(out, 0, HDR_ROOM);
    const int32_t format = dat_header_format(ext);
    const uint32_t magic = format == 3 ? DAT_MAGIC_3 : (format == 2 ? DAT_MAGIC_2 : DAT_MAGIC_1);
    const int32_t size = format == 3 ? DAT_HDR_SIZE_LONG : DAT_HDR_SIZE_SHORT;
    put32(out + 0, magic);
    put16(out + 4, static_cast<uint32_t>(format));
    put32(out + 6, static_cast<uint32_t>(size));
    if (ident != nullptr) {
        put16(out + 10, ident->code);
        std::memcpy(out + 12, ident->text, sizeof ident->text);
        put16(out + 42, ident->aux[0]);
        put16(out + 44, ident->aux[1]);
        put16(out + 46, ident->aux[2]);
    }
    Block in, ph;
    describe_intens(intens, &in);
    describe_map(map, &ph);
    put_geometry(out, in, ph);
    if (ext != nullptr) {
        // Bytes as they are, then each numeric field from host order to big-endian.
        for (int32_t j = 0; j < DAT_EXT_SIZE; ++j) {
            if (is_gap(j))
                continue;
            const int32_t at = EXT_FILE_START + j - 2 * gaps_before(j);
            if (at < HDR_ROOM)
                out[at] = ext->bytes[j];
        }
        for (const NumField &f : EXT_NUMERIC) {
            for (int32_t k = 0; k < f.count; ++k) {
                const int32_t at = f.offset + k * f.width;
                const int32_t j = dat_ext_offset(at);
                if (f.width == 2) {
                    uint16_t v;
                    std::memcpy(&v, ext->bytes + j, sizeof v);
                    put16(out + at, v);
                } else {
                    uint32_t v;
                    std::memcpy(&v, ext->bytes + j, sizeof v);
                    put32(out + at, v);
                }
            }
        }
    }
    return size;
}

namespace {

// count values big-endian, `chunk` of them at a time through a staging buffer (put writes one), the
// user's stop asked between the pieces: the frames and maps of a large camera are hundreds of
// megabytes, and turning a whole map around takes most of a second by itself.
template <size_t Width, typename Value, typename Put>
int write_staged(const Value *values, uint64_t count, uint64_t chunk, FILE *stream, Put put)
{
    const uint64_t room = count == 0 ? 1 : count < chunk ? count : chunk;
    auto *stage = static_cast<uint8_t *>(u_malloc_hook(static_cast<size_t>(room * Width)));
    if (stage == nullptr)
        return ERR_NO_MEM;
    int status = 0;
    for (uint64_t done = 0; done < count; done += chunk) {
        const uint64_t n = count - done < chunk ? count - done : chunk;
        for (uint64_t i = 0; i < n; ++i)
            put(stage + Width * i, values[done + i]);
        if (std::fwrite(stage, Width, n, stream) != n) {
            status = ERR_CANT_WRITE_FILE;
            break;
        }
        if (done + n < count && u_abort_requested() != 0) {
            status = ERR_WEXHAVEN_ABORTED;
            break;
        }
    }
    u_free_hook(stage);
    return status;
}

// A map's 32-bit values, a megabyte at a time.
int write_map_block(const int32_t *values, uint64_t count, FILE *stream)
{
    return write_staged<4>(values, count, 262144, stream,
                           [](uint8_t *at, int32_t v) { put32(at, static_cast<uint32_t>(v)); });
}

}  // namespace

int dat_write_intens_block(const uint16_t *values, uint64_t count, FILE *stream)
{
    // 64 KB a write.
    return write_staged<2>(values, count, 32768, stream, [](uint8_t *at, uint16_t v) { put16(at, v); });
}

int dat_write_stream(FILE *stream, const dat_ident_t *ident, const dat_ext_hdr_t *ext, const mt_matrix_t *intens,
                     const mt_matrix_t *map)
{
    Block in, ph;
    if (!describe_intens(intens, &in) || !describe_map(map, &ph))
        return ERR_INVALID_PARAM;
    if (!in.present && !ph.present)
        return ERR_INVALID_PARAM;
    // Written at the end of what the stream holds; a stream that cannot seek (a FIFO, a pipe, a
    // terminal) has no end to find and is written as it stands.
    if (std::fseek(stream, 0, SEEK_END) != 0 && errno != ESPIPE)
        return ERR_CANT_WRITE_FILE;
    uint8_t header[HDR_ROOM];
    const int32_t size = dat_build_header(ident, ext, intens, map, header);
    if (std::fwrite(header, 1, static_cast<size_t>(size), stream) != static_cast<size_t>(size))
        return ERR_CANT_WRITE_FILE;
    if (in.present && in.values > 0) {
        const int st = dat_write_intens_block(static_cast<const uint16_t *>(intens->matrix), in.values, stream);
        if (st != 0)
            return st;
    }
    if (ph.present && ph.values > 0) {
        const int st = write_map_block(static_cast<const int32_t *>(map->matrix), ph.values, stream);
        if (st != 0)
            return st;
    }
    return 0;
}

int dat_write_file(const char *path, const dat_ident_t *ident, const dat_ext_hdr_t *ext, const mt_matrix_t *intens,
                   const mt_matrix_t *map)
{
    // Refuse before the file is opened, so an existing file is left as it was.
    Block in, ph;
    if (!describe_intens(intens, &in) || !describe_map(map, &ph) || (!in.present && !ph.present))
        return ERR_INVALID_PARAM;
    if (path == nullptr || path[0] == '\0')
        return ERR_CANT_CREATE_FILE;
    std::string name;
    if (has_wide_mark(path)) {
        if (!utf16_path(path, &name))
            return ERR_CANT_CREATE_FILE;
    } else {
        name = path;
    }
    u_replace_t out;
    if (!u_replace_begin(&out, name.c_str())) {
        if (!out.folder_refused)
            u_replace_say_why(name.c_str(), false, errno);
        return ERR_CANT_CREATE_FILE;
    }
    const int st = dat_write_stream(out.f, ident, ext, intens, map);
    if (st != 0) {
        if (st == ERR_CANT_WRITE_FILE)
            u_replace_say_why(name.c_str(), true, errno);
        return st;   // the old file stays as it was
    }
    if (!u_replace_commit(&out)) {
        u_replace_say_why(name.c_str(), true, errno);
        return ERR_CANT_WRITE_FILE;
    }
    return 0;
}

int dat_write(const char *path, const dat_ident_t *ident, const dat_ext_hdr_t *ext, const mt_matrix_t *intens,
              const mt_matrix_t *map)
{
    return dat_write_file(path, ident, ext, intens, map);
}
