// The text of a grep run in the Output window: header, one line per match, summary. Tag jump reads the
// match lines back, so the texts are exact, blanks and line breaks included.
#include <atomic>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "zuka/shell/app_core.h"
#include "zuka/search/format_text.h"
#include "zuka/search/grep.h"
#include "zuka/search/output.h"
#include "zuka/text/sjis.h"

std::string g_lastGrepFile;

namespace {

// Whether the running grep groups its matches by file; set before the worker starts.
std::atomic<bool> g_grepGrouped{false};

}  // namespace

std::string EscapeReportedName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsSjisLeadByte(c) && i + 1 < name.size()) {
            out.append(name, i++, 2);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += FormatText("\\x%02x", c);
        } else if (c == '\\' || c == '"') {
            (out += '\\') += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool UnescapeReportedName(const std::string& shown, std::string* name) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    bool escaped = false;
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        if (IsSjisLeadByte(c) && i + 1 < shown.size()) {
            out.append(shown, i++, 2);
            continue;
        }
        if (c != '\\' || i + 1 >= shown.size()) {
            out += static_cast<char>(c);
            continue;
        }
        const char e = shown[i + 1];
        char plain = 0;
        size_t taken = 2;
        if (e == 'n') plain = '\n';
        else if (e == 't') plain = '\t';
        else if (e == 'r') plain = '\r';
        else if (e == '\\' || e == '"') plain = e;
        else if (e == 'x' && i + 3 < shown.size() && hex(shown[i + 2]) >= 0 && hex(shown[i + 3]) >= 0) {
            plain = static_cast<char>(hex(shown[i + 2]) * 16 + hex(shown[i + 3]));
            taken = 4;
        } else {
            out += static_cast<char>(c);
            continue;
        }
        out += plain;
        escaped = true;
        i += taken - 1;
    }
    if (escaped && name) *name = out;
    return escaped;
}

std::string GrepDirectoryHeader(const std::string& pattern, const std::string& directory, bool subdirectories,
                                const std::string& masks, bool grouped) {
    // ■ '%s' を '%s' %sの '%s' から検索中...
    std::string text = FormatText("\x81\xa1 '%s' \x82\xf0 '%s' %s\x82\xcc '%s' \x82\xa9\x82\xe7\x8c\x9f\x8d\xf5\x92\x86...\n",
                              pattern.c_str(), directory.c_str(), subdirectories ? "\x88\xc8\x89\xba" /* 以下 */ : "",
                              masks.c_str());
    if (!grouped) text += "\n";
    return text;
}

std::string GrepDocumentsHeader(const std::string& pattern, bool grouped) {
    // ■ '%s' を検索中...
    std::string text = FormatText("\x81\xa1 '%s' \x82\xf0\x8c\x9f\x8d\xf5\x92\x86...\n", pattern.c_str());
    if (!grouped) text += "\n";
    return text;
}

std::string GrepNotDirectoryText(const std::string& directory) {
    // '%s' はディレクトリではありません。
    return FormatText("\n'%s' \x82\xcd\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc"
                  "\x82\xb9\x82\xf1\x81\x42\n",
                  directory.c_str());
}

namespace {

// A path's shown form, kept for the next report: a grep reports the lines of one file one after another.
const std::string& EscapedNameOf(std::string_view path) {
    thread_local std::string lastPath, lastShown;
    if (path != lastPath) {
        lastPath.assign(path);
        lastShown = EscapeReportedName(lastPath);
    }
    return lastShown;
}

void AppendLineNumber(std::string& text, const char* before, int line, const char* after) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
    text.append(before).append(digits, end).append(after);
}

// GrepMatchText appended to `text`.
void AppendGrepMatchText(std::string& text, std::string_view path, int line, const char* lineStart,
                         const char* lineEnd, bool grouped, std::string& lastFile) {
    // The name escaped: a line end or a quote in it would make the Output text read as other lines.
    if (grouped) {
        if (path != lastFile) {
            text.append("\n").append(EscapedNameOf(path)).append(":\n");
            lastFile.assign(path);
        }
        AppendLineNumber(text, " ", line, ": ");
    } else {
        text.append("\"").append(EscapedNameOf(path));
        AppendLineNumber(text, "\"(", line, "):");
    }
    // The line's bytes as they are, a NUL among them too.
    if (lineStart && lineEnd > lineStart) text.append(lineStart, static_cast<size_t>(lineEnd - lineStart));
    text += '\n';
}

}  // namespace

std::string GrepMatchText(const std::string& path, int line, const char* lineStart, const char* lineEnd, bool grouped,
                          std::string& lastFile) {
    std::string text;
    AppendGrepMatchText(text, path, line, lineStart, lineEnd, grouped, lastFile);
    return text;
}

std::string GrepInterruptedText() {
    // grep を中断しました。
    return "\ngrep \x82\xf0\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
}

std::string GrepSummaryText(int matchedLines, double seconds) {
    std::string text = matchedLines != 0
                           // %d 行がマッチしました。
                           ? FormatText("\n%d \x8d\x73\x82\xaa\x83\x7d\x83\x62\x83\x60\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42",
                                    matchedLines)
                           // パターンは検索されませんでした。
                           : std::string("\n\x83\x70\x83\x5e\x81\x5b\x83\x93\x82\xcd\x8c\x9f\x8d\xf5\x82\xb3\x82\xea\x82"
                                         "\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42");
    return text + FormatText(" (%5.2f sec.)\n\n", seconds);
}

void BeginGrepOutput(bool grouped) {
    g_lastGrepFile.clear();
    g_grepGrouped.store(grouped);
}

std::string GrepCannotOpenText(const std::string& path) {
    // can't open '%s'. -- the name escaped as in the match lines, so that it stays one line.
    return "can't open '" + EscapeReportedName(path) + "'.\n";
}

void WriteGrepSkipped(const char* path) {
    const std::string text = GrepCannotOpenText(path ? path : "");
    // A group after this line names its file again.
    g_lastGrepFile.clear();
    ZukaAppCore().SendOutputText(text.data(), static_cast<int>(text.size()));
}

void WriteGrepMatch(const char* path, int line, const char* lineStart, const char* lineEnd) {
    // One buffer for the worker's reports: a match costs no allocation of its own.
    thread_local std::string text;
    text.clear();
    AppendGrepMatchText(text, path ? path : "", line, lineStart, lineEnd, g_grepGrouped.load(), g_lastGrepFile);
    ZukaAppCore().SendOutputText(text.data(), static_cast<int>(text.size()));
    if (text.capacity() > (1u << 20)) std::string().swap(text);
}
