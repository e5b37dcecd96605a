// Finding parts of a console's or a log's text: whether a part is there and how often.
#pragma once

#include <cstddef>
#include <string>

inline bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Non-overlapping occurrences of part in text.
inline size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}
