// Calibration statements of system identity: the system statement, names, Version, ports, flags.
#include <cstdlib>
#include <cstring>

#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "config/si_subrec.h"
#include "core/err.h"

namespace {

// The library-wide text of the Remote statement; nothing else uses it.
char *remote_text = nullptr;

// Stores the statements that say which system this is, turning keywords into numeric codes through
// small tables. sb_stmt_identity tries the keyword as a system word first and then switches on the
// other statements. Fields are mostly written after a status test, and the saw flags in the read
// state are raised once their statement has succeeded. RingSpot depends on the board and system
// codes, so it has to come after the Version and system statements.
struct word_value_t {
    int32_t kw;
    int32_t value;
};

// Some words share a code, such as KW_DUNLIN and KW_KITE with 14 or KW_LMW and KW_TFXSI with 19,
// so a code cannot always be turned back into its word.
const word_value_t system_words[] = {
    {KW_HVT, 4}, {KW_BORELXR, 5}, {KW_BORELGP, 6}, {KW_BORELXRGP, 7}, {KW_ARDENHVT, 8},
    {KW_BORELVS, 10}, {KW_BORELXRICO, 11}, {KW_BORELGPICO, 12}, {KW_BORELXRGPICO, 13},
    {KW_DUNLIN, 14}, {KW_KITE, 14}, {KW_TRU, 15}, {KW_TFX, 16}, {KW_MICROFALLOWIN, 17},
    {KW_RDX, 18}, {KW_LMW, 19}, {KW_TFXSI, 19}, {KW_BORELDELTA, 20}, {KW_QPR250, 21},
    {KW_OBU, 21}, {KW_KQ6000, 22}, {KW_HVTCAN, 23}, {KW_ARDENFP, 24}, {KW_ARDENPH, 25},
    {KW_RDXCAN, 26}, {KW_WSHVT, 27}, {KW_KQ600S, 28}, {KW_KQ600P, 29}, {KW_LMW_CAN, 30},
    {KW_KQ7000, 31}, {KW_WSHVTCAN, 32}, {KW_TRU_CAN, 33}, {KW_KQ700S, 34}, {KW_KQ700P, 35},
    {KW_SPECIAL, SYSTEM_SPECIAL_TYPE},
};

const word_value_t grabber_words[] = {
    {KW_NONE, 0}, {KW_RPC, 1}, {KW_MATROX, 2}, {KW_PULSAR, 3}, {KW_GENESIS, 4}, {KW_CORONA, 5},
    {KW_BANDIT, 6}, {KW_FIREWIRE, 7}, {KW_CAMERALINK, 8}, {KW_FLASHBUS, 9}, {KW_GIGE, 10},
    {KW_X64LVDS, 11}, {KW_PC2VISION, 12},
};

// The codes are separate from those in system_words: KW_HVT is 3 here and 4 there, KW_TRU is 6
// here and 15 there. A word has to be looked up in the table of the argument being read.
const word_value_t board_words[] = {
    {KW_NONE, 0}, {KW_VOVE, 1}, {KW_XP, 2}, {KW_HVT, 3}, {KW_PALLAS, 4}, {KW_DUNLIN, 5},
    {KW_KITE, 5}, {KW_TRU, 6}, {KW_TFX, 7}, {KW_CAN, 8}, {KW_NOTNEEDED, 9},
};

// A miss gives -1, so table values must not be negative; 0 is a real value, as for KW_NONE.
template <size_t N>
int32_t lookup(const word_value_t (&table)[N], int32_t kw)
{
    for (const word_value_t &w : table)
        if (w.kw == kw)
            return w.value;
    return -1;
}

// A word from a fixed set: its value, or -1 with the statement failed.
template <size_t N>
int32_t read_word(sb_read_t *r, const word_value_t (&table)[N])
{
    int32_t kw = rd_keyword(r);
    if (kw < 0)
        return -1;
    int32_t v = lookup(table, kw);
    if (v < 0)
        rd_unexpected(r);
    return v;
}

// Statements read before the system and Version statements take their meaning from them (the
// light's wavelengths, the camera configuration, the ring/spot flag): a file that names a second
// system or board contradicts what was read under the first, so it is refused.
bool first_of_its_kind(sb_read_t *r, int32_t *line, const char *what)
{
    if (*line != 0) {
        rd_fail(r, ERR_SB_CALFILE_INCONSISTENT, "%s given a second time (first in line %d).", what, *line);
        return false;
    }
    *line = r->line;
    return true;
}

void system_statement(sb_read_t *r, int32_t kw)
{
    sysInfo *si = r->si;
    if (!first_of_its_kind(r, &r->systemLine, "System type"))
        return;
    // The caller has already found kw in this table, so the lookup cannot miss. The type is stored
    // before the date and serial are read and stays set if those fail.
    si->systemType = lookup(system_words, kw);
    int32_t year = rd_int(r, 0, 99);
    int32_t week = rd_int(r, 1, 52);
    int32_t serial = rd_int(r, 100, 999999);
    if (r->status)
        return;
    // Year and week are packed into one number: year 7, week 23 becomes 723. The largest value,
    // 9952, fits in 16 bits.
    si->systemDate = static_cast<int16_t>(year * 100 + week);
    si->systemSerial = serial;
    int32_t item = sb_peekItem(r->in, &r->status);
    // The trailing word is optional; a line that ends after the serial is complete.
    if (item == SB_ITEM_END || r->status)
        return;
    if (item != SB_ITEM_WORD) {
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Expected non-numeric string.");
        return;
    }
    char *word = sb_readString(r->in, &r->status);
    if (!word)
        return;
    if (std::strcmp(word, "R") == 0)
        si->retrofit = 1;
    else
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Unrecognized string.");
    std::free(word);
}

void version_statement(sb_read_t *r)
{
    sysInfo *si = r->si;
    if (!first_of_its_kind(r, &r->versionLine, "Version"))
        return;
    int32_t fg = read_word(r, grabber_words);
    if (fg < 0)
        return;
    si->boardType = fg;
    int32_t vers = rd_int(r, 0, 99999);
    if (r->status)
        return;
    // Only the low byte of the number is kept: 300 is stored as 44, and 200 becomes -56 in the
    // signed field.
    si->cfBoardVers = static_cast<int8_t>(static_cast<uint8_t>(vers & 0xFF));
    int32_t bd = read_word(r, board_words);
    if (bd < 0)
        return;
    si->instrBdType = bd;
    // Raised only after all three arguments are accepted, although the board type and version
    // number may already be stored by then.
    r->sawVersion = true;
}

// Six words, each a hexadecimal byte.
int32_t mac_statement(sb_read_t *r)
{
    // The bytes are gathered locally, so a bad word halfway leaves any stored address unchanged
    // and allocates nothing.
    uint8_t mac[6];
    for (uint8_t &b : mac) {
        char *word = sb_readString(r->in, &r->status);
        if (!word)
            return NO_ERROR;
        char *end = nullptr;
        unsigned long v = std::strtoul(word, &end, 16);
        // strtoul would accept a sign and wrap a negative number, so signs are refused here. The
        // end test rejects an empty conversion and trailing characters, as in "1G".
        bool hex = end != word && *end == '\0' && word[0] != '-' && word[0] != '+';
        std::free(word);
        if (!hex) {
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Syntax error.");
            return NO_ERROR;
        }
        if (v > 0xFF) {
            // The value is clamped because the format takes an int, while strtoul can return far
            // more.
            rd_fail(r, ERR_SB_CALFILE_VALUE_RANGE, "%d out of range [%d,%d]",
                    v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v), 0, 0xFF);
            return NO_ERROR;
        }
        b = static_cast<uint8_t>(v);
    }
    // An allocation failure goes back as the return value and is not placed in r->status.
    int32_t status = si_alloc_can_info(r->si);
    if (status)
        return status;
    std::memcpy(r->si->canInfo->mac, mac, sizeof mac);
    r->sawInstrComm = true;
    return NO_ERROR;
}

}  // namespace

