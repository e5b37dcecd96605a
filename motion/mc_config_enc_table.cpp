// One line of the configuration file's encoder conversion table: the entry type, its first
// conversion word from the entry's number, the option words and values, and the options each
// type needs.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "core/util_string.h"
#include "motion/mc_config.h"

namespace {

// Turns one text line of the encoder conversion table into a numeric entry. The type word selects
// a row of kTypes, first_word builds the base word from the entry's number, and each option/value
// pair then changes bits of that word or fills the second or third. Options that a type needs but
// the line lacks are collected and reported together at the end. The enumerators run from 1 to 9
// and are stored directly as the entry's type.
enum : uint32_t {
    ENC_1_T = 1, ENC_PARALLEL_BIT, ENC_INCREMENTAL, ENC_ADC_REGISTER, ENC_INTEGRATED_ANALOG, ENC_PARALLEL_POS,
    ENC_FILTERED_PARALLEL_POS, ENC_TIME_BASED, ENC_EXPONENTIAL,
};

// One row per type word: the text matched exactly, case included, the number stored in the entry,
// and how many conversion words that type uses.
struct EncType {
    const char *word;
    uint32_t type;
    uint32_t words;
};

const EncType kTypes[] = {
    {"1/T", ENC_1_T, 1},
    {"PARALLEL_BIT", ENC_PARALLEL_BIT, 1},
    {"INCREMENTAL", ENC_INCREMENTAL, 1},
    {"ADC_REGISTER", ENC_ADC_REGISTER, 1},
    {"INTEGRATED_ANALOG", ENC_INTEGRATED_ANALOG, 2},
    {"PARALLEL_POS", ENC_PARALLEL_POS, 2},
    {"FILTERED_PARALLEL_POS", ENC_FILTERED_PARALLEL_POS, 3},
    {"TIME_BASED", ENC_TIME_BASED, 2},
    {"EXPONENTIAL", ENC_EXPONENTIAL, 3},
};

// Sits just above the 16 address bits, so ADDR and SUM can come in either order without disturbing
// each other.
constexpr uint32_t kSumBit = 1u << 16;
constexpr uint32_t kSignedBit = 1u << 19;   // SIGNED and SHIFT

void set_bit(uint32_t *word, uint32_t bit, bool on)
{
    *word = on ? (*word | bit) : (*word & ~bit);
}

// An option value: an integer whose prefix picks the base (0x hexadecimal, 0 octal, else decimal),
// held in 32 bits (signed or unsigned) so that a word keeps what was written.
bool read_value(const std::string &text, int64_t *value)
{
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good value.
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    // Rejects text with no digits, trailing characters such as "12x", and values too big for long
    // long.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE)
        return false;
    *value = v;
    // Both -1 and 4294967295 pass, and both become 0xFFFFFFFF once cast to a 32-bit word.
    return v >= INT32_MIN && v <= int64_t(UINT32_MAX);
}

// The first word of the type from the entry's number n (1..16) and, for the parallel positions,
// the X or Y that follows the type word.
uint32_t first_word(uint32_t type, uint32_t n, bool after_y)
{
    switch (type) {
    case ENC_1_T:
        return 0xBFF8 + 8 * n;
    case ENC_PARALLEL_BIT:
        return 0x80BFF8 + 8 * n;
    case ENC_INCREMENTAL:
        return 0xC0BFF8 + 8 * n;
    case ENC_ADC_REGISTER:
        // Entries go in pairs: each pair moves on by 8 and its second member adds 1. Entries 1, 2
        // and 3 give 0x10C006, 0x10C007 and 0x10C00E.
        return 0x10C006 + 8 * ((n - 1) / 2) + (n - 1) % 2;
    case ENC_INTEGRATED_ANALOG:
        return 0x50C006 + 8 * ((n - 1) / 2) + (n - 1) % 2;
    case ENC_PARALLEL_POS:
        return after_y ? 0x200000 : 0x600000;
    case ENC_FILTERED_PARALLEL_POS:
        return after_y ? 0x300000 : 0x700000;
    case ENC_TIME_BASED:
        return 0x400000;
    default:
        return 0xD00000;   // EXPONENTIAL
    }
}

// The options a type needs, in the order the missing ones are named.
std::vector<const char *> needed(uint32_t type)
{
    switch (type) {
    case ENC_INTEGRATED_ANALOG:
        return {"BIAS"};
    case ENC_PARALLEL_POS:
        return {"ADDR", "SIZE"};
    case ENC_FILTERED_PARALLEL_POS:
        return {"ADDR", "SIZE", "FILTER"};
    case ENC_TIME_BASED:
        return {"ADDR", "SCALE"};
    case ENC_EXPONENTIAL:
        return {"ADDR", "MAX_CHANGE", "FILTER"};
    default:
        return {};
    }
}

bool is_parallel_pos(uint32_t type)
{
    return type == ENC_PARALLEL_POS || type == ENC_FILTERED_PARALLEL_POS;
}

}  // namespace

