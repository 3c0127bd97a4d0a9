// The text of one document: an ordered list of Shift-JIS lines, each holding its own line end, with
// the 27 vi marks, the lexical state at each line start and per-line mark bits.
//
// Storage: the lines' bytes live in large append-only blocks, each line preceded by its length and
// followed by a zero byte; a line record is 8 bytes (see CLineRecord) and the records sit in
// one gap array, so a line number is an index and a line inserted or removed next to the last edit
// moves no other records. Changing a line writes its new bytes at the end of the blocks; the old bytes
// become garbage, which an edit compacts away once there is much of it.
//
// Views and records handed out stay valid until the next change of the list (an edit, an append, a
// reset). The list takes no lock itself: a delayed reader appends under GetLock(), and while it runs
// every reader on the user-interface thread takes the same lock.
//
// Invariants: the list holds at least one line (except between RemoveAll and the reader's last
// AppendLine); the last line holds no line end; every other line ends with exactly one line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zkutil/zuka_assert.h"
#include "zuka/text/gap_array.h"
#include "zuka/text/large_alloc.h"
#include "zuka/text/lex_state.h"
#include "zuka/text/text_pos.h"

class CLineListOwner;
class CMarkUndoRecorder;
class CTextTypeRules;

// Mark bits of a line record.
inline constexpr std::uint16_t kMarkBitSearchMatch = 0x01;   // matched the last marking search
inline constexpr std::uint16_t kMarkBitPartnerBefore = 0x02; // comparison: partner has lines missing here
inline constexpr std::uint16_t kMarkBitOnlyHere = 0x08;      // comparison: only in this document
inline constexpr std::uint16_t kMarkBitChanged = 0x10;       // comparison: changed
inline constexpr std::uint16_t kMarkBitCommon = 0x40;        // comparison: common line

// The view of a line out of range: an empty text whose data() pointer no line ever has, so callers may
// compare the pointer.
inline constexpr char g_emptyLineBytes[1] = {};
inline constexpr std::string_view g_emptyLine{g_emptyLineBytes, 0};

// The mark bits of the line last fetched with CLineList::GetLineText on this thread (painting and
// printing read them right after the fetch).
extern thread_local std::uint16_t g_lastLineMarks;

// Just past the last byte of `text` that is neither CR nor LF (text.data() when there is none).
const char* EndWithoutNewline(std::string_view text);

// A line record is 8 bytes: the address of the line's bytes in the blocks (48 bits, all a user-space
// address takes), its line-end length, its state and its mark bits. The length is not in the record:
// it is written in front of the bytes in the block, 7 bits a byte from the lowest group backwards, each
// byte but the first one written carrying 0x80 (one byte for a line below 128 bytes), so that a large
// file's records take half of what a record with its own length field would.
//
// Of the state the record keeps the bits that carry from one line start to the next
// (kLexLineStartBits) and kLexNotComputed, the only ones the state scan stores; of the mark bits the
// low 8 and the highest (the one that comparing leaves alone), where all of them lie.
class CLineRecord {
public:
    // The line's bytes with its line end; data()[size()] is a readable zero.
    std::string_view Text() const { return {Data(), Length()}; }
    std::string_view TextWithoutNewline() const { return {Data(), Length() - static_cast<std::size_t>(NewlineLength())}; }
    // Where the bytes lie, without reading anything there.
    const char* Data() const
    {
        return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(m_bits & kAddressMask));
    }
    std::size_t Length() const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(Data()) - 1;
        std::size_t length = *p & 0x7F;
        for (unsigned shift = 7; *p & 0x80; shift += 7) {
            --p;
            length |= static_cast<std::size_t>(*p & 0x7F) << shift;
        }
        return length;
    }
    // 0-3: how many of the last bytes are the line end.
    int NewlineLength() const { return static_cast<int>((m_bits >> kNewlineShift) & 3); }

    std::uint16_t GetState() const
    {
        const unsigned s = static_cast<unsigned>(m_bits >> kStateShift) & 0x1F;
        return static_cast<std::uint16_t>((s & 1) << 3 | (s & 0x1E) << 11);
    }
    void SetState(std::uint16_t state)
    {
        const unsigned s = (state >> 3 & 1) | (state >> 11 & 0x1E);
        m_bits = (m_bits & ~(std::uint64_t{0x1F} << kStateShift)) | std::uint64_t{s} << kStateShift;
    }
    // Mark bits 0-7 lie at bits 55-62 of the record, mark bit 15 at bit 63.
    std::uint16_t GetMarkBits() const
    {
        return static_cast<std::uint16_t>(((m_bits >> kMarkShift) & 0xFF) | (m_bits >> 63) << 15);
    }
    void SetMarkBits(std::uint16_t bits)
    {
        m_bits = (m_bits & ~(std::uint64_t{0x1FF} << kMarkShift)) | std::uint64_t{bits & 0xFFu} << kMarkShift |
                 static_cast<std::uint64_t>(bits >> 15) << 63;
    }

    // Bytes in front of a text of this length that hold the length.
    static std::size_t PrefixBytes(std::size_t length)
    {
        std::size_t n = 1;
        while (length >= 0x80) {
            length >>= 7;
            ++n;
        }
        return n;
    }

