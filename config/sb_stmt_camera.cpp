// Calibration statements of the camera: Camera Type, Config, Align, Dark, File, Options, PLL, Split, Trans, Bpix, Bad.
#include <cstdlib>
#include <cstring>

#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "core/err.h"
#include "core/hooks.h"

namespace {

// Pairs a camera keyword with the type code stored in the record.
struct camera_word_t {
    int32_t kw;
    int32_t type;
};

// Several words may share a code, as the first two do. No word gives 0, because the end-of-file
// check takes cameraType 0 as no camera stated.
const camera_word_t camera_words[] = {
    {KW_XC77CE, 1}, {KW_XC77, 1}, {KW_P62505, 2}, {KW_CID2220, 3}, {KW_VIDICON, 4},
    {KW_EEV1715A, 5}, {KW_TM6705, 6}, {KW_XC7500, 7}, {KW_XC7500S, 8}, {KW_SMD4M15, 9},
    {KW_CID2250, 11}, {KW_CUSTOM, 12}, {KW_TM6710, 13}, {KW_SIM200, 14}, {KW_BASLER, 15},
    {KW_SU320, 16}, {KW_DGFLY640, 17}, {KW_DGFLY1024, 18}, {KW_IMPERXVGA, 19},
    {KW_ADIMEC1000, 20}, {KW_A311F, 21}, {KW_A312F, 22}, {KW_TM6740, 23}, {KW_DGFLY6200, 24},
    {KW_SCA640, 25}, {KW_ADIMEC4050, 26}, {KW_ADIMEC4150, 27}, {KW_PIA640, 28}, {KW_E2V7899, 29},
    {KW_PIA1000, 30}, {KW_SCA640G, 31}, {KW_A504K, 32},
};

// Stores the type, then for a custom camera also fills cameraConfig according to the board. The
// board type must therefore already be in the record when a custom camera is read.
void camera_type(sb_read_t *r)
{
    sysInfo *si = r->si;
    int32_t kw = rd_keyword(r);
    if (kw < 0)
        return;
    // -1 marks a keyword that is valid elsewhere but names no camera.
    int32_t type = -1;
    for (const camera_word_t &w : camera_words)
        if (w.kw == kw)
            type = w.type;
    if (type < 0) {
        rd_unexpected(r);
        return;
    }
    si->cameraType = type;
    if (type != CAMERA_CUSTOM)
        return;
    uint8_t *cc = si->cameraConfig;
    switch (si->instrBdType) {
    case IB_VOVE:
    case IB_TFX:
        // Defaults that stand when the statement ends here; an optional number then replaces
        // cc[0]. cc[1] keeps its earlier value.
        cc[0] = cc[2] = cc[4] = cc[7] = 0;
        cc[3] = cc[5] = cc[6] = cc[8] = cc[9] = 1;
        if (rd_opt_number(r))
            cc[0] = static_cast<uint8_t>(rd_int(r, 0, 1));
        if (!r->status)
            u_print_hook("Setting interlaceFlag to %d\n", cc[0]);
        break;
    case IB_HVT:
    case IB_TRU:
        cc[0] = 1;
        cc[1] = 5;
        cc[9] = 0;
        if (rd_opt_number(r))
            cc[9] = static_cast<uint8_t>(rd_int(r, 0, 1));
        if (!r->status)
            u_print_hook("Setting fieldCtrl to %d\n", cc[9]);
        break;
    case IB_CAN:
    case IB_NOTNEEDED:
        // Without a number cc[0] keeps its earlier value; only cc[9] is reset.
        cc[9] = 0;
        if (rd_opt_number(r))
            cc[0] = static_cast<uint8_t>(rd_int(r, 0, 1));
        break;
    default:
        rd_unexpected(r);
        break;
    }
}

void camera_config(sb_read_t *r)
{
    uint8_t *cc = r->si->cameraConfig;
    int32_t bd = r->si->instrBdType;
    if (bd == IB_HVT || bd == IB_TRU) {
        // Both values are read before either is stored, so a failed statement leaves the old
        // configuration whole.
        int32_t b0 = rd_int(r, 0, 1);
        int32_t b1 = rd_int(r, 0, 15);
        if (!r->status) {
            cc[0] = static_cast<uint8_t>(b0);
            cc[1] = static_cast<uint8_t>(b1);
        }
    } else if (bd == IB_VOVE || bd == IB_TFX) {
        // Maps the order of the values on the line to their cameraConfig index, which swaps 7 and
        // 8: the sixth value goes to cc[8] and the seventh to cc[7]. The third goes to cc[4], the
        // one entry that may reach 3. cc[0] and cc[1] are not touched.
        static const int order[8] = {2, 3, 4, 5, 6, 8, 7, 9};
        uint8_t v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = static_cast<uint8_t>(rd_int(r, 0, order[i] == 4 ? 3 : 1));
        if (!r->status)
            for (int i = 0; i < 8; ++i)
                cc[order[i]] = v[i];
    } else {
        rd_unexpected(r);
    }
}

void camera_file(sb_read_t *r)
{
    sysInfo *si = r->si;
    // The old names are released first, so the statement replaces the list instead of adding to
    // it, and a failure part way leaves just the names read so far.
    for (char *&f : si->cameraFiles) {
        std::free(f);
        f = nullptr;
    }
    int n = 0;
    for (;;) {
        // The first name is required, so it is read without a peek; from the second on, the end of
        // the statement is a normal finish.
        if (n > 0) {
            int32_t item = sb_peekItem(r->in, &r->status);
            if (r->status || item == SB_ITEM_END)
                return;
            if (item == SB_ITEM_NUMBER) {
                rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected non-numeric string.");
                return;
            }
            if (n == SI_CAMERA_FILES) {
                rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Too many camera file names.");
                return;
            }
        }
        char *word = sb_readString(r->in, &r->status);
        if (!word)
            return;
        // In second place the exact word NULL leaves the entry null but still uses it up, so a
        // following name goes to index 2. Anywhere else it is stored as an ordinary name.
        if (n == 1 && std::strcmp(word, "NULL") == 0)
            std::free(word);
        else
            si->cameraFiles[n] = word;
        // The record now owns the stored word, and the next Camera File statement frees it.
        ++n;
    }
}

// SplitX passes 1 and SplitY passes 2. Both write the same three fields, so the later statement
// replaces the earlier one.
void camera_split(sb_read_t *r, int32_t split)
{
    int32_t v1 = rd_int(r, 1, 2047);
    int32_t v2 = rd_int(r, 0, 10);
    if (r->status)
        return;
    r->si->cameraSplit = split;
    r->si->cameraSplitValue1 = v1;
    r->si->cameraSplitValue2 = v2;
}

void camera_trans(sb_read_t *r)
{
    if (!rd_need_mags(r, "A NomMag or SysMag specification must appear\nbefore a Camera Trans specification."))
        return;
    // Once one read fails the following ones do nothing, so a single status test guards the store.
    // The limits of 2047 also keep both offsets within int16_t.
    int32_t i = rd_int(r, 0, SI_MAX_MAGS - 1);
    int32_t x = rd_int(r, -2047, 2047);
    int32_t y = rd_int(r, -2047, 2047);
    if (!r->status)
        r->si->cameraTrans[i] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

void camera_bpix(sb_read_t *r)
{
    sysInfo *si = r->si;
    int32_t v = rd_int(r, 0, 1);
    if (r->status)
        return;
    // The flag is stored before the optional file name is looked at, so it stays set even if the
    // name then fails.
    si->cameraBpix = static_cast<uint8_t>(v);
    int32_t item = sb_peekItem(r->in, &r->status);
    if (r->status || item == SB_ITEM_END)
        return;
    if (item == SB_ITEM_NUMBER) {
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected non-numeric string.");
        return;
    }
    rd_text(r, &si->cameraBpixFile);
    // Set only when a file was named: a bare flag does not clash with listed bad pixels at the end
    // of the file.
    if (!r->status)
        r->sawBpixFile = true;
}

// Bracketed pairs to the end of the line, each into the next free entry.
void camera_bad(sb_read_t *r)
{
    // badIndex carries over between statements, so several lines build one list. From index 0,
    // "[10,20][30,40]" fills entries 0 and 1 and leaves badIndex at 2. Pairs stored before a
    // faulty one remain.
    sysInfo *si = r->si;
    for (;;) {
        int32_t item = sb_peekItem(r->in, &r->status);
        if (r->status || item == SB_ITEM_END)
            return;
        if (item != SB_ITEM_LBRACKET) {
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Syntax error.");
            return;
        }
        rd_punct(r, '[');
        int32_t x = rd_int(r, 0, 700);
        rd_punct(r, ',');
        int32_t y = rd_int(r, 0, 484);
        rd_punct(r, ']');
        if (r->status)
            return;
        // When a single statement is applied to a record whose list is full, badIndex starts at
        // the maximum and the first pair is refused here.
        if (r->badIndex >= CAMERA_BAD_MAX) {
            rd_fail(r, ERR_SB_CALFILE_VALUE_RANGE, "Too many camera bad pixels.");
            return;
        }
        si->cameraBad[r->badIndex++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    }
}

}  // namespace

// Returns NO_ERROR on every path; failures travel in r->status, so a bad camera statement does not
// by itself end a file read.
int32_t sb_stmt_camera(sb_read_t *r)
{
    sysInfo *si = r->si;
    int32_t kw = rd_keyword(r);
    if (kw < 0)
        return NO_ERROR;
    switch (kw) {
    case KW_TYPE:
        camera_type(r);
        break;
    case KW_CONFIG:
        camera_config(r);
        break;
    case KW_ALIGN: {
        int32_t a = rd_keyword(r);
        if (a == KW_DEFAULT || a == KW_CENTER || a == KW_TOPLEFT)
            si->cameraAlign = a == KW_DEFAULT ? CAMERA_ALIGN_DEFAULT
                              : a == KW_CENTER ? CAMERA_ALIGN_CENTER
                                               : CAMERA_ALIGN_TOP_LEFT;
        else if (a >= 0)
            rd_unexpected(r);
        break;
    }
    case KW_DARK: {
        // The upper limit is the largest int16_t, so the cast below loses nothing.
        int32_t v = rd_int(r, 0, 32767);
        if (!r->status)
            si->cameraDark = static_cast<int16_t>(v);
        break;
    }
    case KW_FILE:
        camera_file(r);
        break;
    case KW_OPTIONS: {
        // The limit is 2^28 - 1, so the low 28 bits may be set in any combination.
        int32_t v = rd_int(r, 0, 268435455);
        if (!r->status)
            si->cameraOptions = v;
        break;
    }
    case KW_PERIOD:
        break;  // accepted and ignored with the rest of its line
    case KW_PLL: {
        int32_t v = rd_int(r, 0, 1);
        if (!r->status)
            si->cameraPLL = v;
        break;
    }
    case KW_SPLITX:
        camera_split(r, 1);
        break;
    case KW_SPLITY:
        camera_split(r, 2);
        break;
    case KW_TRANS:
        camera_trans(r);
        break;
    case KW_BPIX:
        camera_bpix(r);
        break;
    case KW_BAD:
    case KW_BPIXELS:
        camera_bad(r);
        break;
    default:
        rd_unexpected(r);
        break;
    }
    return NO_ERROR;
}
