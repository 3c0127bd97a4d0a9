// Printing of the editor view: the header and footer templates, the clock they read, and the pieces
// of ruled lines that printing draws as strokes.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class CZukaDoc;
struct CPrintInfo;

// prtOption bits.
inline constexpr std::uint32_t kPrintPortrait = 0x1;
inline constexpr std::uint32_t kPrintTwoColumns = 0x2;
inline constexpr std::uint32_t kPrintRewrap = 0x4;
inline constexpr std::uint32_t kPrintLineNumbers = 0x8;
inline constexpr std::uint32_t kPrintWesternFont = 0x10;
inline constexpr std::uint32_t kPrintFormFeeds = 0x20;
inline constexpr std::uint32_t kPrintSeparator = 0x80;
inline constexpr std::uint32_t kPrintRuledLines = 0x100;
inline constexpr std::uint32_t kPrintLogicalNumbers = 0x200;

// One straight piece of a ruled line on a page column, in cells of the text grid.
struct RuleSegment {
    static constexpr std::uint8_t kVertical = 0x1;
    static constexpr std::uint8_t kThick = 0x2;
    static constexpr std::uint8_t kFromCentre = 0x4;  // starts at the centre of its first cell
    static constexpr std::uint8_t kToCentre = 0x8;    // ends at the centre of its last cell
    std::uint8_t flags = 0;
    int startColumn = 0, startRow = 0, endColumn = 0, endRow = 0;
};

// A header or footer template expanded into its left, centre and right texts ('&' codes).
void ExpandPrintTemplate(CZukaDoc* doc, CPrintInfo* pInfo, const std::string& tmpl, std::string& left,
                         std::string& centre, std::string& right);

// The clock the date and time codes read; tests set their own (null: the system's).
void SetPrintClock(std::function<std::time_t()> clock);
