// Qt keys to Windows virtual-key codes. The punctuation codes are those of the Japanese 106-key
// keyboard, decided by the character a key gives without Shift: Qt reports the shifted character of a
// shifted key, so each shifted character maps back to the key that gives it.
#include <algorithm>
#include <array>
#include <atomic>

#include "platform/ui/window/ui_internal.h"

namespace ui_internal {

namespace {

// Turns Qt key codes into Windows virtual-key codes and keeps a table of which keys and mouse
// buttons are held or toggled. Translation goes from the narrowest rule to the widest: the number
// pad, the contiguous ranges of letters, digits and function keys, the two backslash keys by scan
// code, then a general table. The Note functions write the state table and GetKeyState, outside
// the namespace, reads it back in the form Windows gives. The table is shared by all threads,
// while the count of key presses is kept for each thread.
struct KeyRow {
    int qtKey;
    WORD vk;
};

// Qt reports the X keycodes of these two keys on Linux; both give a backslash.
constexpr quint32 kYenKeyScanCode = 132;
constexpr quint32 kRoKeyScanCode = 97;

// Searched last, so the plain digits and letters need no rows here. The rows for backslash and
// underscore count only when the scan code is neither of the two above.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR}, {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU}, {Qt::Key_Pause, VK_PAUSE}, {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE}, {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Select, VK_SELECT}, {Qt::Key_Print, VK_SNAPSHOT}, {Qt::Key_Execute, VK_EXECUTE},
    {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Help, VK_HELP},
    {Qt::Key_Meta, VK_LWIN}, {Qt::Key_Super_L, VK_LWIN}, {Qt::Key_Super_R, VK_RWIN},
    {Qt::Key_Menu, VK_APPS}, {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL},
    // The input-method keys of the Japanese keyboard.
    {Qt::Key_Henkan, VK_CONVERT}, {Qt::Key_Muhenkan, VK_NONCONVERT}, {Qt::Key_Kanji, VK_KANJI},
    {Qt::Key_Zenkaku_Hankaku, VK_OEM_AUTO}, {Qt::Key_Zenkaku, VK_OEM_AUTO}, {Qt::Key_Hankaku, VK_OEM_ENLW},
    {Qt::Key_Hiragana_Katakana, VK_OEM_COPY}, {Qt::Key_Hiragana, VK_OEM_COPY},
    {Qt::Key_Katakana, VK_OEM_COPY}, {Qt::Key_Eisu_toggle, VK_OEM_ATTN}, {Qt::Key_Eisu_Shift, VK_OEM_ATTN},
    {Qt::Key_Kana_Lock, VK_KANA}, {Qt::Key_Kana_Shift, VK_KANA},
    // Punctuation, unshifted and shifted: - = ^ ~ \ | @ ` [ { ; + : * ] } , < . > / ? and the ro key's _.
    {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Equal, VK_OEM_MINUS},
    {Qt::Key_AsciiCircum, VK_OEM_7}, {Qt::Key_AsciiTilde, VK_OEM_7},
    {Qt::Key_Backslash, VK_OEM_5}, {Qt::Key_yen, VK_OEM_5}, {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_At, VK_OEM_3}, {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Semicolon, VK_OEM_PLUS}, {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Colon, VK_OEM_1}, {Qt::Key_Asterisk, VK_OEM_1},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2}, {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_Underscore, VK_OEM_102},
    // Shifted digits: ! " # $ % & ' ( ) give the digit keys 1 to 9.
    {Qt::Key_Exclam, '1'}, {Qt::Key_QuoteDbl, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'}, {Qt::Key_Ampersand, '6'}, {Qt::Key_Apostrophe, '7'}, {Qt::Key_ParenLeft, '8'},
    {Qt::Key_ParenRight, '9'},
};

// The number pad, told apart by Qt's keypad modifier.
constexpr KeyRow kKeypad[] = {
    {Qt::Key_0, VK_NUMPAD0}, {Qt::Key_1, VK_NUMPAD1}, {Qt::Key_2, VK_NUMPAD2}, {Qt::Key_3, VK_NUMPAD3},
    {Qt::Key_4, VK_NUMPAD4}, {Qt::Key_5, VK_NUMPAD5}, {Qt::Key_6, VK_NUMPAD6}, {Qt::Key_7, VK_NUMPAD7},
    {Qt::Key_8, VK_NUMPAD8}, {Qt::Key_9, VK_NUMPAD9}, {Qt::Key_Asterisk, VK_MULTIPLY},
    {Qt::Key_Plus, VK_ADD}, {Qt::Key_Minus, VK_SUBTRACT}, {Qt::Key_Period, VK_DECIMAL},
    {Qt::Key_Comma, VK_SEPARATOR}, {Qt::Key_Slash, VK_DIVIDE}, {Qt::Key_Enter, VK_RETURN},
};

// The characters of the punctuation keys above without Shift.
constexpr int kUnshiftedPunctuation[] = {
    Qt::Key_Minus, Qt::Key_AsciiCircum, Qt::Key_Backslash, Qt::Key_yen, Qt::Key_At, Qt::Key_BracketLeft,
    Qt::Key_Semicolon, Qt::Key_Colon, Qt::Key_BracketRight, Qt::Key_Comma, Qt::Key_Period, Qt::Key_Slash,
};

// The first matching row wins. 0 can stand for "not found" because no row of either table has that
// code.
WORD find(const KeyRow* begin, const KeyRow* end, int qtKey) {
    for (const KeyRow* row = begin; row != end; ++row)
        if (row->qtKey == qtKey) return row->vk;
    return 0;
}

// Indexed by virtual-key code; it starts with nothing held or toggled.
std::array<std::atomic<BYTE>, 256> g_keys{};  // bit 0x80 held, bit 0x01 toggled

// Changes the held bit alone, so a lock key keeps its toggle when it is released: 0x81 becomes
// 0x01.
void setHeld(WORD vk, bool down) {
    // 0 is what a key without a code translates to, and a code above 0xFF would index past the
    // table.
    if (vk == 0 || vk > 0xFF) return;
    BYTE old = g_keys[vk].load();
    BYTE now = down ? BYTE(old | 0x80) : BYTE(old & ~0x80);
    g_keys[vk].store(now);
}

}  // namespace

