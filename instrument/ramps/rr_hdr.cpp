// The ramp header field by field: its file encoding in both byte orders, the word swap, the checks
// the reader makes and the text dump.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/err.h"
#include "instrument/ramps/rr_file.h"

namespace {

// Converts the ramp header between memory and its file bytes, checks its values and prints it,
// driven mostly by one table of four-byte fields. Each entry gives a member's offset, which is
// also its position in the file, so encoding, decoding and printing walk the same list. The first
// 42 entries form the big-endian part and the last six the little-endian part. The swap relies on
// that order by index, while encode and decode compare offsets. The reserved and spare areas are
// not in the table and are copied as plain bytes.
enum FieldKind : uint8_t { F_INT, F_FLOAT, F_CHAR };

struct HdrField {
    const char *name;
    uint16_t offset;
    FieldKind kind;
    bool printed;
};

// The braces narrow offsetof to uint16_t, which compiles only because the offset is a constant
// that fits. The member must be four bytes wide or begin a four-byte slot, since field_bits always
// copies four.
#define HF(name, member, kind) {name, offsetof(rr_ramp_hdr_t, member), kind, true}
#define HF_QUIET(name, member, kind) {name, offsetof(rr_ramp_hdr_t, member), kind, false}

// Every four-byte field in the order of the file. Those before BIG_ENDIAN_END are stored most
// significant byte first, the rest least significant byte first.
const HdrField kFields[] = {
    HF("magicNumber", magicNumber, F_INT),
    HF("rampType", rampType, F_INT),
    HF("pztID", pztID, F_INT),
    HF("rampID", rampID, F_INT),
    HF("nPoints", nPoints, F_INT),
    HF("rampUp", rampUp, F_INT),
    HF("rampStart", rampStart, F_INT),
    HF("rampLinear", rampLinear, F_INT),
    HF("rampEnd", rampEnd, F_INT),
    HF("sampleClkFreq", sampleClkFreq, F_FLOAT),
    HF("cameraRate", cameraRate, F_FLOAT),
    HF("updateRate", updateRate, F_INT),
    HF("grabSkip", grabSkip, F_INT),
    HF("rampSlope", rampSlope, F_FLOAT),
    HF("trigStartAddr", trigStartAddr, F_INT),
    HF("trigEndAddr", trigEndAddr, F_INT),
    HF("rampGainDflt", rampGainDflt, F_INT),
    HF("rampTriple[0]", rampTriple[0], F_FLOAT),
    HF("rampTriple[1]", rampTriple[1], F_FLOAT),
    HF("rampTriple[2]", rampTriple[2], F_FLOAT),
    HF("scanLen", scanLen, F_FLOAT),
    HF("polar", polar, F_CHAR),
    HF("offset", offset, F_INT),
    HF("nBuckets", nBuckets, F_INT),
    HF("rampLin", rampLin, F_FLOAT),
    HF("rampTrim", rampTrim, F_FLOAT),
    HF("cameraPClock", cameraPClock, F_FLOAT),
    HF("cameraHPeriod", cameraHPeriod, F_INT),
    HF("cameraVPeriod", cameraVPeriod, F_INT),
    HF("cameraInterlace", cameraInterlace, F_INT),
    HF("rampMux", rampMux, F_INT),
    HF("instrBdType", instrBdType, F_INT),
    HF("compGain", compGain, F_INT),
    HF("compFilter", compFilter, F_INT),
    HF("leakage", leakage, F_INT),
    HF("adcMin", adcMin, F_INT),
    HF("adcMax", adcMax, F_INT),
    HF("adcFirst", adcFirst, F_INT),
    HF("adcMid", adcMid, F_INT),
    HF("adcLast", adcLast, F_INT),
    HF("scanCal", scanCal, F_FLOAT),
    HF_QUIET("rampFpF", rampFpF, F_INT),
    HF("fringesPerFrame", fringesPerFrame, F_FLOAT),
    HF("objMag", objMag, F_FLOAT),
    HF("wavelenSelect", wavelenSelect, F_INT),
    HF_QUIET("rampDir", rampDir, F_INT),
    HF_QUIET("wmLoopStatus", wmLoopStatus, F_INT),
    HF_QUIET("wmExtTimed", wmExtTimed, F_INT),
};
// The same boundary twice, as a table index and as a byte offset: 42 words of 4 bytes end at 168,
// where fringesPerFrame begins. The assertions stop the build if that member moves or the number
// of entries changes, but they don't check the order of the entries.
constexpr int BIG_ENDIAN_WORDS = 42;
constexpr size_t BIG_ENDIAN_END = 168;
static_assert(offsetof(rr_ramp_hdr_t, fringesPerFrame) == BIG_ENDIAN_END);
static_assert(sizeof kFields / sizeof kFields[0] == BIG_ENDIAN_WORDS + 6);

// Returns the field's raw bits in the host's byte order, floats included, without converting the
// value. memcpy avoids the aliasing and alignment trouble of reading a float through an integer
// pointer.
uint32_t field_bits(const rr_ramp_hdr_t *h, const HdrField &f)
{
    uint32_t bits;
    std::memcpy(&bits, reinterpret_cast<const uint8_t *>(h) + f.offset, sizeof bits);
    return bits;
}

void set_field_bits(rr_ramp_hdr_t *h, const HdrField &f, uint32_t bits)
{
    std::memcpy(reinterpret_cast<uint8_t *>(h) + f.offset, &bits, sizeof bits);
}

void put_word(uint8_t *p, uint32_t v, bool big_endian)
{
    // Shifting the value, not copying its memory, makes the result independent of the host's byte
    // order. For 0x11223344 the big-endian shifts 24, 16, 8, 0 write 11 22 33 44, and the
    // little-endian shifts 0, 8, 16, 24 write 44 33 22 11.
    for (int i = 0; i < 4; ++i) {
        int shift = big_endian ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<uint8_t>(v >> shift);
    }
}

uint32_t get_word(const uint8_t *p, bool big_endian)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int shift = big_endian ? 24 - 8 * i : 8 * i;
        // The cast must come before the shift: a uint8_t is promoted to signed int, and a byte of
        // 0x80 or more moved up by 24 would not fit in it.
        v |= static_cast<uint32_t>(p[i]) << shift;
    }
    return v;
}

}  // namespace