private:
    friend class CLineList;
    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << 48) - 1;
    static constexpr int kNewlineShift = 48;
    static constexpr int kStateShift = 50;
    static constexpr int kMarkShift = 55;
    // The text and its line end: what moves when lines are reordered.
    static constexpr std::uint64_t kTextMask = kAddressMask | std::uint64_t{3} << kNewlineShift;

    std::uint64_t TextBits() const { return m_bits & kTextMask; }
    void SetTextBits(std::uint64_t bits) { m_bits = (m_bits & ~kTextMask) | (bits & kTextMask); }
    static std::uint64_t TextBitsOf(const char* data, int newlineLength)
    {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data)) |
               static_cast<std::uint64_t>(newlineLength) << kNewlineShift;
    }
    void SetText(const char* data, int newlineLength) { SetTextBits(TextBitsOf(data, newlineLength)); }
    // A new line's record: state not computed, no mark bits.
    static CLineRecord Fresh(const char* data, int newlineLength)
    {
        CLineRecord record;
        record.m_bits = TextBitsOf(data, newlineLength) | std::uint64_t{0x10} << kStateShift;
        return record;
    }

    std::uint64_t m_bits;
};
static_assert(sizeof(CLineRecord) == 8 && sizeof(void*) == 8);

// What a recording left shift removed from each line that an undo cannot infer: the lines in ascending
// order with their amounts (1-127 blanks, kShiftAmountTab for a tab, 0 for nothing).
struct ShiftRecord {
    std::vector<std::uint32_t> lines;
    std::vector<std::uint8_t> amounts;
};
inline constexpr std::uint8_t kShiftAmountTab = 128;
inline constexpr std::uint8_t kShiftWidthTab = 0;         // step width: one tab
inline constexpr std::uint8_t kShiftWidthTabPositions = 255;  // step width: blanks to the tab positions

// One block of lines for PermuteBlocks: its first line and its number of lines.
struct LineBlock {
    std::uint32_t start;
    std::uint32_t count;
};

// Counts of the text blocks, for tests and benchmarks.
struct TextStorageStats {
    std::size_t liveBytes = 0;     // bytes of the lines, zero bytes included (not their length prefixes)
    std::size_t garbageBytes = 0;  // bytes of replaced lines not yet reclaimed
    std::size_t blockCount = 0;
    std::size_t blockBytes = 0;    // allocated for blocks, used or not
};

class CLineList {
public:
    static constexpr int kMarkCount = 27;  // 0 the previous context, 1-26 the marks a-z
    // A line is at most this long.
    static constexpr std::size_t kMaxLineBytes = (std::size_t{1} << 30) - 1;
    // Room in the blocks for `lines` lines of `bytes` bytes in all: each line's length prefix (one byte,
    // one more for each 7 bits past the first 7, so at most one per 64 bytes beyond the first) and zero byte.
    static std::size_t TextRoom(std::size_t bytes, std::size_t lines) { return bytes + bytes / 64 + 2 * lines + 8; }

    CLineList();
    ~CLineList();
    CLineList(const CLineList&) = delete;
    CLineList& operator=(const CLineList&) = delete;

