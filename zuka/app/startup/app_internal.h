// Small helpers several files of the application share and nobody outside it uses.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/types.h"

#include "zkutil/zkutil.h"

class CCmdLineStatusBar;

namespace app_internal {

// The profile section that keeps the documents open at the last exit (the name is the settings' own).
inline constexpr const char* kOpenedSection = "openedDocumnts";

// The root of the command trees of the customise pages: "コマンド".
inline constexpr const char* kCommandRoot = "\x83\x52\x83\x7d\x83\x93\x83\x68";

inline bool IsLead(char c) { return isDBCSLeadByte(static_cast<unsigned char>(c)); }

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool HasBlank(std::string_view text) { return text.find_first_of(" \t") != std::string_view::npos; }

// The current folder in Shift-JIS, however long; empty when it cannot be read or named.
std::string CurrentFolder();

// The main frame's status bar; null while the frame or its bar does not exist.
CCmdLineStatusBar* StatusBar();

// One step of the program under the crash guard, for what runs outside the loop as well (the start's
// notice of an earlier crash): FALSE when it crashed; the crash file is written then and the exit code set.
BOOL GuardedStep(const std::function<BOOL()>& step);

}  // namespace app_internal
