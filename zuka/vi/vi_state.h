// The state of the vi interpreter, one record in the application object, so that a half-typed command
// (an operator, a count, a register) survives a change of the active view. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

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

struct CViState {
    // ---- Counts, the pending command and the motion (normal mode) ----
    DWORD m_viTypedCount = 0;   // digits typed so far for the current number (0 none)
    DWORD m_viFirstCount = 0;   // the count typed before the operator
    DWORD m_viCount = 0;        // the effective count: first count, times the one after the operator
    int m_viLastChangeCount = 0;
    int m_viPrevChangeCount = 0;
    BYTE m_viPendingOp = 0;     // c d y < > ! v, '"' # m z Z r @, ':' command line, 'R' replace insert
    BYTE m_viMotionKey = 0;     // pending motion prefix, the search prefix, or the motion just made
    BYTE m_viLastKey = 0;
    BYTE m_viLastFindCmd = 0;   // last f F t T
    std::string m_viLastFindTarget;
    int m_viLastFindCount = 0;
    int m_viReplaceLine = 0, m_viReplaceOffset = 0;
    int m_viOpStartLine = 0, m_viOpStartOffset = 0;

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

    // ---- Insert-mode repetition ----
    DWORD m_viInsertCount = 0;
    BYTE m_viInsertStarted = 0;
    std::string m_viLastInsertText, m_viPrevInsertText;

    // ---- Search ----
    std::string m_lastSearchPattern;
    DWORD m_lastSearchBackward = 0;  // 1 when the last search went backward
};
