// Reading and writing binary ramp files: the header in the file's byte orders, then the points,
// each most significant byte first.
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"
#include "core/text_line.h"
#include "instrument/ramps/rr_file.h"
#include "platform/file_open.h"

namespace {

struct FileCloser {
    FILE *f;
    ~FileCloser()
    {
        if (f != nullptr)
            std::fclose(f);
    }
};

}  // namespace

int32_t rr_write_ramp_file(const char *path, const rr_ramp_hdr_t *header, const uint16_t *points)
{
    if (path == nullptr || header == nullptr || points == nullptr)
        return ERR_INVALID_PARAM;
    if (header->nPoints < 0 || header->nPoints > RR_MAX_POINTS)
        return ERR_INVALID_PARAM;
    rr_ramp_hdr_t copy = *header;
    copy.magicNumber = RR_MAGIC;
    uint8_t head[RR_HDR_BYTES];
    rr_encode_ramp_hdr(&copy, head);
    std::vector<uint8_t> body;
    try {
        body.resize(static_cast<size_t>(header->nPoints) * 2);
    } catch (const std::bad_alloc &) {
        return ERR_NO_MEM;   // nothing written yet: the old ramp stays
    }
    for (int32_t i = 0; i < header->nPoints; ++i) {
        body[2 * i] = static_cast<uint8_t>(points[i] >> 8);
        body[2 * i + 1] = static_cast<uint8_t>(points[i] & 0xFF);
    }

    // Written beside and renamed over the old file: a write that fails half-way leaves the old ramp
    // whole, never a cut one that the next start refuses.
    u_replace_t out;
    if (!u_replace_begin(&out, path)) {
        if (!out.folder_refused)
            u_replace_say_why(path, false, errno);
        return ERR_CANT_CREATE_FILE;
    }
    bool ok = std::fwrite(head, 1, sizeof head, out.f) == sizeof head;
    if (ok && !body.empty())
        ok = std::fwrite(body.data(), 1, body.size(), out.f) == body.size();
    if (!ok || !u_replace_commit(&out)) {
        u_replace_say_why(path, true, errno);
        return ERR_CANT_WRITE_FILE;   // the old ramp stays as it was
    }
    return 0;
}

int32_t rr_read_ramp_file(const char *path, rr_ramp_hdr_t *header, uint16_t **points)
{
    if (header == nullptr)
        return ERR_INVALID_PARAM;
    std::memset(static_cast<void *>(header), 0, sizeof *header);
    if (points != nullptr && *points != nullptr) {
        u_free_hook(*points);
        *points = nullptr;
    }
    if (path == nullptr)
        return ERR_CANT_OPEN_FILE;
    // A ramp is a regular file: a FIFO or device could keep its bytes back for ever, and a header
    // read has no place to ask the user's stop.
    FileCloser file{pl_fopen_regular(path)};
    if (file.f == nullptr)
        return u_open_status(errno, ERR_CANT_OPEN_FILE);

    uint8_t head[RR_HDR_BYTES];
    size_t got = std::fread(head, 1, sizeof head, file.f);
    int32_t status = 0;
    if (got < 4)
        status = ERR_PREMATURE_EOF;
    else if (((uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) | (uint32_t{head[2]} << 8) | head[3]) !=
             static_cast<uint32_t>(RR_MAGIC))
        status = ERR_NOT_A_RAMP_FILE;
    else if (got < sizeof head)
        status = ERR_PREMATURE_EOF;
    if (status != 0)
        return status;

    rr_decode_ramp_hdr(head, header);
    status = rr_check_ramp_hdr(header);
    if (status == 0 && header->nPoints >= 1 && points != nullptr) {
        size_t n = static_cast<size_t>(header->nPoints);
        std::vector<uint8_t> body(n * 2);
        auto *data = static_cast<uint16_t *>(u_malloc_hook(n * sizeof(uint16_t)));
        if (data == nullptr) {
            status = ERR_NO_MEM;
        } else if (std::fread(body.data(), 1, body.size(), file.f) != body.size()) {
            u_free_hook(data);
            status = ERR_CORRUPT_RAMP_FILE;
        } else {
            for (size_t i = 0; i < n; ++i)
                data[i] = static_cast<uint16_t>((body[2 * i] << 8) | body[2 * i + 1]);
            *points = data;
        }
    }
    if (status != 0)
        std::memset(static_cast<void *>(header), 0, sizeof *header);
    return status;
}
