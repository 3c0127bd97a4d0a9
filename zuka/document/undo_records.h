// The concrete undo records: one class per kind of edit. Each holds what it needs to replay its edit
// both ways on the line list; text a record holds is joined by bare LF, as the line list hands it out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zuka/document/shared_text.h"
#include "zuka/document/undo.h"
#include "zuka/text/line_list.h"

// The position a record reports when it has none.
inline constexpr TextPos kNoCaret{-1, 0};

// An insertion or a deletion of [start, end) with the text that is out of the document while the
// record is in its current state. A deletion's text may be shared with its other holders (the view's
// last-deleted text): it is never changed in place.
class CUndoTextRecord : public CUndoItem {
public:
    TextPos GetStart() const { return m_start; }
    TextPos GetEnd() const { return m_end; }
    void SetEnd(const TextPos& end) { m_end = end; }
    const std::string& GetText() const { return m_text.str(); }
    void AppendText(const std::string& text)
    {
        if (!text.empty())
            m_text = m_text.str() + text;
    }

protected:
    CUndoTextRecord(std::uint16_t flags, const TextPos& start, const TextPos& end, CSharedText text)
        : CUndoItem(flags), m_start(start), m_end(end), m_text(std::move(text))
    {
    }
    // Puts m_text back at m_start and empties it; reports the caret at the end of the insertion (at its
    // start when `caretAtStart`).
    void InsertHeldText(CLineList* lines, bool caretAtStart, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd);
    // Takes [m_start, m_end) out into m_text; caret and range all at the start.
    void DeleteIntoText(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd);

    TextPos m_start;
    TextPos m_end;
    CSharedText m_text;
};

// Inserted text; empty text while the insertion is in effect.
class CUndoInsert final : public CUndoTextRecord {
public:
    CUndoInsert(std::uint16_t flags, const TextPos& start, const TextPos& end)
        : CUndoTextRecord(static_cast<std::uint16_t>(flags | kUndoMergeable), start, end, {})
    {
    }
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
};

// Deleted text: flags 0 (after undo the caret stands after the text) or kUndoCaretAtStart.
class CUndoDelete final : public CUndoTextRecord {
public:
    CUndoDelete(std::uint16_t flags, const TextPos& start, const TextPos& end, CSharedText text)
        : CUndoTextRecord(flags, start, end, std::move(text))
    {
    }
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
};

// [start, old end) replaced by a text now ending at new end. The old text is held while the
// replacement is in effect, the new text while it is undone.
class CUndoReplace final : public CUndoItem {
public:
    CUndoReplace(std::uint16_t flags, const TextPos& start, const TextPos& oldEnd, const TextPos& newEnd,
                 std::string oldText)
        : CUndoItem(static_cast<std::uint16_t>(flags | kUndoReplacement)),
          m_start(start),
          m_oldEnd(oldEnd),
          m_newEnd(newEnd),
          m_oldText(std::move(oldText))
    {
    }
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;

private:
    TextPos m_start;
    TextPos m_oldEnd;
    TextPos m_newEnd;
    std::string m_newText;
    std::string m_oldText;
};

// The whole text replaced by another, the lines out of the document held as the document had them
// (records, bytes and line ends): the old lines while the replacement is in effect, the new ones while
// it is undone. Undo and redo exchange them, so either way the text comes back byte for byte without a
// copy of it.
class CUndoReplaceAll final : public CUndoItem {
public:
    CUndoReplaceAll(std::uint16_t flags, const TextPos& oldEnd, const TextPos& newEnd, std::unique_ptr<CLineList> held)
        : CUndoItem(static_cast<std::uint16_t>(flags | kUndoReplacement)),
          m_oldEnd(oldEnd),
          m_newEnd(newEnd),
          m_held(std::move(held))
    {
    }
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;

private:
    void Exchange(CLineList* lines, const TextPos& end, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd);

    TextPos m_oldEnd;
    TextPos m_newEnd;
    std::unique_ptr<CLineList> m_held;
};