    // ---- Collaborators (not owned; null for none) ----
    void SetOwner(CLineListOwner* owner) { m_owner = owner; }
    void SetUndoRecorder(CMarkUndoRecorder* recorder) { m_undo = recorder; }
    CLineListOwner* GetOwner() const { return m_owner; }

    // The lock of the delayed reader; see the header comment. Recursive: the user-interface thread
    // holds it for whole messages and idle passes while a reader runs, and the code inside takes it
    // again for its own part (painting, the scans of search and grep).
    using Lock = std::recursive_mutex;
    Lock& GetLock() { return m_lock; }

    // ---- Building ----
    // Empties the list and frees its text; then one empty line, all marks unset (offsets kept).
    void Reset();
    // Removes every line, leaving none: for a reader that appends all lines, the last one included.
    // Marks are left alone.
    void RemoveAll();
    // Makes room for this many lines in all, or this many further bytes of text, ahead of appending.
    void ReserveLines(std::size_t lineCount);
    void ReserveText(std::size_t bytes);
    // Appends a line (its line-end length counted from its trailing CR and LF bytes, at most 3); the
    // record or null when the text is longer than kMaxLineBytes. Does not touch the generation.
    CLineRecord* AppendLine(std::string_view text);
    // The readers' path: inserts a line before the last one (the empty line after what was read so
    // far); appends when the list is empty. Does not touch the generation.
    CLineRecord* InsertLineBeforeLast(std::string_view text);
    // Removes the last line when there are at least two (the reader's empty line when the file ends
    // without a line end).
    void RemoveLastLine();
    // Takes every line of `source` (which is Reset afterwards) in place of this list's lines; marks,
    // owner and recorder of this list stay. Bumps the generation.
    void TakeLinesFrom(CLineList& source);

    // ---- Reading ----
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    // Just past the text's last byte: the end of the last line, its line end included.
    TextPos TextEnd() const
    {
        const int last = GetLineCount() - 1;
        return last < 0 ? TextPos{0, 0} : TextPos{last, static_cast<int>(m_lines[static_cast<std::size_t>(last)].Length())};
    }
    // The record of a line, null when the number is out of range.
    CLineRecord* GetLineNode(int line);
    const CLineRecord* GetLineNode(int line) const;
    // The line records in line order, for a reader walking every line (no range check and no mark
    // copy per line); valid until the next change of the list.
    using RecordIterator = GapArray<CLineRecord>::const_iterator;
    RecordIterator RecordsBegin() const { return m_lines.begin(); }
    RecordIterator RecordsEnd() const { return m_lines.end(); }
    // The line's text with its line end; g_emptyLine when out of range. Copies the line's mark bits to
    // g_lastLineMarks (not for numbers out of range).
    std::string_view GetLineText(int line) const;
    // Lines are found by index, so there is no position cache to forget; kept for the callers that
    // reset it after reading.
    void ResetCache() {}
    // Copies [start, end) into *out: lines joined by one LF each, or by their stored line ends when
    // `keepLineEnds`. An end past the last line means the end of the text. Returns the number of line
    // breaks copied.
    int GetText(TextPos start, TextPos end, std::string* out, bool keepLineEnds) const;

