// vi's put ("p", "P"), join ("J") and case toggle ("~") on the view: registers repeated by their count,
// whole lines joined from the bottom pair up with the insSpace rule, full-width Latin letters through
// zkutil's trail-byte tables.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/file_reader.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/sjis.h"
#include "zuka/view/view.h"
#include "zuka/vi/vi_internal.h"

namespace {

// A put this small is built without asking the system, which costs more than the put itself.
constexpr std::uint64_t kPutSizeNeverRefused = 1 << 20;

// Whether count copies of a register of `length` bytes may be built: the limit set for reading files
// (tests set it) or else the memory the system reports; with neither known the put goes ahead.
bool PutFitsInMemory(UINT count, std::size_t length) {
    const std::uint64_t need = static_cast<std::uint64_t>(count) * length;
    if (!ZukaApp().memoryLimit && need <= kPutSizeNeverRefused) return true;
    const std::uint64_t limit = ZukaApp().memoryLimit ? ZukaApp().memoryLimit : AvailableMemory();
    return limit == 0 || need <= limit;
}

std::string Repeated(const std::string& text, UINT count) {
    std::string out;
    out.reserve(text.size() * count);
    for (UINT i = 0; i < count; ++i) out += text;
    return out;
}

bool EndsWithLineBreak(const std::string& text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Clears vi command mode for the lifetime of the object: edits made meanwhile are not yanks of the
// replaced text (the view's replacement yanks it in command mode).
class CommandModeOff {
public:
    CommandModeOff() : m_was(ZukaAppCore().m_state & kViStateCommandMode) { ZukaAppCore().m_state &= ~kViStateCommandMode; }
    ~CommandModeOff() { ZukaAppCore().m_state |= m_was; }

private:
    DWORD m_was;
};

int LengthNoEol(std::string_view text) { return LengthWithoutNewline(text.data(), static_cast<int>(text.size())); }

// The size of the last character of text[0, length).
int LastCharSize(std::string_view text, int length) {
    int at = 0, size = 0;
    while (at < length) {
        size = std::min<int>(g_sjisCharSize[static_cast<unsigned char>(text[static_cast<std::size_t>(at)])],
                             length - at);
        at += size;
    }
    return size;
}

// The blank the join of two non-empty lines takes, by insSpace: 0 always, 1 unless both sides are
// double-byte, 2 only when both are single-byte, 3 never.
bool JoinTakesBlank(int insSpace, bool upperDouble, bool lowerDouble) {
    switch (insSpace) {
    case 0: return true;
    case 1: return !(upperDouble && lowerDouble);
    case 2: return !upperDouble && !lowerDouble;
    default: return false;
    }
}

bool PutRegister(CZukaView& view, UINT count, bool after) {
    const std::string* reg = ZukaAppCore().m_vi.m_curRegister ? ZukaAppCore().m_vi.m_curRegister : &ZukaAppCore().m_settings.yankText[0];
    const BYTE* kind = ZukaAppCore().m_vi.m_curRegister ? ZukaAppCore().m_vi.m_curRegisterKind : &ZukaAppCore().m_settings.yankLineWise[0];
    CZukaDoc* doc = view.GetDocument();
    if (!doc || reg->empty()) return true;
    if (count == 0) count = 1;
    std::string unit = *reg;
    const bool lineWise = kind && *kind;
    // A line-wise register always ends its last line (one restored from elsewhere may not).
    if (lineWise && !EndsWithLineBreak(unit)) unit += '\n';
    if (!PutFitsInMemory(count, unit.size())) return false;
    const std::string text = Repeated(unit, count);
    const int length = static_cast<int>(text.size());
    view.ClearSelection();

    if (!lineWise) {
        if (after && view.m_cursor.offset < view.GetDisplayLineLengthNoEol(view.m_cursor.line)) view.MoveRight(1, 1);
        const DisplayPos start = view.m_cursor;
        {
            CommandModeOff off;
            view.InsertKeepingRules(text.data(), length, 1, 0);
        }
        if (text.find_first_of("\r\n") == std::string::npos) {
            // Onto the last character put.
            view.MoveLeft(1, true, false);
        } else {
            // A put over several lines leaves the cursor at its start, as vi does; a start that is now
            // the end of a line (the text began with a line break) is no place in command mode.
            view.m_cursor = start;
            const int noEol = view.GetDisplayLineLengthNoEol(start.line);
            if (noEol > 0 && view.m_cursor.offset >= noEol) view.MoveLeft(1, true, false);
        }
        view.m_cursorColumn = view.OffsetToColumn(view.m_cursor.line, view.m_cursor.offset);
        view.UpdateDesiredColumn();
        view.UpdateCaret(false);
        view.EnsureCursorVisible(false);
        return true;
    }

    // Line-wise: whole logical lines, so that a put never splits a wrapped line in layout mode.
    CLineList& lines = doc->m_lines;
    TextPos logical = view.DisplayToLogical(view.m_cursor);
    int target = after ? logical.line + 1 : logical.line;
    std::string inserted = text;
    TextPos at{target, 0};
    const int last = lines.GetLineCount() - 1;
    if (target > last) {
        // Below the last line: it gets a line end first when it holds text.
        target = last;
        const int lastLength = LengthNoEol(lines.GetLineText(last));
        at = TextPos{last, lastLength};
        if (lastLength > 0) {
            inserted.insert(0, "\n");
            target = last + 1;
        }
    }
    view.m_cursor = view.LogicalToDisplay(at);
    {
        CommandModeOff off;
        view.InsertAtCursor(inserted.data(), static_cast<int>(inserted.size()), 1, 1);
    }
    view.m_cursor = view.LogicalToDisplay(TextPos{target, 0});
    view.m_cursorColumn = 0;
    view.UpdateDesiredColumn();
    view.UpdateCaret(false);
    view.EnsureCursorVisible(false);
    return true;
}

}  // namespace

// ---- Put -----------------------------------------------------------------------------------------------

// Each put is one undo step of its own: typing merged into the insert before it must not take it in.
bool CZukaView::PutAfter(UINT count) {
    OpenUndoGroup();
    const bool put = PutRegister(*this, count, true);
    CloseUndoGroup();
    return put;
}

bool CZukaView::PutBefore(UINT count) {
    OpenUndoGroup();
    const bool put = PutRegister(*this, count, false);
    CloseUndoGroup();
    return put;
}

// ---- Join ----------------------------------------------------------------------------------------------

void CZukaView::JoinLines(UINT count) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    if (count < 2) count = 2;
    CLineList& lines = doc->m_lines;
    TextPos logical = DisplayToLogical(m_cursor);
    const int first = logical.line;
    // The empty row behind a final line end is no line to join: joining onto it would only take the
    // text's last line end away ("J" on the last line changes nothing).
    int lastLine = lines.GetLineCount() - 1;
    if (lastLine > 0 && lines.GetLineText(lastLine).empty()) --lastLine;
    const int last = static_cast<int>(std::min<std::int64_t>(std::int64_t{first} + count - 1, lastLine));
    if (last <= first) return;
    const int insSpace = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->insSpace : 0;
    CommandModeOff off;
    ClearSelection();
    // One undo step, or part of the one already open (a global command's or a repeat's), never its end.
    const bool ownGroup = !doc->m_undo.GetOpenGroup();
    if (ownGroup) OpenUndoGroup();
    // The joined line keeps the first line's mark of a global command: the record that stays is the
    // lowest line's, and the lines joined away are no longer visited.
    const bool firstMatched = (lines.GetLineNode(first)->GetMarkBits() & kMarkBitSearchMatch) != 0;
    // Each pair of lines is judged as joining them one by one from the lowest up would judge it: a
    // lower line is the lines below it already joined on, so a line of blanks only passes on the text
    // below it. Judged from the bottom, built from the top and replaced at once, the joined text is
    // written once, not once for every line it takes in.
    struct Piece {
        std::string_view text;  // without the line end
        std::size_t skip;       // the leading blanks a join drops
        bool blankBefore;       // the join onto the line above puts a blank first
        bool HasText() const { return skip < text.size(); }
    };
    std::vector<Piece> pieces;
    for (int line = first; line <= last; ++line) {
        const std::string_view text = lines.GetLineText(line);
        Piece piece{text.substr(0, static_cast<std::size_t>(LengthNoEol(text))), 0, false};
        while (piece.skip < piece.text.size() && (piece.text[piece.skip] == ' ' || piece.text[piece.skip] == '\t'))
            ++piece.skip;
        pieces.push_back(piece);
    }
    bool belowHasText = false, belowDouble = false;  // of the lower line with the lines below it joined on
    for (std::size_t i = pieces.size() - 1; i > 0; --i) {
        const Piece& lower = pieces[i];
        if (lower.HasText()) {
            belowDouble = IsSjisLeadByte(static_cast<unsigned char>(lower.text[lower.skip])) &&
                          (lower.skip + 1 < lower.text.size() || belowHasText);
            belowHasText = true;
        }
        const std::string_view upper = pieces[i - 1].text;
        const int upperLength = static_cast<int>(upper.size());
        pieces[i].blankBefore = upperLength > 0 && belowHasText &&
                                JoinTakesBlank(insSpace, LastCharSize(upper, upperLength) == 2, belowDouble);
    }
    std::string tail;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        // A line without text passes on nothing, its blank neither.
        if (pieces[i].blankBefore && (i == 1 || pieces[i - 1].HasText())) tail += ' ';
        if (pieces[i].HasText()) tail.append(pieces[i].text.substr(pieces[i].skip));
    }
    // Where the lowest join lands, counted from the end of the joined line: on the blank before the
    // lowest line's text. Over empty lines that blank comes from a join higher up, the first whose
    // upper line has text: until then the lowest text starts the joined line.
    const Piece& lowest = pieces.back();
    int lowestFromEnd = static_cast<int>(lowest.text.size() - lowest.skip);
    bool startsLine = lowestFromEnd > 0;
    for (std::size_t i = pieces.size() - 1; i > 0 && startsLine; --i) {
        if (pieces[i].blankBefore) ++lowestFromEnd;
        startsLine = pieces[i - 1].text.empty();
    }
    ReplaceLogicalText(tail.data(), static_cast<int>(tail.size()),
                       TextPos{first, static_cast<int>(pieces.front().text.size())},
                       TextPos{last, static_cast<int>(lowest.text.size())}, 1, 1, 0);
    CLineRecord* joined = lines.GetLineNode(first);
    joined->SetMarkBits(static_cast<std::uint16_t>((joined->GetMarkBits() & ~kMarkBitSearchMatch) |
                                                   (firstMatched ? kMarkBitSearchMatch : 0)));
    if (ownGroup) CloseUndoGroup();
    m_cursor = LogicalToDisplay(TextPos{first, std::max(LengthNoEol(lines.GetLineText(first)) - lowestFromEnd, 0)});
    // An empty line joined on leaves the join point at the line end.
    vi::ClampOntoLastChar(this);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    UpdateCaret(false);
    EnsureCursorVisible(false);
    InvalidateCursor();
}