// An indentation shift of lines first..last. A left shift keeps what its recording removed from the
// lines an undo cannot infer; a right shift keeps the record it was made with (normally empty), or,
// made with the bytes it added to each line, exactly those: with the tab positions (width 255) a line
// whose blanks stood between two positions gets fewer blanks than a left step would take away again.
class CUndoShift final : public CUndoItem {
public:
    CUndoShift(bool left, int first, int last, std::uint8_t width, ShiftRecord record)
        : CUndoItem(left ? kUndoShiftLeft : 0),
          m_first(first),
          m_last(last),
          m_width(width),
          m_record(std::move(record))
    {
    }
    // A right shift of lines first..last that added added[i] bytes (a tab for width 0, else blanks)
    // to line first + i.
    CUndoShift(int first, int last, std::uint8_t width, std::vector<std::uint32_t> added)
        : CUndoItem(0), m_first(first), m_last(last), m_width(width), m_added(std::move(added)), m_exact(true)
    {
    }
    // The bytes a right shift added, line by line from `first`: the difference of the line lengths
    // before (lengthsBefore[i] for line first + i) and now.
    static std::vector<std::uint32_t> AddedBytes(const CLineList& lines, int first,
                                                 const std::vector<std::uint32_t>& lengthsBefore);
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;

private:
    void ShiftLeftPlain(CLineList* lines) const;
    void Report(TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) const;
    // The exact right shift's bytes taken away again (undo) or put back (redo).
    void ApplyAdded(CLineList* lines, bool add) const;

    int m_first;
    int m_last;
    std::uint8_t m_width;
    ShiftRecord m_record;
    std::vector<std::uint32_t> m_added;
    bool m_exact = false;
};

// Lines first..last reversed; its own inverse.
class CUndoReverse final : public CUndoItem {
public:
    CUndoReverse(int first, int last) : CUndoItem(0), m_first(first), m_last(last) {}
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;

private:
    int m_first;
    int m_last;
};

// Lines first..last sorted: table[i] is the old line number of new line first + i.
class CUndoSort final : public CUndoItem {
public:
    CUndoSort(int first, int last, std::vector<std::uint32_t> table)
        : CUndoItem(0), m_first(first), m_last(last), m_table(std::move(table))
    {
    }
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;

private:
    int m_first;
    int m_last;
    std::vector<std::uint32_t> m_table;
};

// Blocks of lines first..last sorted: the table holds the blocks in their new order.
class CUndoBlockSort final : public CUndoItem {
public:
    CUndoBlockSort(int first, int last, std::vector<LineBlock> blocks)
        : CUndoItem(0), m_first(first), m_last(last), m_blocks(std::move(blocks))
    {
    }
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;

private:
    int m_first;
    int m_last;
    std::vector<LineBlock> m_blocks;
};

// What converts the whole document's text from one code form to another; the document implements it.
class CCharCodeConversion {
public:
    // Converts every line in place; codes 18-21, each even code's reverse is the code XOR 1.
    virtual void ConvertCharCode(std::uint32_t code) = 0;
    // The lines a conversion changed were given back their old bytes: the views follow.
    virtual void OnConvertedLinesRestored() {}

protected:
    ~CCharCodeConversion() = default;
};

// A whole-document code conversion; it updates the views itself. `target` is not owned.
// Converting back loses what the forward conversion could not carry (pairs outside the code's range,
// bytes not of the source code, JIS's one-byte katakana), so a record that kept the old bytes of the
// lines it changed (KeepOldLine) puts those back on undo; one without them converts back.
class CUndoConvert final : public CUndoItem {
public:
    CUndoConvert(std::uint16_t code, CCharCodeConversion* target)
        : CUndoItem(kUndoSelfUpdating), m_code(code), m_target(target)
    {
    }
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    // The bytes (line end included) line `line` held before the conversion changed it.
    void KeepOldLine(int line, std::string bytes) { m_oldLines.emplace_back(line, std::move(bytes)); }
    // The conversion ran; the old lines are complete (also when no line changed).
    void SetOldLinesKept() { m_keepsOldLines = true; }

private:
    std::uint16_t m_code;
    CCharCodeConversion* m_target;
    bool m_keepsOldLines = false;
    std::vector<std::pair<int, std::string>> m_oldLines;
};

// A vi mark unset by a deletion: replaying toggles the mark between unset and its position.
class CUndoMark final : public CUndoItem {
public:
    CUndoMark(const TextPos& position, int markIndex)
        : CUndoItem(kUndoMarkRecord), m_position(position), m_index(markIndex)
    {
    }
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;

private:
    void Toggle(CLineList* lines, TextPos* caret) const;

    TextPos m_position;
    int m_index;
};