// Reads entry->number, which the caller must have set, and fills the type and words. Errors in the
// type word, the odd-number rule or the X/Y letter leave the entry untouched; a later error
// returns with it partly written, so its contents count only when the result is 0.
int32_t mc_config_parse_enc_table(mc_enc_entry_t *entry, const char *text)
{
    std::string line = text ? text : "";
    // Without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string> words = u_str_words(line);
    const std::string type_word = words.empty() ? std::string() : words[0];
    const EncType *kind = nullptr;
    for (const EncType &t : kTypes) {
        if (type_word == t.word)
            kind = &t;
    }
    if (kind == nullptr) {
        u_print_hook("Invalid encoder type: %s\n", type_word.c_str());
        return ERR_INVALID_PARAM;
    }
    const uint32_t n = entry->number;
    if (kind->type == ENC_PARALLEL_BIT && n % 2 == 0) {
        u_print_hook("%s must be on an ODD encoder.\n", kind->word);
        return ERR_CORRUPT_DATA_FILE;
    }
    size_t next = 1;
    bool after_y = false;
    // With nothing after the type word this step is passed over, and the line then fails below for
    // its missing ADDR and SIZE.
    if (is_parallel_pos(kind->type) && next < words.size()) {
        std::string axis = words[next];
        if (axis != "X" && axis != "x" && axis != "Y" && axis != "y") {
            u_print_hook("Expected an X or Y after %s.\n", kind->word);
            return ERR_CORRUPT_DATA_FILE;
        }
        after_y = axis == "Y" || axis == "y";
        ++next;
    }
    entry->type = kind->type;
    entry->words = kind->words;
    entry->word[0] = first_word(kind->type, n, after_y);
    // Clears what the entry held before, such as a default, so words the options don't set read as
    // zero.
    entry->word[1] = entry->word[2] = 0;

    const uint32_t t = kind->type;
    std::vector<std::string> given;
    bool shift = false;
    for (; next < words.size(); next += 2) {
        const std::string &option = words[next];
        // Checked before the option is known to apply, so even an option that would be skipped
        // needs a value.
        if (next + 1 >= words.size()) {
            u_print_hook("Expected a value for %s.\n", option.c_str());
            return ERR_CORRUPT_DATA_FILE;
        }
        int64_t v = 0;
        // The result is only noted here: an unreadable value matters only if the option applies to
        // this type.
        bool readable = read_value(words[next + 1], &v);
        bool applies = (option == "ADDR") || (option == "SUM" && t != ENC_INTEGRATED_ANALOG && t != ENC_EXPONENTIAL) ||
                       (option == "SIGNED" && (t == ENC_ADC_REGISTER || t == ENC_INTEGRATED_ANALOG)) ||
                       (option == "SHIFT" && is_parallel_pos(t)) || (option == "BIAS" && t == ENC_INTEGRATED_ANALOG) ||
                       (option == "SIZE" && is_parallel_pos(t)) || (option == "SCALE" && t == ENC_TIME_BASED) ||
                       (option == "MAX_CHANGE" && t == ENC_EXPONENTIAL) ||
                       (option == "FILTER" && (t == ENC_FILTERED_PARALLEL_POS || t == ENC_EXPONENTIAL));
        if (!applies)
            continue;   // skipped with its value
        if (option == "ADDR") {
            if (!readable || v < 0 || v >= 0x10000) {
                u_print_hook("Expected an Unsigned 16-Bit integer value for %s\n", option.c_str());
                return ERR_CORRUPT_DATA_FILE;
            }
            // Replaces the low 16 bits and keeps the type bits above them: X with ADDR 0x3501
            // turns 0x600000 into 0x603501.
            entry->word[0] = (entry->word[0] & ~0xFFFFu) | uint32_t(v);
        } else if (!readable) {
            return ERR_PARAM_OUT_OF_RANGE;
        } else if (option == "SUM") {
            set_bit(&entry->word[0], kSumBit, v != 0);
        } else if (option == "SIGNED" || option == "SHIFT") {
            set_bit(&entry->word[0], kSignedBit, v != 0);
            shift = shift || (option == "SHIFT" && v != 0);
        } else if (option == "BIAS") {
            // BIAS 1 is stored as 0x100 and BIAS -1 as 0xFFFFFF00; the unsigned multiply drops the
            // top eight bits.
            entry->word[1] = uint32_t(v) * 256u;   // the word keeps the bias's bit pattern
        } else if (option == "SIZE") {
            if (v < 1 || v > 24) {
                u_print_hook("Invalid size value.\n");
                return ERR_PARAM_OUT_OF_RANGE;
            }
            // A mask of v low bits: SIZE 8 gives 0xFF and SIZE 24 gives 0xFFFFFF. The range check
            // above keeps the shift within the word.
            entry->word[1] = (1u << v) - 1;
        } else if (option == "SCALE" || option == "MAX_CHANGE") {
            entry->word[1] = uint32_t(v);
        } else {   // FILTER
            entry->word[2] = uint32_t(v);
        }
        // Reached only by options that applied and were accepted, so a skipped option never counts
        // as given.
        given.push_back(option);
    }
    std::vector<const char *> missing;
    for (const char *need : needed(t)) {
        bool found = false;
        for (const std::string &g : given)
            found = found || g == need;
        if (!found)
            missing.push_back(need);
    }
    if (!missing.empty()) {
        std::string names;
        for (const char *m : missing)
            names += (names.empty() ? "" : ", ") + std::string(m);
        u_print_hook("Missing required information for %s: ", kind->word);
        u_print_hook("%s\n", names.c_str());
        return ERR_CORRUPT_DATA_FILE;
    }
    // Done after the loop because SHIFT may come after SIZE. Without SHIFT only the low 19 bits of
    // the mask remain, so SIZE 24 ends as 0x7FFFF, while SIZE 19 or less is unchanged.
    if (is_parallel_pos(t) && !shift)
        entry->word[1] %= 0x80000;
    return 0;
}