// Writes at the struct's own offsets, so the buffer must reach the end of spare. A member added to
// the header but not to kFields would leave its bytes in the buffer unwritten.
void rr_encode_ramp_hdr(const rr_ramp_hdr_t *header, uint8_t *bytes)
{
    for (const HdrField &f : kFields)
        put_word(bytes + f.offset, field_bits(header, f), f.offset < BIG_ENDIAN_END);
    std::memcpy(bytes + offsetof(rr_ramp_hdr_t, reserved), header->reserved, sizeof header->reserved);
    std::memcpy(bytes + offsetof(rr_ramp_hdr_t, spare), header->spare, sizeof header->spare);
}

// Mirrors rr_encode_ramp_hdr and judges nothing: the values arrive as stored, and
// rr_check_ramp_hdr is the separate step that refuses bad ones.
void rr_decode_ramp_hdr(const uint8_t *bytes, rr_ramp_hdr_t *header)
{
    for (const HdrField &f : kFields)
        set_field_bits(header, f, get_word(bytes + f.offset, f.offset < BIG_ENDIAN_END));
    std::memcpy(header->reserved, bytes + offsetof(rr_ramp_hdr_t, reserved), sizeof header->reserved);
    std::memcpy(header->spare, bytes + offsetof(rr_ramp_hdr_t, spare), sizeof header->spare);
}