// ---- Case ----------------------------------------------------------------------------------------------

void CZukaView::ToggleCase(UINT count) {
    if (count == 0) count = 1;
    int length = 0;
    const char* row = GetDisplayLineTextLen(m_cursor.line, length);
    length = LengthWithoutNewline(row, length);
    const int start = std::min(m_cursor.offset, length);
    std::string changed;
    bool any = false;
    int at = start;
    for (UINT i = 0; i < count && at < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(row[at]);
        if (IsSjisLeadByte(c) && at + 1 < length) {
            const unsigned char trail = static_cast<unsigned char>(row[at + 1]);
            unsigned char to = trail;
            if (c == 0x82) {
                to = DBCStoUpperTable[trail];
                if (to == trail) to = DBCStoLowerTable[trail];
            }
            any = any || to != trail;
            changed += static_cast<char>(c);
            changed += static_cast<char>(to);
            at += 2;
            continue;
        }
        unsigned char to = c;
        if (c >= 'a' && c <= 'z') to = static_cast<unsigned char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') to = static_cast<unsigned char>(c - 'A' + 'a');
        any = any || to != c;
        changed += static_cast<char>(to);
        ++at;
    }
    if (!any) {
        MoveRight(count, 2);
        return;
    }
    {
        CommandModeOff off;
        ReplaceText(changed.data(), static_cast<int>(changed.size()), DisplayPos{m_cursor.line, start},
                    DisplayPos{m_cursor.line, at}, 1, 0, 0);
    }
    // The cursor stays on the line's last character rather than behind it, as vi leaves it.
    if (m_cursor.offset > 0 && m_cursor.offset >= GetDisplayLineLengthNoEol(m_cursor.line)) MoveLeft(1, true, false);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    UpdateCaret(false);
}
