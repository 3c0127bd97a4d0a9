// printf into a string of any length: a path, pattern or host name of any size never cuts the text.
#pragma once

#include <cstdio>
#include <string>

template <class... Args>
std::string FormatText(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}
