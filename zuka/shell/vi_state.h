// The state of the vi interpreter, one record in the application object, so that a half-typed command
// (an operator, a count, a register) survives a change of the active view. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "zuka/view/layout/display_pos.h"

// Application state bits the interpreter reads and writes (the state word of the application).
inline constexpr DWORD kViStateOverwrite = 0x4;          // overwrite (replace) insert mode
inline constexpr DWORD kViStateCommandMode = 0x20;       // keys go to the interpreter
inline constexpr DWORD kViStateImeWasOpen = 0x40;        // the input method was open when command mode began
inline constexpr DWORD kViStateCmdLineOpen = 0x80;       // a ":", "/" or "?" line is typed in the status bar
inline constexpr DWORD kViStateVerticalMotion = 0x200;   // "j" or "k" in progress
inline constexpr DWORD kViStateRunningAt = 0x400;        // an "@" register runs
inline constexpr DWORD kViStateAppendRegister = 0x800;   // the register was chosen in upper case
inline constexpr DWORD kViStateRunningKeys = 0x8000;     // a key string runs
inline constexpr DWORD kViStatePlainSearch = 0x10000;    // the next search takes its pattern as plain text
inline constexpr DWORD kViStateBrowse = 0x40000;         // the document is only viewed

// The counts (m_viTypedCount, m_viFirstCount, m_viCount), the pending command character and the motion
// key (m_viPendingOperator[0] and [1]) and the pending-command display m_cmdLineText are the
// application's own fields, shared with the repeat count and the status-bar command line, which clear
// them when a line closes; the interpreter reads and writes them there.
struct CViState {
    // ---- The command being dispatched ----
    int m_viLastChangeCount = 0;
    int m_viPrevChangeCount = 0;
    BYTE m_viLastKey = 0;
    // The counts of the command being dispatched, fixed before its handler runs: motions clear the
    // application's counts as they go, and the operator reads them afterwards.
    DWORD m_viCmdCount = 1, m_viCmdFirstCount = 1;
    BYTE m_viLastFindCmd = 0;   // last f F t T
    std::string m_viLastFindTarget;
    int m_viLastFindCount = 0;
    DisplayPos m_viReplaceStart{};  // the cursor when "r" was typed, in the view's rows
    DisplayPos m_viOpStart{};       // the cursor when the operator was typed, in the view's rows

    // ---- Repeat records ----
    std::string m_viChangeKeys, m_viPrevChangeKeys;
    std::string m_viOpCountText;     // digits typed after c, d or y
    std::string m_viLastSubstCmd;    // the last ":s" line, repeated by "&"
    std::string m_viAtRegisterText;  // the register last run by "@"
    const char* m_viAtCursor = nullptr;         // next key of the "@" text being run
    const char* m_viKeyStringCursor = nullptr;  // next key of the key string being run

    // ---- Registers: the texts are the settings' yankText/yankLineWise arrays (one copy) ----
    std::string* m_curRegister = nullptr;  // the register the next yank, delete or put uses
    BYTE* m_curRegisterKind = nullptr;     // its kind byte (0 character-wise, 1 line-wise); null for a short text
    BYTE m_curRegisterNumber = 0;          // 0 unnamed, 1-26 a-z, or the short text chosen
    BYTE m_lastPutRegister = 0;
    BYTE m_lastRegisterKey = 0;     // the key that chose the current register (lower case), 0 unnamed
    BYTE m_lastPutRegisterKey = 0;  // the key of the register of the last "p" or "P", 0 unnamed

    // ---- Insert-mode repetition ----
    DWORD m_viInsertCount = 0;
    BYTE m_viInsertStarted = 0;
    std::string m_viLastInsertText, m_viPrevInsertText;

    // ---- Flags of the interpreter ----
    bool m_replaying = false;         // "." replays the record
    bool m_recordStarted = false;     // the key being dispatched started the repeat record
    bool m_countRefused = false;      // a count of the pending command did not fit
    bool m_moveLeftAfterReplay = false;
    bool m_quiet = false;             // an ex global command runs: no beeps
    bool m_recordHistory = true;      // ":" and "/" lines go to their histories
    bool m_imeReopened = false;       // the interpreter reopened the input method itself (one shot)
    BYTE m_pendingLead = 0;           // lead byte of a double-byte f/t/r target waiting for its trail byte
    int m_zLine = 0;                  // the line remembered by "z"
    const void* m_closedView = nullptr;  // the view whose document an ex command closed during a key run
    bool m_findRepeat = false;        // ";" or "," repeats the last f/t: a "t" right before its target looks on
    int m_mappingDepth = 0;           // mapping expansions running inside each other
    bool m_mappingAborted = false;    // a mapping chain ran too deep: every run unwinds
    unsigned long m_beepCount = 0;    // beeps so far (tests count them)
    bool m_statusHeld = false;        // a key string runs: the status text it last showed waits for its end
    std::string m_heldStatus;         // that text
    std::string m_heldOver;           // what the bar showed when it was held (another writer since wins)
    std::string m_lastSubstPattern;   // the pattern the substitute command reuses
    std::string m_selectionSearch;    // a one-line selection taken as the start of a "/" or "?" line

    // ---- Search ----
    std::string m_lastSearchPattern;
    DWORD m_lastSearchBackward = 0;  // 1 when the last search went backward
};

// The vi beep: the application's beep, silent while an ex global command runs; counted either way.
void ViBeep();
// The status text shown at the end of most commands (vi's and the substitute's).
std::string& ViStatusText();
