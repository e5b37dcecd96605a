// The board's two-line display: a label laid out as two centred lines of 40 characters and sent
// with the DISPLAY command (nothing is shown while the kill switch is active).
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/err.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_lib.h"

namespace {

// Turns a text into a blank-padded block of 80 characters, two rows of 40 back to back, and sends
// it as one quoted command. The text is split at a newline or, if too long for a row, at a blank
// near its middle, and each part is then centred in its row. The block has no separator between
// the rows, so an overlong first part simply runs on into the second.
constexpr size_t kWidth = 80, kLine = 40;

std::string trimmed(const std::string &s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Copies a line into the label from column `at`, without its terminator, cut at the label's end.
void place(char *label, size_t at, const std::string &line)
{
    for (size_t i = 0; i < line.size() && at + i < kWidth; ++i)
        label[at + i] = line[i];
}

// An odd remainder goes to the right: 7 characters start at column 16, leaving 17 blanks after
// them. The test for a full row keeps the unsigned subtraction from wrapping.
size_t centred(size_t length)
{
    return length >= kLine ? 0 : (kLine - length) / 2;
}

}  // namespace

// The result comes from malloc and belongs to the caller, who must release it with free(). Null is
// returned only when memory runs out; a null text gives a blank label.
char *mc_pmac_format_label(const char *text)
{
    char *label = static_cast<char *>(std::malloc(kWidth + 1));
    if (label == nullptr)
        return nullptr;
    label[kWidth] = 0;
    // A text of exactly 80 characters is taken as already laid out and copied unchanged.
    if (text != nullptr && std::strlen(text) == kWidth) {
        std::memcpy(label, text, kWidth);
        return label;
    }
    std::memset(label, ' ', kWidth);
    if (text == nullptr)
        return label;
    std::string first = text, second;
    if (const char *nl = std::strchr(text, '\n')) {
        first.assign(text, size_t(nl - text));
        second = nl + 1;
    } else if (first.size() > kLine) {
        first = trimmed(first);
        if (first.size() > kLine) {
            const size_t middle = first.size() / 2;
            // Looks for a blank from the middle onward, then backward from just before it: for 50
            // characters, from index 25 up, then from 24 down. With no blank at all the text stays
            // whole and fills both rows from column 0.
            size_t cut = first.find(' ', middle);
            if (cut == std::string::npos)
                cut = middle == 0 ? std::string::npos : first.rfind(' ', middle - 1);
            if (cut != std::string::npos) {
                second = first.substr(cut + 1);
                first.resize(cut);
            }
        }
    }
    place(label, centred(first.size()), first);
    if (second.size() > kLine)
        second.resize(kLine);
    // An empty second part writes nothing, so the overflow of an unsplit first part stays visible
    // here.
    place(label, kLine + centred(second.size()), second);
    return label;
}

int32_t mc_fkey_label_pmac(motionCtrlInfo *mci, const char *text)
{
    uint32_t device = 0;
    uint16_t error = 0;
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_pmac_get_device(mci, &device);
    if (st == 0)
        st = mc_get_error_pmac(mci, MC_CONTROLLER, &error);
    // An active kill switch counts as success, though nothing is sent.
    if (st == 0 && error == PMAC_KILL_SWITCH)
        return 0;
    if (st == 0) {
        char *label = mc_pmac_format_label(text);
        if (label == nullptr) {
            st = ERR_NO_MEM;
        } else {
            const std::string command = std::string("DISPLAY \"") + label + "\"";
            std::free(label);
            st = pmac_get_response(device, command.c_str(), nullptr, &mci->mcState);
        }
    }
    return mc_pmac_failed("mc_fkey_label_pmac() failed - %s\n", st);
}
