// A Tessil command frame as the simulated controller's log shows it: the text, its checksum
// character and the line feed, with the log's escapes (\\, \n, \xNN for other bytes).
#pragma once

#include <cstdio>
#include <string>

#include "motion/tessil/mc_tessil_proto.h"

namespace motiontest {

inline std::string logged(const std::string &text)
{
    std::string frame = text + char(mc_tessil_checksum(text.data(), uint32_t(text.size())));
    std::string out;
    for (unsigned char c : frame) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 32 && c < 127) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\\n";
}

}  // namespace motiontest