// Reverses the bytes of the first 42 table entries in place and leaves the six little-endian ones
// alone. 0x11223344 becomes 0x44332211, and a second call restores it, so the caller must know
// which state the header is in.
int32_t rr_swap_ramp_hdr(rr_ramp_hdr_t *header)
{
    for (int i = 0; i < BIG_ENDIAN_WORDS; ++i) {
        uint32_t v = field_bits(header, kFields[i]);
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        set_field_bits(header, kFields[i], v);
    }
    return 0;
}

int32_t rr_check_ramp_hdr(const rr_ramp_hdr_t *h)
{
    if (h->nPoints < 0 || h->nPoints > RR_MAX_POINTS)
        return ERR_CORRUPT_RAMP_FILE;
    // Together these keep 0 <= trigStartAddr <= trigEndAddr <= nPoints. The end may equal nPoints,
    // one past the last point, and a ramp of no points passes only with both addresses at 0.
    if (h->trigStartAddr < 0 || h->trigStartAddr > h->trigEndAddr || h->trigEndAddr > h->nPoints)
        return ERR_CORRUPT_RAMP_FILE;
    // The negated comparison also refuses NaN, which a plain <= 0 test would let through; isfinite
    // then refuses infinity.
    if (!(h->sampleClkFreq > 0.0f) || !std::isfinite(h->sampleClkFreq))
        return ERR_CORRUPT_RAMP_FILE;
    // The frames a ramp is timed for: a rate that is not a positive number matches every rate check.
    if (!(h->cameraRate > 0.0f) || !std::isfinite(h->cameraRate))
        return ERR_CORRUPT_RAMP_FILE;
    // The boards take the point rate and the gain as 16-bit values: one beyond them would wrap.
    if (h->updateRate < 0 || h->updateRate > UINT16_MAX || h->rampGainDflt < 0 || h->rampGainDflt > UINT16_MAX)
        return ERR_CORRUPT_RAMP_FILE;
    return 0;
}

// Needs at least nPoints values behind points when it is not null; a null pointer prints the
// header alone.
void rr_print_ramp_hdr(FILE *stream, const rr_ramp_hdr_t *header, const uint16_t *points, uint8_t one_per_line)
{
    for (const HdrField &f : kFields) {
        if (!f.printed)
            continue;
        // Byte positions are printed counting from 1, so the field at offset 0 shows as 1-4 and
        // fringesPerFrame, at 168, as 169-172.
        int first = f.offset + 1;
        int last = f.offset + 4;
        uint32_t bits = field_bits(header, f);
        if (f.kind == F_FLOAT) {
            float value;
            std::memcpy(&value, &bits, sizeof value);
            std::fprintf(stream, "# %3d-%3d  %-18s = %g\n", first, last, f.name, static_cast<double>(value));
        } else if (f.kind == F_CHAR) {
            std::fprintf(stream, "# %3d-%3d  %-18s = %c\n", first, last, f.name, static_cast<char>(bits & 0xFF));
        } else {
            std::fprintf(stream, "# %3d-%3d  %-18s = %d\n", first, last, f.name, static_cast<int32_t>(bits));
        }
    }
    std::fprintf(stream, "# %3d-%3d  %-18s\n", static_cast<int>(offsetof(rr_ramp_hdr_t, spare)) + 1, RR_HDR_BYTES,
                 "spare");
    std::fprintf(stream, "# sizeof rr_ramp_hdr_t = %d\n", static_cast<int>(sizeof(rr_ramp_hdr_t)));
    if (points == nullptr)
        return;
    // A negative count prints no points. There is no upper limit here, so the count has to agree
    // with the array passed in.
    int32_t n = header->nPoints < 0 ? 0 : header->nPoints;
    for (int32_t i = 0; i < n; ++i) {
        if (one_per_line) {
            std::fprintf(stream, "%u\n", static_cast<unsigned>(points[i]));
        } else {
            std::fprintf(stream, "%u  ", static_cast<unsigned>(points[i]));
            if (i % 10 == 0)
                std::fprintf(stream, "\n");
        }
    }
    if (!one_per_line)
        std::fprintf(stream, "\n");
}