bool sb_is_system_word(int32_t kw)
{
    return lookup(system_words, kw) >= 0;
}

// A parse failure still returns NO_ERROR and shows only in r->status, so the caller has to check
// both. Only the MAC address statement can return another code.
int32_t sb_stmt_identity(sb_read_t *r, int32_t kw)
{
    sysInfo *si = r->si;
    if (sb_is_system_word(kw)) {
        system_statement(r, kw);
        return NO_ERROR;
    }
    switch (kw) {
    case KW_INSTRNAME:
        rd_text(r, &si->instrName);
        break;
    case KW_UNIT: {
        int32_t v = rd_int(r, 0, 7);
        if (!r->status)
            si->unitNo = static_cast<int8_t>(v);
        break;
    }
    case KW_VERSION:
        version_statement(r);
        break;
    case KW_INSTRCOMM:
        rd_text(r, &si->instrDevice);
        // The MAC address statement raises the same flag, so either one marks the communication
        // setting as given.
        if (!r->status)
            r->sawInstrComm = true;
        break;
    case KW_MACADDRESS:
        return mac_statement(r);
    case KW_INVERTDATA: {
        int32_t v = rd_int(r, 0, 255);
        if (!r->status) {
            si->invertData = static_cast<uint8_t>(v);
            r->sawInvertData = true;
        }
        break;
    }
    case KW_TOUCHSCREEN:
        si->touchScreen = 1;
        break;
    case KW_NOINTENSAVG:
        si->noIntensAvg = 1;
        break;
    case KW_PENDENTMENU:
        rd_text(r, &si->pendentMenu);
        break;
    case KW_REMOTE:
        // The text belongs to the file and not to the sysInfo, so a later Remote statement
        // replaces it whichever system is being read.
        rd_text(r, &remote_text);
        break;
    case KW_IGNOREDUALBRUSHMOTOR:
        si->dualBrushMotor = 0;
        break;
    case KW_IGNOREFOCUSNDW:
        si->focusNdwEnable = 0;
        break;
    case KW_IGNORELAPS:
        si->lapsEnable = 0;
        break;
    case KW_IGNOREPZT:
        si->pztEnable = 0;
        break;
    case KW_IGNOREWAND:
        si->wandEnable = 0;
        break;
    case KW_IGNOREZOOM:
        si->zoomEnable = 0;
        break;
    case KW_RINGSPOT:
        // With the CAN board only system codes 23, 30 and 33 qualify, which are KW_HVTCAN,
        // KW_LMW_CAN and KW_TRU_CAN in system_words. In other cases the statement is accepted
        // without effect and without a message.
        if (si->instrBdType == IB_HVT ||
            (si->instrBdType == IB_CAN && (si->systemType == 23 || si->systemType == 30 || si->systemType == 33)))
            si->ringSpot = 1;
        break;
    default:
        rd_unexpected(r);
        break;
    }
    return NO_ERROR;
}
