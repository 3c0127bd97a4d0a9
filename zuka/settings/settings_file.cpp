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

void ReportCantOpen(const char* path) {
    std::string text = "can't open '";
    text += path;
    text += "'";
    AfxMessageBox(text.c_str());
}

}  // namespace

bool SaveDefinitionFile(const char* path, const std::string& header, std::time_t now, const std::string& body) {
    std::tm local{};
    localtime_r(&now, &local);
    char created[64];
    std::snprintf(created, sizeof created, "# Created: %02d/%02d/%02d %02d:%02d:%02d\r\n", local.tm_year % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (!WriteWholeFile(path, header + "\r\n" + created + "\r\n" + body)) {
        ReportCantOpen(path);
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
