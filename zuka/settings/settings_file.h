// What the settings model's file readers and writers share: the header, reading, writing and
// prompts of definition files, and the one message that lists the lines a reader had to skip.
// User-interface thread only.
#pragma once

#include <ctime>
#include <string>

#include "platform/base/types.h"

// A definition file: the header line, "# Created: yy/mm/dd HH:MM:SS" in the local time of now, an empty
// line (each with CR LF), then body. False, after the message, when the file cannot be written.
bool SaveDefinitionFile(const char* path, const std::string& header, std::time_t now, const std::string& body);
// The whole file; false, after the message, when it cannot be read.
bool LoadDefinitionFile(const char* path, std::string& text);
// The save or open prompt for a definition file with extension ext ("*.ext" offered); false when cancelled.
bool PromptForDefinitionFile(bool open, const char* title, const char* ext, DWORD flags, std::string& path);

// The lines a reader skipped, shown together after the reading in one message under a heading.
class CRejectedLines {
public:
    // detail is shown as it stands; AddLine shows the line itself, on one line and cut short.
    void Add(int lineNo, const std::string& detail);
    void AddLine(int lineNo, const std::string& line);
    bool Empty() const { return m_count == 0; }
    // Shows the message when any line was added.
    void Report(const char* heading) const;

private:
    std::string m_text;
    int m_count = 0;
};
