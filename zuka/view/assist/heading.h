// Heading numbers written in their styles, and the next or previous heading of a line: what the auto
// indent continues and the line-head commands and the outline renumbering write.
#pragma once

#include <string>

#include "zuka/view/layout/head_symbol.h"

class CTypeProp;

// The number n in the style (kHeadNumberDecimal .. kHeadNumberLetter) into out; width zero-pads a
// decimal number. A negative n counts as 0; a style outside 1 .. 8 gives the empty string. Records
// style and n as the last formatted number, which the parser reads.
void FormatHeadNumber(std::string& out, int style, int n, int width);

// When the text at `text` starts with a numbered heading whose text start does not pass `end`: the
// heading with its last number changed by delta (not below 0), its trailing separator, its suffix and
// the spaces that followed it; length is the bytes the heading and its spaces take in the text. A lone
// letter or small Roman numeral without prefix and suffix is no heading here (it is too often a
// word). The text is read no further than `limit` (end when null).
bool NextHeadingText(std::string& out, const char* text, const char* end, int& length, int delta,
                     const CTypeProp* type, const char* limit = nullptr);