    // ---- Editing (each bumps the generation when it changes anything) ----
    // Inserts at *pos, which moves to the end of the inserted text. Every line break of the text (CR CR
    // LF, CR LF, lone CR, lone LF) becomes the document's line end. A position past the text is taken
    // as its end. False, and nothing changed, when a line would grow past kMaxLineBytes.
    bool InsertText(TextPos* pos, std::string_view text);
    // Deletes [start, end) and hands back what was removed (lines joined by bare LF) when `removed` is
    // not null. An end after a line's line end means the start of the next line. False, and nothing
    // changed, when the joined line would pass kMaxLineBytes.
    bool DeleteText(TextPos start, TextPos end, std::string* removed);
    // Deletes [start, end) into *removed (may be null), then inserts `text` at start; *newEnd is start for
    // an empty text, else the end of the insertion. False, and nothing changed, on the length limit.
    bool ReplaceText(TextPos start, TextPos end, TextPos* newEnd, std::string_view text, std::string* removed);
    // Replaces a whole line's text (line end included; its line-end length is counted again), keeping
    // its state and mark bits: for conversions of the whole document. False for a line out of range or
    // a text past the limit.
    bool SetLineText(int line, std::string_view text);
    // Inserts the lines of `source` at *pos, which moves to the end of the insertion: the result of
    // InsertText of their joined text followed by SetLineText of each line between the first and the
    // last with its own text (the first line's break becomes the document's line end, the lines
    // between keep theirs). The lines between are taken over with their bytes, not copied; `source`
    // is Reset. False, and nothing changed (source included), when a line would pass kMaxLineBytes or
    // the lines do not split as their joined text would (a break inside a line, a lone CR before a
    // line starting with a break); the caller then inserts the joined text.
    bool InsertLines(TextPos* pos, CLineList& source);
    // Whether the lines split as their joined text would (see InsertLines): no break inside a line, one
    // whole break at the end of each but the last, which has none, and no lone CR before a line that
    // starts with a break.
    bool SplitsAsJoined() const;
    // Whether ExchangeAllLines with `source` leaves what a replacement of the whole text by the joined
    // text of `source` would (InsertLines' rule): its lines split as joined, and the first one's break
    // is this list's line end.
    bool CanTakeAllLinesOf(const CLineList& source) const;
    // Exchanges every line of this list with every line of `other`, records and bytes as they are, line
    // ends included: the whole text replaced without a copy, and given back exactly by exchanging
    // again. This list is left as a replacement of its whole text leaves it: the lexical states are
    // computed again, the last line keeps the mark bits of the last line it replaces, and the marks
    // follow the deletion of the old text and the insertion of the new one. A list left empty by
    // RemoveAll counts as one empty line. Owners, recorders and the marks of `other` stay where they are.
    void ExchangeAllLines(CLineList& other);

    // Keeps the marks in step with an insertion (mode 0) or a deletion (mode 1) of [start, end).
    void AdjustMarks(const TextPos& start, const TextPos& end, int mode);

    // ---- Shifting and reordering ----
    // Removes one indentation step from each line first..last: a leading tab, else leading blanks up to
    // the type's tab stop, or back to the previous tab position when the tab stop is 255. With a record,
    // lines whose removal an undo cannot infer are recorded (see ShiftRecord). *changed (when given)
    // tells whether anything was removed. Returns minus the bytes removed from the last line.
    int ShiftLeft(int first, int last, std::uint8_t stepWidth, ShiftRecord* record, bool* changed);
    // Adds one step to each line first..last: a tab for width 0, that many blanks for 1-254, blanks up
    // to the next tab position for 255; lines that hold only a line end are left alone. Lines in
    // `record` get their recorded amount instead. Returns the bytes added per line (for width 255 the
    // blanks added to the last changed line), 0 when nothing changed.
    int ShiftRight(int first, int last, std::uint8_t width, const ShiftRecord* record);
    // Reorders the texts of lines first..last: forward, new line first+i gets the old text of table[i];
    // inverse, old line first+i goes to table[i]. A line's line end moves with its text; states and
    // mark bits stay at their places. False, and nothing changed, unless `table` is a permutation of
    // first..last.
    bool PermuteLines(int first, int last, std::span<const std::uint32_t> table, bool inverse);
    // Forward: the lines first..last become the blocks in table order; inverse undoes that. False unless
    // the blocks cover first..last exactly once.
    bool PermuteBlocks(int first, int last, std::span<const LineBlock> blocks, bool inverse);
    void ReverseLines(int first, int last);

    // ---- Lexical states ----
    // Recomputes the state at each line start from `fromLine` on and stops at the first line whose
    // stored state already agrees. Returns the last line whose start state was examined.
    int UpdateLineStates(int fromLine);
    int UpdateAllLineStates() { return UpdateLineStates(0); }

    // ---- Marks ----
    TextPos GetMark(int index) const { return m_marks[index]; }
    void SetMark(int index, const TextPos& pos) { m_marks[index] = pos; }
    // The first of the marks a-z, in index order, on `line` at or after *offset; sets its index and offset.
    bool FindMarkOnLine(int line, int* markIndex, int* offset) const;
    void AndMarkBits(std::uint16_t mask);

    TextStorageStats GetStorageStats() const;

