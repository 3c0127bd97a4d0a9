// The text transformations of the clipboard and editing commands, apart from any window so that they
// can be checked on their own.
#pragma once

#include <string>

// The prefix in front of every line, CR LF turned into LF and a lone CR dropped.
std::string QuoteText(const std::string& text, const std::string& prefix);
// Every byte but LF becomes a blank.
void BlankOutText(std::string& text);
// The clipboard's text form of a selection read with LF line ends: previous in front, every LF as
// CR LF, with quote the prefix at the start and after every LF but a final one.
std::string ClipboardTextForm(const std::string& previous, const std::string& selection, bool quote,
                              const std::string& prefix);
// A short text for a selection: the part before the first unescaped ',' and the part after it; a
// backslash makes the next character literal, further unescaped commas are dropped.
void SplitShortText(const std::string& text, std::string& before, std::string& after);
// One line's text rewritten with underline ('_' BS c) or bold (c BS c) toggled character by character.
std::string ToggleOverstrikeText(const std::string& text, bool underline);
