// The input-method context of a window. Qt's input method delivers committed and composing text in
// Unicode; each window keeps it here in Shift-JIS and announces it with WM_IME_STARTCOMPOSITION,
// WM_IME_COMPOSITION (GCS_ flags in lParam) and WM_IME_ENDCOMPOSITION, as the window system's input
// method does. A character Shift-JIS has no code for becomes '?', and the context counts it.
// Closing the input method takes the window's keys away from it, so they reach the window as typed;
// the input method's own keys (its open and close key, its modes) still open it, as the user opens it
// on the system the program was written for, and the window hears that as IMN_SETOPENSTATUS.
#pragma once

#include "platform/base/types.h"
#include "platform/ui/input/inputtypes.h"

struct HIMC__;
using HIMC = HIMC__*;

// What ImmGetCompositionString reads (and WM_IME_COMPOSITION's lParam says has changed).
inline constexpr DWORD GCS_COMPREADSTR = 0x0001;
inline constexpr DWORD GCS_COMPREADATTR = 0x0002;
inline constexpr DWORD GCS_COMPREADCLAUSE = 0x0004;
inline constexpr DWORD GCS_COMPSTR = 0x0008;
inline constexpr DWORD GCS_COMPATTR = 0x0010;
inline constexpr DWORD GCS_COMPCLAUSE = 0x0020;
inline constexpr DWORD GCS_CURSORPOS = 0x0080;
inline constexpr DWORD GCS_DELTASTART = 0x0100;
inline constexpr DWORD GCS_RESULTREADSTR = 0x0200;
inline constexpr DWORD GCS_RESULTREADCLAUSE = 0x0400;
inline constexpr DWORD GCS_RESULTSTR = 0x0800;
inline constexpr DWORD GCS_RESULTCLAUSE = 0x1000;
// Not the window system's: the result string as a file name, each character that does not cross
// Shift-JIS both ways (none, or a near one only) in the escaped form of names (platform/base/
// osboundary.h) instead of '?' or the near one, for text that is a name.
inline constexpr DWORD GCS_RESULTNAMESTR = 0x00100000;

// One attribute byte per byte of the composition string.
inline constexpr BYTE ATTR_INPUT = 0x00;
inline constexpr BYTE ATTR_TARGET_CONVERTED = 0x01;
inline constexpr BYTE ATTR_CONVERTED = 0x02;
inline constexpr BYTE ATTR_TARGET_NOTCONVERTED = 0x03;
inline constexpr BYTE ATTR_INPUT_ERROR = 0x04;
inline constexpr BYTE ATTR_FIXEDCONVERTED = 0x05;

inline constexpr LONG IMM_ERROR_NODATA = -1;
inline constexpr LONG IMM_ERROR_GENERAL = -2;

// WM_IME_NOTIFY's wParam: the open status changed.
inline constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;

// WM_IME_REQUEST's wParam: the input method asks for the text to convert again.
inline constexpr WPARAM IMR_RECONVERTSTRING = 0x0004;

// ImmSetCompositionString.
inline constexpr DWORD SCS_SETRECONVERTSTRING = 0x00010000;
inline constexpr DWORD SCS_QUERYRECONVERTSTRING = 0x00020000;

// The text handed over for reconversion: this header, then the text (offsets count from the header's
// start, lengths in bytes).
struct RECONVERTSTRING {
    DWORD dwSize;
    DWORD dwVersion;
    DWORD dwStrLen;
    DWORD dwStrOffset;
    DWORD dwCompStrLen;
    DWORD dwCompStrOffset;
    DWORD dwTargetStrLen;
    DWORD dwTargetStrOffset;
};

// Where the composition is shown: the input method's own place, at a point, or in a rectangle
// (client coordinates).
inline constexpr DWORD CFS_DEFAULT = 0x0000;
inline constexpr DWORD CFS_RECT = 0x0001;
inline constexpr DWORD CFS_POINT = 0x0002;
inline constexpr DWORD CFS_FORCE_POSITION = 0x0020;

struct COMPOSITIONFORM {
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};

// The context of a window of the calling thread; null for any other handle. It lives as long as the
// window; releasing it does nothing more.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC himc);

// Copies the string (Shift-JIS bytes, no terminator), the attribute bytes, or for GCS_CURSORPOS
// returns the cursor's byte offset in the composition. With `length` 0 the bytes needed. The reading
// strings are always empty. IMM_ERROR_GENERAL for a dead context or an index it does not keep.
LONG ImmGetCompositionString(HIMC himc, DWORD index, void* buffer, DWORD length);
// SCS_SETRECONVERTSTRING: the block's text becomes what the input method is offered to convert again
// (as the surrounding text and its selection). SCS_QUERYRECONVERTSTRING checks a block. FALSE for a
// malformed block or any other index.
BOOL ImmSetCompositionString(HIMC himc, DWORD index, const void* comp, DWORD compLength, const void* read,
                             DWORD readLength);
// The characters of a string that had no Shift-JIS code and became '?' (GCS_COMPSTR or GCS_RESULTSTR).
LONG ImmGetLostCharacterCount(HIMC himc, DWORD index);

BOOL ImmSetCompositionWindow(HIMC himc, const COMPOSITIONFORM* form);
BOOL ImmGetCompositionWindow(HIMC himc, COMPOSITIONFORM* form);
BOOL ImmSetCompositionFont(HIMC himc, const LOGFONT* font);
BOOL ImmGetCompositionFont(HIMC himc, LOGFONT* font);

// Whether the window's keys go to the input method. Changing it ends a composition in progress (its
// text is dropped, as cancelling does) and sends WM_IME_NOTIFY with IMN_SETOPENSTATUS; so does the
// input method's own key pressed while it is closed, which opens it.
BOOL ImmGetOpenStatus(HIMC himc);
BOOL ImmSetOpenStatus(HIMC himc, BOOL open);
