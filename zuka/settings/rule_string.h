// The user string of string-mode ruled lines: a sequence of two-byte cells, each one double-byte
// character or two single-byte ones, so that every step of the pen writes whole characters.
#pragma once

#include <string>

// Turns a string into two-byte cells: a double-byte character that would start at an odd offset gets
// a half-width blank before it, an odd length a half-width blank at the end. A lead byte without its
// trail byte is dropped, so half a character never reaches the text.
void NormalizeRuleString(std::string& s);