    // ---- Invariant checks (line_list_check.cpp) ----
    // Checks the whole list, in debug and sanitizer builds (nothing where NDEBUG is set): it holds a
    // line; every record lies in a block with its length prefix and zero byte; the blocks' counts add
    // up; a line's line end, where it has one, is one whole line end; the marks a-z lie on lines of the
    // text. A failure prints what broke and aborts. Run after every edit of a short list and after
    // every undo and redo.
    void CheckInvariants() const;
    // Checks the rule of the header comment, that every line but the last ends with a line end and the
    // last one has none: the document's reads and edits keep it, while SetLineText and the reorders
    // leave it to their callers, so it is checked where a document's text is whole again (after an
    // undo or redo). Nothing where NDEBUG is set.
    void CheckLineEnds() const;

private:
    // A block's bytes: large blocks lie on whole 2 MiB pages (see AllocateLarge).
    using BlockBytes = std::unique_ptr<char[], LargeFree>;
    // A block of at least `size` bytes; `size` becomes what it holds.
    static BlockBytes NewBlockBytes(std::size_t& size);
    struct Block {
        BlockBytes bytes;
        std::size_t size = 0;
        std::size_t used = 0;
        std::size_t populated = 0;  // the pages below this offset are taken (PopulateLarge)
    };

    std::uint8_t NewlineCode() const;
    const CTextTypeRules* Rules() const;
    void Changed();
    CLineRecord MakeRecord(std::string_view text, int newlineLength);
    // Room for a line of this length with its prefix and zero byte; the prefix is written, the text
    // goes at the pointer returned.
    char* Allocate(std::size_t length);
    // Writes prefix + middle + suffix as the record's new text and lets its old bytes go.
    void StoreText(CLineRecord& record, std::string_view prefix, std::string_view middle, std::string_view suffix,
                   int newlineLength);
    void Release(const CLineRecord& record);
    // Text added at the end of the record's text (before its line end) where its bytes lie, when they
    // end what the last block holds and the block has room: a line that grows at its end, as received
    // text makes it, is not copied for each addition. False when that cannot be.
    bool AppendInPlace(CLineRecord& record, std::string_view text);
    // Bytes from..to of the record's text taken out where its bytes lie, when they end what the last
    // block holds: a deletion near the end of a line that grows there costs what follows it, not the
    // line. False when that cannot be.
    bool DeleteInPlace(CLineRecord& record, std::size_t from, std::size_t to);
    // The record's text, writable, when its bytes and zero end the used part of the last block; null
    // otherwise (and for an empty text).
    char* EndsLastBlock(const CLineRecord& record);
    // Room after the next allocation for a line of this length to grow by half, for a long line that
    // grows at its end and so moves.
    void MakeRoomToGrow(std::size_t length);
    // The lines, their blocks and the counts of their bytes traded with another list's, all together.
    void SwapLines(CLineList& other);
    void CompactIfWasteful();
    // Clamps a range to the text and applies the rule for an end after a line end; false when empty.
    bool NormalizeRange(TextPos& start, TextPos& end) const;
    // The nearest place where text may be inserted: inside a line's text, before its line end.
    TextPos ClampToText(TextPos pos) const;
    std::size_t ContentLength(int line) const;
    // After an edit of lines first..last: the whole list while it is short, else those lines and their
    // neighbours, the last line, the blocks' totals and the marks, so that an edit of a large document
    // costs what it touched. Nothing where NDEBUG is set.
    void CheckAfterEdit(int first, int last) const
    {
        if constexpr (zk::kAssertsOn)
            CheckEditedLines(first, last);
    }
    void CheckEditedLines(int first, int last) const;
    struct BlockSpan;
    // The blocks' used parts in address order, for finding the block that holds a record's bytes.
    std::vector<BlockSpan> SortedBlockSpans() const;
    void CheckRecord(int line, const std::vector<BlockSpan>& blocks) const;
    void CheckTotals() const;
    void CheckMarks() const;

    GapArray<CLineRecord> m_lines;
    std::vector<Block> m_blocks;
    std::size_t m_liveBytes = 0;     // stored bytes of the lines, prefixes and zero bytes included
    std::size_t m_garbageBytes = 0;
    std::size_t m_prefixBytes = 0;   // the length prefixes within m_liveBytes
    Lock m_lock;
    TextPos m_marks[kMarkCount];
    CLineListOwner* m_owner = nullptr;
    CMarkUndoRecorder* m_undo = nullptr;
};
