// Windows-shaped types and constants that the system's logic is written against. Handles and the message
// parameters keep their Windows widths: WPARAM, LPARAM and LRESULT are pointer-sized because some
// messages pass and return pointers; a window handle carries a 32-bit value because handles are stored
// in the registry and read by other instances.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Integers -------------------------------------------------------------------------------------
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using REGSAM = DWORD;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
// cstddef has already defined NULL, and the guard keeps that definition.
#define NULL nullptr
#endif

// ---- Handles --------------------------------------------------------------------------------------
// A window handle's value is a 32-bit number (instance slot and serial); the pointer type only keeps
// handles apart from other integers. HandleToULong and ULongToHandle cross between the two forms.
struct HWND__;
using HWND = HWND__*;
// HWND__ and HKEY__ are distinct types that stay incomplete here, so the compiler refuses a key
// where a window is wanted. HANDLE is void* and accepts either.
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using HANDLE = void*;
using HINSTANCE = void*;

// All bits set at pointer width, so it differs from nullptr and a test for null does not catch it.
// It is const and not constexpr because a constant expression may not contain reinterpret_cast.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// Keeps the low 32 bits of any handle: INVALID_HANDLE_VALUE becomes 0xFFFFFFFF.
inline DWORD HandleToULong(const void* h) { return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h)); }
// Zero-extends, so 0x80000001 becomes the pointer 0x0000000080000001 on a 64-bit system. Equal
// numbers therefore give equal handles, and a handle survives the trip to DWORD and back.
inline HWND ULongToHandle(DWORD v) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(v)); }

// The calling thread's last error, as the services below set it (ERROR_ALREADY_EXISTS after creating a
// named object that existed, and the like).
DWORD GetLastError();
// The window calls do not reset the code when they succeed, so read it straight after a call that
// reports failure.
void SetLastError(DWORD code);

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
// Set by sends and posts whose window does not exist or ended before it answered.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
// Set when a send to another thread ran out of time; the receiver may still be running the
// message.
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;

// ---- Geometry and colour --------------------------------------------------------------------------
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// An aggregate without default values: RECT r; is uninitialised in a function, RECT r{} is all
// zero. Brace lists fill the members in this order, so reordering them would silently change
// callers.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// 0x00BBGGRR; the palette-index form is 0x010000ii.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    // Red is the lowest byte: RGB(0x12, 0x34, 0x56) gives 0x00563412. The top byte stays 0, which
    // tells a colour from a palette index.
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}
// PALETTEINDEX(5) gives 0x01000005.
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
// Meaningful for the RGB form only; on a palette index the low byte is part of the index.
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }

// Takes a pointer-sized value so that a WPARAM fits without a cast; bits above 31 are ignored.
// From 0x00020111, LOWORD gives 0x0111 and HIWORD 0x0002.
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// The half comes back unsigned: a packed -5 reads as 65531 until it is cast to a signed 16-bit
// type.
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The high half is widened before the shift, because a WORD promotes to signed int and 0xABCD <<
// 16 does not fit there. MAKELONG(0x1234, 0xABCD) gives 0xABCD1234.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | static_cast<DWORD>(hi) << 16; }

// ---- Fonts ----------------------------------------------------------------------------------------
inline constexpr int LF_FACESIZE = 32;
// Five LONGs, eight BYTEs and the 32-byte name make 60 bytes without padding. The name holds at
// most 31 bytes before its NUL, which is 15 characters if each takes two bytes.
struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];  // Shift-JIS, NUL-terminated
};
using LOGFONTA = LOGFONT;

// The members add up to 41 bytes, and alignment pads the structure to 44.
struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
// Zero is ANSI_CHARSET and not the default, so a zeroed LOGFONT asks for ANSI; DEFAULT_CHARSET has
// to be set explicitly.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE OEM_CHARSET = 255;
// The pitch sits in the low bits and the FF_ family in the high four, so they are combined with
// OR: FIXED_PITCH | FF_MODERN is 0x31.
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
// TEXTMETRIC::tmPitchAndFamily bit 0 set means a variable-pitch font, as in Windows.
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;

// ---- Keyboard accelerators and virtual keys -------------------------------------------------------
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
// Bits of ACCEL::fVirt. Ctrl+Shift+F5 is FVIRTKEY | FSHIFT | FCONTROL = 0x0D with key VK_F5.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

