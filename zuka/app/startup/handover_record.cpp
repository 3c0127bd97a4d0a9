// The records one instance hands another (handover_record.h): written to bytes and read back, as plain
// functions without windows.
#include "zuka/app/startup/handover_record.h"

#include <cstring>

namespace {

// The low byte goes first whatever the machine's byte order, matching the shifts in
// ReadHandOverRecord: 0x140 is written as 40 01 00 00.
void AppendFlags(std::string& out, DWORD flags) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((flags >> (8 * i)) & 0xFF);
}

void AppendQuoted(std::string& out, const std::string& path) {
    out += '"';
    for (const char c : path) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The text's end: its NUL, or the end of the record when it has none.
std::size_t TextLength(const char* text, std::size_t size) {
    // The search stops at size, so text without a NUL is never overrun.
    const void* nul = std::memchr(text, '\0', size);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
}

}  // namespace

std::string WriteStartupHandOver(DWORD flags, const std::vector<std::string>& fullPaths, int line,
                                 const std::string* command) {
    std::string out;
    AppendFlags(out, flags);
    for (const std::string& path : fullPaths) {
        AppendQuoted(out, path);
        // The blank keeps two paths apart: without it, one's closing quote and the next one's
        // opening quote would read as a doubled quote and join them.
        out += ' ';
    }
    if (line > 0) out += "+" + std::to_string(line) + "L ";
    if (command) out += "+" + *command;
    out += '\0';
    return out;
}

std::string WriteFileHandOver(const std::string& fullPath, int line) {
    std::string out;
    AppendFlags(out, 0);
    AppendQuoted(out, fullPath);
    // A negative line is written too: -3 gives " +-3", read back as the command "-3".
    if (line != 0) out += " +" + std::to_string(line);
    out += '\0';
    return out;
}

bool ReadHandOverRecord(const char* data, std::size_t size, HandOverRecord& record) {
    record = HandOverRecord();
    if (!data || size < 4) return false;
    // Unsigned bytes, since a negative char would spread its sign bit over the higher flags.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    record.flags = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                   static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
    const char* text = data + 4;
    const std::size_t end = TextLength(text, size - 4);
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < end && text[at] == ' ') ++at;
    };
    skipBlanks();
    while (at < end && text[at] == '"') {
        std::string path;
        bool closed = false;
        for (++at; at < end; ++at) {
            if (text[at] != '"') {
                // The doubled quote must be tested before the closing one: "a""b" in quotes yields
                // a"b.
                path += text[at];
            } else if (at + 1 < end && text[at + 1] == '"') {
                path += '"';  // a quote inside the name, written twice
                ++at;
            } else {
                closed = true;
                ++at;
                break;
            }
        }
        // Paths already read stay in the record, while the unfinished one is dropped.
        if (!closed) return true;  // the list ends where the quote is missing
        record.paths.push_back(std::move(path));
        skipBlanks();
    }
    if (at < end && text[at] == '+') {
        // A lone "+" still sets hasCommand, with an empty command.
        record.hasCommand = true;
        record.command.assign(text + at + 1, end - at - 1);
    }
    return true;
}

// Appended as a char, the NUL counts in size(), which callers use as the mapping's length.
std::string WriteFileOpenQuery(const std::string& fullPath) { return fullPath + '\0'; }

bool ReadFileOpenQuery(const char* data, std::size_t size, std::string& fullPath) {
    fullPath.clear();
    if (!data) return false;
    fullPath.assign(data, TextLength(data, size));
    return !fullPath.empty();
}
