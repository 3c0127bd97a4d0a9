// The search front end's module state, its mode bits and origins; the flags, find options, messages and
// replacement-text expansion it shares with vi's substitute are in zuka/shell/search_shared.h. The view's
// members that search (SearchText, RunSearch, FastSubstitute, the find commands) are declared in
// zuka/view/view.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/base/types.h"
#include "zuka/shell/search_shared.h"

class CZkFind;
class CZukaView;

// ---- Module state (user-interface thread) ----
// The last compiled pattern began with "^" / ended with "$".
extern bool g_searchCaretAnchored;
extern bool g_searchDollarAnchored;
// The search object a search uses instead of making its own; null when none.
//
// Thread rule: only the user-interface thread sets or reads this pointer. The replace dialog points
// it at its own object around one search whose groups it then expands; a search made while it is
// null stores its own object here for the length of the call. A grep run keeps its search object to
// itself on its worker and never stores it here, so no CZkFind is ever shared between threads.
extern CZkFind* g_pActiveFind;

// ---- Mode bits of a search call ----
inline constexpr DWORD kSearchWrapMask = 0x07;      // 1 wrap silently, 4 never wrap, else ask first
inline constexpr DWORD kSearchWrapSilently = 0x01;
inline constexpr DWORD kSearchNeverWrap = 0x04;
inline constexpr DWORD kSearchNoScroll = 0x08;
inline constexpr DWORD kSearchCursorAtStart = 0x10;
inline constexpr DWORD kSearchViStyle = 0x40;
inline constexpr DWORD kSearchSubmatch = 0x100;
inline constexpr DWORD kSearchPlainText = 0x200;

// ---- Origins ----
inline constexpr int kOriginDocStart = 0;
inline constexpr int kOriginCursor = 1;
inline constexpr int kOriginDocEnd = 2;
inline constexpr int kOriginGiven = 3;
inline constexpr int kOriginSelectionStart = 4;

// ---- Results of RunSearch ----
inline constexpr int kSearchBadPattern = -1;
inline constexpr int kSearchNotFound = 0;
inline constexpr int kSearchDeclined = 1;
inline constexpr int kSearchFound = 2;

// viOptions: a vi-style search selects its match.
inline constexpr DWORD kViOptionSelectMatch = 0x100;
// The application state bit of a search that takes its pattern as plain text (the word at the cursor).
inline constexpr DWORD kAppStatePlainSearch = 0x10000;

// The ex commands of search (grep, tag, taglist, telnet) registered into the ex handler table
// (zuka/shell/ex_command.h); the application does it when it is made.
void InstallSearchExCommands();