inline constexpr WORD VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04;
inline constexpr WORD VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D;
inline constexpr WORD VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14;
// The Japanese keyboard's input-method keys.
inline constexpr WORD VK_KANA = 0x15, VK_KANJI = 0x19, VK_CONVERT = 0x1C, VK_NONCONVERT = 0x1D;
inline constexpr WORD VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23;
inline constexpr WORD VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
inline constexpr WORD VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C;
inline constexpr WORD VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F;
// '0'-'9' and 'A'-'Z' are their ASCII codes.
inline constexpr WORD VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D;
// The digits are consecutive, so digit d is VK_NUMPAD0 + d: 7 gives 0x67.
inline constexpr WORD VK_NUMPAD0 = 0x60, VK_NUMPAD1 = 0x61, VK_NUMPAD2 = 0x62, VK_NUMPAD3 = 0x63;
inline constexpr WORD VK_NUMPAD4 = 0x64, VK_NUMPAD5 = 0x65, VK_NUMPAD6 = 0x66, VK_NUMPAD7 = 0x67;
inline constexpr WORD VK_NUMPAD8 = 0x68, VK_NUMPAD9 = 0x69, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B;
inline constexpr WORD VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F;
// Function keys run without a gap up to F24: Fn is VK_F1 + n - 1, so F24 is 0x70 + 23 = 0x87.
inline constexpr WORD VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75;
inline constexpr WORD VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B;
inline constexpr WORD VK_F13 = 0x7C, VK_F14 = 0x7D, VK_F15 = 0x7E, VK_F16 = 0x7F, VK_F17 = 0x80, VK_F18 = 0x81;
inline constexpr WORD VK_F19 = 0x82, VK_F20 = 0x83, VK_F21 = 0x84, VK_F22 = 0x85, VK_F23 = 0x86, VK_F24 = 0x87;
inline constexpr WORD VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;
// Side-specific codes, separate from VK_SHIFT, VK_CONTROL and VK_MENU; a comparison with the
// general code does not match them.
inline constexpr WORD VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3;
inline constexpr WORD VK_LMENU = 0xA4, VK_RMENU = 0xA5;
inline constexpr WORD VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD;
inline constexpr WORD VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB;
inline constexpr WORD VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_8 = 0xDF, VK_OEM_102 = 0xE2;
// Keys of the Japanese keyboard that report OEM codes: alphanumeric, katakana, hiragana, half/full width.
inline constexpr WORD VK_OEM_ATTN = 0xF0, VK_OEM_FINISH = 0xF1, VK_OEM_COPY = 0xF2, VK_OEM_AUTO = 0xF3;
inline constexpr WORD VK_OEM_ENLW = 0xF4;

// ---- Message boxes and their answers ---------------------------------------------------------------
inline constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3;
// The button set is a number and not a group of flags: MB_YESNOCANCEL (3) contains the bits of 1
// and 2. Mask with MB_TYPEMASK and compare for equality.
inline constexpr UINT MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
// The icon is a number too, since 0x30 contains 0x10 and 0x20. MB_YESNO | MB_ICONQUESTION |
// MB_DEFBUTTON2 is 0x124, which the three masks split into 0x4, 0x20 and 0x100.
inline constexpr UINT MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40, MB_ICONMASK = 0xF0;
// These aliases share a value with the names above, so a switch cannot have a case for both.
inline constexpr UINT MB_ICONERROR = MB_ICONHAND, MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION, MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;
inline constexpr UINT MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// ---- Standard window messages that cross modules --------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
// DestroyWindowHandle does not send this message; it only removes the window and its posts.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
// PumpMessages gives this number no special treatment: it is dispatched like any other post.
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
// RegisterWindowMessage hands out numbers from 0xC000 up, so fixed numbers built on WM_APP have to
// stay below that.
inline constexpr UINT WM_APP = 0x8000;

// ---- Time -----------------------------------------------------------------------------------------
// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    // The time is high * 2^32 + low; widen the high half before shifting. One second is 10,000,000
    // units, so the low half wraps about every 429.5 seconds.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
// Only this exact value means no time limit; 0xFFFFFFFE is a bounded wait of about 49.7 days.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
