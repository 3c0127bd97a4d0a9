// Line heads and the input assists around them: the demoted or promoted heading, the test that two
// headings number one series, the key word that ends at the cursor, and the reserved-word choices the
// completion falls back on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "zuka/text/text_pos.h"
#include "zuka/view/layout/head_symbol.h"

class CTypeProp;
class CZukaView;

// A logical line of the view's document without its line end; empty past the last line.
std::string_view LogicalLineText(const CZukaView& view, int line);
// The cursor in logical coordinates.
TextPos LogicalCursorPos(const CZukaView& view);

// Appends n spaces; nothing for n of 0 or less.
void AppendBlanks(std::string& text, int n);

// The numbered heading of info (parsed from `line`, its symbol after the indentation) one level
// lower (1.3 becomes 1.2.1, 3. becomes 2.1) or, with higher, one level higher (1.2.1 becomes 1.3;
// a heading of one level gives the empty string: its number goes). Separators, prefix, suffix and
// width are kept; the spaces after the heading are not part of the result. False, with out empty,
// when info holds no numbered heading or its parent does not read as one.
bool MakeHeadingLevelText(std::string& out, const char* line, const HeadSymbolInfo& info, const CTypeProp* type,
                          bool higher);

// Both are numbered headings of one series: the same indentation, the same bytes from the line start
// up to the last number component and the same suffix.
bool IsSameHeadingSeries(const HeadSymbolInfo& a, const HeadSymbolInfo& b);

// The first item of the comma list that is not empty and ends at `cursor` in the line, starting on a
// character boundary; its length goes to `length`. -1 when none does.
int FindKeywordBeforeCursor(const std::string& list, const char* line, int cursor, int& length);

// Stand-ins for the reserved-word choices that the key words and the completion fall back on, for
// tests that answer in place of the picker: `pick` gives a reserved word of the view's type that begins
// with the prefix (false when there is none), `insert` completes the word at the cursor. Empty: the
// view's own PickReservedWord and OnInsertReservedWord.
struct ReservedWordFallback {
    std::function<bool(CZukaView& view, std::string& word, const std::string& prefix)> pick;
    std::function<void(CZukaView& view)> insert;
};
ReservedWordFallback& ReservedWordChoices();
