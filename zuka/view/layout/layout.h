// The line layout of a document window: the table of display rows that wrapped logical lines occupy,
// the row breaking (word wrap, kinsoku, hanging characters, tabs, overstrike, continuation indent
// under line-head symbols), the full build, the update after an edit and the conversions between
// display and logical positions. Both panes of a window share one table. User-interface thread only.
//
// Storage: rows sit in blocks of about kLayoutBlockRows records. Each block keeps the display row of
// its first record and a base logical line, and its records keep their logical lines relative to that
// base, so that shifting the lines after an edit costs one addition per block. A row is found by a
// binary search over the blocks; a node steps to the next or previous row in constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "zkutil/zuka_assert.h"
#include "zuka/settings/option_bits.h"
#include "zuka/text/lex_state.h"
#include "zuka/text/text_pos.h"
#include "zuka/view/layout/display_pos.h"

class CAppOptions;
class CLineList;
class CTypeProp;
class RowBreaker;

// Kinsoku classes of a character as the row breaking uses them.
inline constexpr int kKinsokuOrdinary = 0;
inline constexpr int kKinsokuHanging = 1;     // may not start a row; its width does not count
inline constexpr int kKinsokuNotAtStart = 2;  // may not start a row
inline constexpr int kKinsokuNotAtEnd = 4;    // may not end a row

inline constexpr int kLayoutBlockRows = 1024;

// One display row. The fields after `indent` are the painter's colouring carry: the layout sets
// lexState to kLexNotComputed on every row it writes and leaves the rest alone.
struct LayoutLine {
    std::uint32_t logicalLine = 0;
    std::uint32_t startOffset = 0;  // byte offset of the row's first byte in its logical line
    std::uint32_t length = 0;       // bytes; the last row of a line includes its line end
    std::uint16_t lexState = kLexNotComputed;
    std::uint16_t indent = 0;       // column of the row's first byte
    std::uint16_t lexBasis = 0;
    std::uint8_t pendingQuote = 0;
    std::uint8_t tokenBold = 0;
    std::uint32_t tokenLength = 0;
    COLORREF tokenColour = 0;
};
static_assert(sizeof(LayoutLine) == 28);

// Where an edit changed the text, for CLayoutList::UpdateRows: the lines before `at` (new numbering)
// and its line's text before it are as they were. `appended`: the edit only added text there, at
// what was the end of the line's text (before its line end), as received text comes.
struct LayoutEdit {
    TextPos at;
    bool appended = false;
};

// The class (0, 1, 2 or 4) of the character at p, with `end` bounding a double-byte character; 0
// without options.
int GetKinsokuClass(const CAppOptions* options, const char* p, const char* end);

// Finds where the row that starts at `pos` ends. `pos` leaves at the first byte of the next row;
// `indent` enters as the row's start column and, after the first row of a line (rowStartOffset 0),
// holds the continuation rows' indent. True when the logical line ends in this row. The kinsoku
// classes are the application options' (ZukaApp().options; none when null).
bool FindRowEnd(const char*& pos, const char* end, int& indent, int rowStartOffset, const CTypeProp* type,
                int wrapColumn);

class CLayoutList {
    struct Block {
        std::uint32_t firstRow = 0;  // display row of rows[0]
        std::uint32_t baseLine = 0;  // rows[i].logicalLine is relative to it (modulo 2^32)
        std::vector<LayoutLine> rows;
    };

public:
    // A row of the table, valid until the table changes. Steps to the neighbouring rows in constant
    // time; empty (false) past either end.
    class Node {
    public:
        Node() = default;
        explicit operator bool() const { return m_list != nullptr; }
        Node Next() const;
        Node Prev() const;
        LayoutLine Entry() const;
        int Row() const;
        // The painter's fields.
        void SetLexState(std::uint16_t state) const { Record().lexState = state; }
        // Copies lexState, lexBasis, pendingQuote, tokenBold, tokenLength and tokenColour (not indent).
        void SetColourCarry(const LayoutLine& carry) const;

    private:
        friend class CLayoutList;
        Node(CLayoutList* list, std::uint32_t block, std::uint32_t index) : m_list(list), m_block(block), m_index(index) {}
        LayoutLine& Record() const { return m_list->m_blocks[m_block].rows[m_index]; }

        CLayoutList* m_list = nullptr;
        std::uint32_t m_block = 0;
        std::uint32_t m_index = 0;
    };

    CLayoutList() = default;
    CLayoutList(const CLayoutList&) = delete;
    CLayoutList& operator=(const CLayoutList&) = delete;

    int GetCount() const { return static_cast<int>(m_count); }
    // Row n; out of range: {line count, 0, 0, kLexNotComputed, 0...}.
    LayoutLine GetEntry(int row) const;
    Node GetNode(int row);

    int GetSegmentStart(int row) const;        // first row of the row's logical line
    int CountSegmentsBefore(int row) const;    // rows of the same line before it
    int CountSegmentsAfter(int row) const;     // rows of the same line after it
    // The row's logical line and CountSegmentsBefore; at or past the end: the line count and 0.
    int GetLogicalLine(int row, int* rowsBefore) const;

