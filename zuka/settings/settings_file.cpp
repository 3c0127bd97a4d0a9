// What the settings model's file readers and writers share (settings_file.h): the escape of a line's
// start, the definition files saved, loaded and prompted for, and the report of rejected lines.
#include "zuka/settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/settings_io.h"

namespace {

// The message lists this many rejected lines; a binary file could otherwise fill the screen.
constexpr int kReportedLineLimit = 10;
// A rejected line is shown cut to about this many bytes.
constexpr std::size_t kReportedLineBytes = 80;

// The first bytes a line may have escaped; see AppendLineWithEscapedStart.
constexpr std::string_view kEscapedLineStarts = "[;/<\\";

int LowerHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte an escape at the start of line stands for; -1 when the line begins with none. Only the
// lower-case digits the writer makes count, so that fewer lines of older files could be taken for one.
int LineStartEscape(std::string_view line) {
    if (line.size() < 4 || line[0] != '\\' || line[1] != 'x') return -1;
    const int high = LowerHexValue(line[2]), low = LowerHexValue(line[3]);
    if (high < 0 || low < 0) return -1;
    const char c = static_cast<char>(high << 4 | low);
    return kEscapedLineStarts.find(c) == std::string_view::npos ? -1 : static_cast<unsigned char>(c);
}

}  // namespace

void AppendLineWithEscapedStart(std::string& out, std::string_view line) {
    if (line.empty()) return;
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(line[0]));
    out.append(escape).append(line.substr(1));
}

bool BeginsWithLineStartEscape(std::string_view line) { return LineStartEscape(line) >= 0; }

bool UnescapeLineStart(std::string& line) {
    const int c = LineStartEscape(line);
    if (c < 0) return false;
    line.replace(0, 4, 1, static_cast<char>(c));
    return true;
}

bool SaveDefinitionFile(const char* path, const std::string& header, std::time_t now, const std::string& body) {
    std::tm local{};
    localtime_r(&now, &local);
    char created[64];
    std::snprintf(created, sizeof created, "# Created: %02d/%02d/%02d %02d:%02d:%02d\r\n", local.tm_year % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (!WriteWholeFile(path, header + "\r\n" + created + "\r\n" + body)) {
        ReportCantWrite(path, errno);
        return false;
    }
    return true;
}

bool LoadDefinitionFile(const char* path, std::string& text) {
    if (ReadWholeFile(path, text)) return true;
    ReportCantOpen(path);
    return false;
}

bool PromptForDefinitionFile(bool open, const char* title, const char* ext, DWORD flags, std::string& path) {
    FileNamePrompt prompt;
    prompt.open = open;
    prompt.title = title;
    prompt.fileName = std::string("*.") + ext;
    prompt.defaultExt = ext;
    prompt.flags = flags;
    if (!PromptForFileName(nullptr, prompt)) return false;
    path = prompt.fileName;
    return true;
}

void CRejectedLines::Add(int lineNo, const std::string& detail) {
    if (m_count++ < kReportedLineLimit) m_text += "\n line " + std::to_string(lineNo) + ": " + detail;
}

void CRejectedLines::AddLine(int lineNo, const std::string& line) {
    // On one line, cut at a character boundary.
    std::size_t end = 0;
    while (end < line.size() && end < kReportedLineBytes)
        end += isDBCSLeadByte(static_cast<unsigned char>(line[end])) && end + 1 < line.size() ? 2 : 1;
    std::string shown;
    EscapeControlChars(shown, std::string_view(line).substr(0, end));
    if (end < line.size()) shown += "...";
    Add(lineNo, shown);
}

void CRejectedLines::Report(const char* heading) const {
    if (m_count == 0) return;
    std::string text = heading + m_text;
    if (m_count > kReportedLineLimit) text += "\n ... (" + std::to_string(m_count - kReportedLineLimit) + ")";
    AfxMessageBox(text.c_str());
}
