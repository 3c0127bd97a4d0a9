// The text helpers of the global functions: format with its checked arguments, the path functions
// and the command line of winExec.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/named.h"
#include "platform/base/process.h"
#include "zkscript/internal.h"

namespace {

constexpr int kMaxFormatValues = 10;
// A wider field than this is a mistake, not a wish for megabytes of blanks.
constexpr long kMaxFieldWidth = 65536;

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One directive with its one argument, through the C library's formatter.
template <typename T>
bool formatOne(const std::string& directive, T value, std::string& piece) {
    const int size = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (size < 0 || static_cast<size_t>(size) > kMaxTextLength) return false;
    piece.assign(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(piece.data(), piece.size(), directive.c_str(), value);
    piece.resize(static_cast<size_t>(size));
    return true;
}

}  // namespace

// Each directive takes one argument of its own kind (two with '*'); a missing or unfitting one, a
// conversion with no 32-bit integer or text form (floating point, %n, %p) or a field too wide ends
// the formatting there, with what was formatted so far.
bool formatText(const std::string& format, const ValueArray& args, int first, std::string& out) {
    int next = first;
    const int last = std::min(args.count(), first + kMaxFormatValues);
    auto take = [&](const ScriptValue*& v) {
        if (next >= last) return false;
        v = args.at(next++);
        return true;
    };
    const char* p = format.c_str();
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string directive = "%";
        while (isFlag(*p)) directive += *p++;
        auto field = [&](bool& ok) {
            if (*p == '*') {
                ++p;
                const ScriptValue* v = nullptr;
                if (!take(v) || !v->isInteger()) return ok = false, std::string();
                if (v->intValue() > kMaxFieldWidth || v->intValue() < -kMaxFieldWidth) return ok = false, std::string();
                return std::to_string(v->intValue());
            }
            long value = 0;
            std::string digits;
            while (isDigit(*p)) {
                value = value * 10 + (*p - '0');
                if (value > kMaxFieldWidth) return ok = false, std::string();
                digits += *p++;
            }
            return digits;
        };
        bool ok = true;
        directive += field(ok);
        if (ok && *p == '.') {
            ++p;
            directive += '.';
            directive += field(ok);
        }
        // Length letters: every argument is one 32-bit word.
        if (ok && *p == 'h') {
            directive += *p++;
            if (*p == 'h') directive += *p++;
        } else if (ok && *p == 'l' && p[1] != 'l') {
            ++p;
        }
        if (!ok) return false;
        const char conversion = *p;
        const ScriptValue* v = nullptr;
        std::string piece;
        switch (conversion) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c':
            if (!take(v) || !v->isInteger()) return false;
            directive += conversion;
            if (!formatOne(directive, v->intValue(), piece)) return false;
            break;
        case 's':
            if (!take(v) || v->isInteger()) return false;
            directive += 's';
            if (!formatOne(directive, v->isString() ? v->string().c_str() : "", piece)) return false;
            break;
        default:
            return false;
        }
        out += piece;
        ++p;
    }
    return true;
}

// Linux paths: no drive; the folder keeps its last '/'; the extension is from the last '.' of the
// name, not counting a leading one (".profile" is a name).
void splitPath(const std::string& path, std::string& drive, std::string& dir, std::string& fname, std::string& ext) {
    drive.clear();
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    dir = path.substr(0, nameStart);
    const std::string name = path.substr(nameStart);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        fname = name;
        ext.clear();
    } else {
        fname = name.substr(0, dot);
        ext = name.substr(dot);
    }
}

std::string makePath(const std::string& drive, const std::string& dir, const std::string& fname, const std::string& ext) {
    std::string path = drive + dir;
    if (!dir.empty() && dir.back() != '/') path += '/';
    path += fname;
    if (!ext.empty() && ext.front() != '.') path += '.';
    path += ext;
    return path;
}

// Splits as the runner splits script arguments: words at blanks, a word in double quotes kept whole
// and freed of its quotes, and the program started from that vector without a shell.
int32_t runCommandLine(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const size_t end = line[i] == '"' ? line.find('"', i + 1) : line.find(' ', i);
        std::string word = end == std::string::npos ? line.substr(i) : line.substr(i, end - i + (line[i] == '"' ? 1 : 0));
        i = end == std::string::npos ? line.size() : end + (line[i] == '"' ? 1 : 0);
        if (word.size() >= 3 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
        words.push_back(word);
    }
    if (words.empty()) return 2;
    std::string error;
    HANDLE process = StartProcess(words, {}, &error);
    if (!process) return 2;
    CloseHandle(process);
    return 33;
}