    // Display to logical: {row's line, row's start offset + offset}. Past the end: {line count, 0}. An
    // empty table gives the position unchanged.
    [[nodiscard]] TextPos ToLogicalPos(DisplayPos display) const;
    // The same, but an empty table too gives {line count, 0}.
    [[nodiscard]] TextPos ToLogicalPosAt(DisplayPos display) const;

    // Logical to display. The line is clamped to the table's lines and the offset to the line's
    // bytes; an offset at the end of a row that the same line continues gives the next row's start.
    // An empty table gives the position unchanged.
    [[nodiscard]] DisplayPos ToLayoutPos(TextPos logical) const;
    // The row of offset 0 of a logical line; the row count for a line past the table's last.
    int GetFirstLayoutLine(int line) const;

    void Clear();

    // Re-lays out after an edit, from the first row of firstRow's logical line (a row's break depends
    // on text that lies in the next row) through the line changedEndLine (new numbering); lineDelta
    // is the number of lines the edit added. rowsWritten - rowsReplaced is the change of the row
    // count. *cursorDisplay (when given) is set when a written row holds cursorLogical. Falls back to
    // a full build when the table is empty or does not cover the edit's first line. `appendedAt`, when
    // With `edit` the update begins at the first row of the edit's line that the change can reach, not
    // at the line's start, so that text added at the end of a long line, or taken from there, costs
    // what changes rather than the line. The rows kept keep their colouring states only after an
    // append (which no state kept rests on); *firstWritten (when given) takes the first row written.
    void UpdateRows(const CLineList& lines, const CTypeProp* type, int wrapColumn, int firstRow, int changedEndLine,
                    TextPos cursorLogical, int lineDelta, int& rowsReplaced, int& rowsWritten,
                    DisplayPos* cursorDisplay, const LayoutEdit* edit = nullptr, int* firstWritten = nullptr);

    // Bytes the table holds (records, blocks), for measurements.
    std::size_t GetMemoryBytes() const;

    // What the table must hold against the lines it was laid out from: blocks none empty, each
    // numbered on from the one before, their rows the count; and rows cover each logical line once, in
    // order, from its first byte to the last of its line end, a row taking on where the one before it
    // stopped. Rows [firstRow, endRow) are checked with a row on each side (endRow -1: to the end), so
    // that an update pays for what it wrote. The first fault found, in words; empty when there is none.
    std::string FindFault(const CLineList& lines, int firstRow = 0, int endRow = -1) const;
    // FindFault as a check that stops the run, in debug and sanitizer builds; nothing in release.
    void CheckInvariants(const CLineList& lines, int firstRow = 0, int endRow = -1) const {
        if constexpr (zk::kAssertsOn) {
            const std::string fault = FindFault(lines, firstRow, endRow);
            ZUKA_ASSERT(fault.empty(), "layout table: %s", fault.c_str());
        }
    }

    std::uint32_t m_generation = 0xFFFFFFFF;  // the document's layout generation it was built for
    const CLineList* m_pLineList = nullptr;   // set by the view

private:
    friend void BuildLayoutRows(const CLineList& lines, const CTypeProp* type, int wrapColumn, CLayoutList& layout);
// The number of parts (threads) BuildLayoutRows lays out a document of this many lines in.
int GetLayoutBuildParts(int lineCount);
    struct Place {
        std::uint32_t block;
        std::uint32_t index;
    };

    // The block and index of a row in range; remembers the block for the next look-up.
    Place Locate(std::uint32_t row) const;
    std::uint32_t LineAt(const Place& at) const {
        const Block& block = m_blocks[at.block];
        return block.baseLine + block.rows[at.index].logicalLine;
    }
    // The first row whose logical line is at least `line` (m_count when none).
    std::uint32_t LowerBoundLine(std::uint32_t line) const;
    // The first row of the line whose first row is `start` that an edit at `edit` may change.
    std::uint32_t FirstRowAnEditMayChange(const RowBreaker& breaker, std::string_view text, std::uint32_t start,
                                          const TextPos& edit) const;
    // Forgets the colouring states of rows [first, end).
    void ForgetColourStates(std::uint32_t first, std::uint32_t end);
    int LineCount() const;
    // Builds the blocks of a run of lines in order, reusing the storage of spare blocks.
    struct BlockBuilder {
        std::vector<Block> blocks;
        std::vector<Block> spare;
        std::uint32_t count = 0;
        std::uint32_t linesLeft = 0;  // lines still to come, to size a new block
        void Append(std::uint32_t line, std::uint32_t startOffset, std::uint32_t length, int indent);
    };
    // Replaces rows [first, first + count) by `rows` (absolute lines) and adds lineDelta to the lines
    // of every row after them.
    void Splice(std::uint32_t first, std::uint32_t count, const std::vector<LayoutLine>& rows, int lineDelta);
    void Renumber(std::size_t fromBlock);

    std::vector<Block> m_blocks;
    std::uint32_t m_count = 0;
    mutable std::uint32_t m_cacheBlock = 0;
};

// Lays out every logical line of `lines` into `layout` (emptied first), a large document in parts on
// several threads. The generation, the wait cursor and the views' fields are the caller's.
void BuildLayoutRows(const CLineList& lines, const CTypeProp* type, int wrapColumn, CLayoutList& layout);
// The number of parts (threads) BuildLayoutRows lays out a document of this many lines in.
int GetLayoutBuildParts(int lineCount);
