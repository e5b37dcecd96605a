// Reading logs and console output by line: the lines that hold a text, and the text from the first
// line that holds a marker on.
#pragma once

#include <string>
#include <vector>

namespace logtext {

// The lines of a log that contain text.
inline std::vector<std::string> lines_with(const std::string &log, const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        if (line.find(text) != std::string::npos)
            out.push_back(line);
        start = end + 1;
    }
    return out;
}

// The log from the first line holding marker on ("" when none does).
inline std::string log_from(const std::string &log, const std::string &marker)
{
    size_t at = log.find(marker);
    return at == std::string::npos ? std::string() : log.substr(log.rfind('\n', at) + 1);
}

}  // namespace logtext
