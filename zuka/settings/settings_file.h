// What the settings model's file readers and writers share: the header, reading, writing and
// prompts of definition files, the escape that keeps a line from being taken for a head or a comment,
// and the one message that lists the bad lines of a text.
// User-interface thread only.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/base/types.h"

// Where a reader's lines come from. A section of the settings file ends at the next line that begins
// with '[', which is left for the caller; a file of the reader's own (".key", ".mnu", ".rwx") has no
// sections, so such a line is one of its own.
enum class TextScope { kSection, kOwnFile };

// A writer keeps a line that a reader would take for a section head, a comment or a mark of its own
// (one beginning with '[', ';', '/' or '<') from being read so by writing its first byte as "\x%02x".
// Readers undo only the escapes of those bytes and of a backslash, which a line that begins like such
// an escape gets; every other line reads as it always did.
void AppendLineWithEscapedStart(std::string& out, std::string_view line);
// Whether the line begins with one of those escapes (and so must itself be written escaped).
bool BeginsWithLineStartEscape(std::string_view line);
// Undoes the escape at the start of the line; false when it has none.
bool UnescapeLineStart(std::string& line);

// A definition file: the header line, "# Created: yy/mm/dd HH:MM:SS" in the local time of now, an empty
// line (each with CR LF), then body. False, after the message, when the file cannot be written.
bool SaveDefinitionFile(const char* path, const std::string& header, std::time_t now, const std::string& body);
// The whole file; false, after the message, when it cannot be read.
bool LoadDefinitionFile(const char* path, std::string& text);
// The save or open prompt for a definition file with extension ext ("*.ext" offered); false when cancelled.
bool PromptForDefinitionFile(bool open, const char* title, const char* ext, DWORD flags, std::string& path);

// The bad lines of a text, shown together after the reading in one message under a heading.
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
