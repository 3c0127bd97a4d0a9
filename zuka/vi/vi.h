// The free functions of the vi emulation that the interpreter and the editing commands share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "zuka/shell/vi_state.h"  // ViBeep, ViStatusText

// ---- The key classes (key_tables.cpp) ----
// Bits of the command class table.
inline constexpr BYTE kViClassEdits = 0x1;    // edits the text
inline constexpr BYTE kViClassChange = 0x2;   // starts a change that "." repeats
inline constexpr BYTE kViClassMotion = 0x4;   // a motion, allowed after an operator
// The class bits of a key; 0 for keys outside 0-127.
BYTE ViKeyClass(unsigned key);
// The motion of `key`, started at byte offset `startOffset`, is character-wise.
bool IsCharwiseMotion(BYTE key, int startOffset);

// ---- Text helpers (motions.cpp, operators.cpp) ----
// Space, tab or the full-width space.
bool ViIsBlankAt(const char* at);
// The text at `at` starts with the target, or with one of the two-byte equivalents (a list of two-byte
// characters, or null).
bool ViMatchCharAt(const char* at, const char* target, std::uint32_t targetLength, const char* equivalents);
// s repeated n times; no change for n < 2.
void RepeatString(std::string* s, std::uint32_t n);

// The largest count a command takes; a larger one is refused with kViBadCount.
inline constexpr std::int64_t kViMaxCount = 0x7fffffff;
// 繰り返し回数が不正です。
inline constexpr const char* kViBadCount =
    "\x8c\x4a\x82\xe8\x95\xd4\x82\xb5\x89\xf1\x90\x94\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";
// The cap of a repeated insert, in bytes.
inline constexpr std::int64_t kViInsertCap = 0x10000;