WORD VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode) {
    // The pad has to come first because Qt gives its keys the same codes as the main block: Key_5
    // is VK_NUMPAD5 with the modifier and '5' without. A pad key missing from the table, such as
    // Key_Home, falls through to the rules below and becomes VK_HOME.
    if (modifiers & Qt::KeypadModifier) {
        if (WORD vk = find(std::begin(kKeypad), std::end(kKeypad), qtKey)) return vk;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<WORD>('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<WORD>('0' + (qtKey - Qt::Key_0));
    // Both ranges run without gaps, so the offset carries over: Key_F5 is 4 past Key_F1 and gives
    // VK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<WORD>(VK_F1 + (qtKey - Qt::Key_F1));
    // The character cannot tell the two backslash keys apart, so the scan code decides. With any
    // other scan code the table gives VK_OEM_5 for the backslash and VK_OEM_102 for the
    // underscore.
    if (qtKey == Qt::Key_Backslash || qtKey == Qt::Key_Underscore) {
        if (nativeScanCode == kRoKeyScanCode) return VK_OEM_102;
        if (nativeScanCode == kYenKeyScanCode) return VK_OEM_5;
    }
    return find(std::begin(kKeys), std::end(kKeys), qtKey);
}

// True when a character that the 106-key keyboard gives without Shift arrives with Shift held, as
// the colon does from Shift and semicolon on a US keyboard. A plus sign with Shift gives false,
// since it is a shifted character on the 106-key keyboard too.
bool ShiftMadeCharacter(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::ShiftModifier) || (modifiers & Qt::KeypadModifier)) return false;
    return std::find(std::begin(kUnshiftedPunctuation), std::end(kUnshiftedPunctuation), qtKey) !=
           std::end(kUnshiftedPunctuation);
}

bool IsExtendedKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Tested first because the same Qt key can mean either block: Home on the pad is not extended,
    // the separate Home key is.
    if (modifiers & Qt::KeypadModifier) return qtKey == Qt::Key_Enter || qtKey == Qt::Key_Slash;
    switch (qtKey) {
    case Qt::Key_Insert: case Qt::Key_Delete: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_AltGr: case Qt::Key_Print: case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

namespace {
// Goes up with each press noted on this thread, auto-repeats included.
thread_local unsigned t_keyDowns = 0;
}  // namespace

unsigned KeyDownCount() { return t_keyDowns; }

void NoteKey(WORD vk, bool down) {
    // Counted before the range check, so that a key without a virtual-key code still counts as a
    // press.
    if (down) ++t_keyDowns;
    if (vk == 0 || vk > 0xFF) return;
    // Must run before setHeld: the held bit still shows the state before this event, which tells a
    // first press from an auto-repeat. Caps Lock goes from 0x00 to 0x81 on the press, stays there
    // while it repeats, drops to 0x01 on release and to 0x80 on the next press.
    if (down && !(g_keys[vk].load() & 0x80)) {
        if (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL) g_keys[vk].fetch_xor(0x01);
    }
    setHeld(vk, down);
}

// Writes releases as well as presses, so a modifier whose release never arrived as a key event is
// put right by the next call.
void NoteModifiers(Qt::KeyboardModifiers modifiers) {
    setHeld(VK_SHIFT, modifiers & Qt::ShiftModifier);
    setHeld(VK_CONTROL, modifiers & Qt::ControlModifier);
    setHeld(VK_MENU, modifiers & Qt::AltModifier);
}

// Windows gives mouse buttons virtual-key codes too, so they share the key table and GetKeyState
// answers for them.
void NoteMouseButtons(Qt::MouseButtons buttons) {
    setHeld(VK_LBUTTON, buttons & Qt::LeftButton);
    setHeld(VK_RBUTTON, buttons & Qt::RightButton);
    setHeld(VK_MBUTTON, buttons & Qt::MiddleButton);
}

}  // namespace ui_internal

short GetKeyState(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 0xFF) return 0;
    BYTE state = ui_internal::g_keys[virtualKey].load();
    // The held bit becomes the sign bit of the short, so a held key reads as negative; a held and
    // toggled Caps Lock (0x81) gives 0x8001.
    return static_cast<short>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}
