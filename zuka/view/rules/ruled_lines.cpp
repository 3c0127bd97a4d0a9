// Ruled-line drawing: the cursor keys as a pen that joins the cursor cell to a neighbour cell with the
// full-width box-drawing characters, each cell recomputed from the arms its neighbours offer; erasing
// takes the joining arms away the same way. Also the ruled row or column inserted beside a table, the
// style commands and the dialog of the user string that string mode draws with.
#include "zuka/view/rules/ruled_lines.h"

#include <algorithm>
#include <bit>
#include <string>

#include "zuka/settings/option_bits.h"
#include "zuka/settings/rule_string.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/rules/rule_arms.h"
#include "zuka/view/rules/rule_string_dialog.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

constexpr DWORD kTypeOptArrowHeads = 0x8000000;     // the drawing end gets an arrow head

const char kWideBlank[] = "\x81\x40";                // 　
const char kThinHorizontal[] = "\x84\x9f";           // ─
const char kThickHorizontal[] = "\x84\xaa";          // ━
const char kThinVertical[] = "\x84\xa0";             // │
const char kThickVertical[] = "\x84\xab";            // ┃
const char kArrowRight[] = "\x81\xa8";               // →
const char kArrowLeft[] = "\x81\xa9";                // ←
const char kArrowUp[] = "\x81\xaa";                  // ↑
const char kArrowDown[] = "\x81\xab";                // ↓

constexpr std::uint8_t RotateRight(std::uint8_t x, int n) {
    return static_cast<std::uint8_t>((x >> n) | (x << (8 - n)));
}

// The value of a 2-bit field, and a value placed in a field.
int FieldValue(std::uint8_t arms, std::uint8_t field) { return (arms & field) >> std::countr_zero(field); }
std::uint8_t InField(std::uint8_t field, int value) {
    return static_cast<std::uint8_t>(value << std::countr_zero(field));
}

// The arrow head at the end of a line that reaches the cell through arm `mask`: it points away.
const char* ArrowHead(std::uint8_t mask) {
    switch (mask) {
    case rule::kArmRight: return kArrowLeft;
    case rule::kArmDown: return kArrowUp;
    case rule::kArmLeft: return kArrowRight;
    default: return kArrowDown;
    }
}

bool Is(const char* p, const char* two) { return p[0] == two[0] && p[1] == two[1]; }

// The user string of string mode: the application's, or the views' own when there is no application.
std::string& RuleString() {
    static std::string own = "  ";
    std::string* s = ViewServices().GetRuleString();
    return s ? *s : own;
}

// One display row as the steps read it: the text with its line end, the end of the text before it
// and the row's indent column.
struct RuleRow {
    const char* text = "";
    int length = 0;
    int textEnd = 0;
    int indent = 0;
};

}  // namespace

// ---- Cells --------------------------------------------------------------------------------------------

void ArmsToRuleChar(std::string& out, std::uint8_t arms, bool half) {
    if (arms == 0) {
        out = half ? "  " : kWideBlank;
        return;
    }
    for (int i = 0; i < 32; ++i) {
        if (rule::kArms[i] == arms) {
            out = {static_cast<char>(rule::kLead), static_cast<char>(rule::kFirstTrail + i)};
            return;
        }
    }
    out = "??";
}

void ComposeRuleChar(std::string& out, std::uint8_t arms, std::uint8_t mask, std::uint8_t style, bool arrow,
                     bool half) {
    const std::uint8_t opposite = RotateRight(mask, 4);
    const std::uint8_t across1 = RotateRight(mask, 2), across2 = RotateRight(mask, 6);
    const int value = FieldValue(style, mask);
    // Both arms across in the first one's field, so that their styles compare.
    const std::uint8_t a1 = arms & across1;
    const std::uint8_t a2 = RotateRight(arms & across2, 4);
    std::uint8_t a = arms;
    auto set = [&a](std::uint8_t field, int v) { a = static_cast<std::uint8_t>((a & ~field) | InField(field, v)); };
    if (a1 == 0 && a2 == 0) {
        if ((a & opposite) == 0 && arrow) {
            out = ArrowHead(mask);
            return;
        }
        // A straight line through the cell, or none along this axis when erasing.
        set(mask, value);
        set(opposite, value);
    } else {
        set(mask, value);
        if (value != 0) {
            if (a & opposite) {
                set(opposite, value);
                if (a1 && a2 && a1 != a2) {
                    set(across1, value);
                    set(across2, value);
                }
            } else if (a1 != a2) {
                if (a1) set(across1, value);
                if (a2) set(across2, value);
            }
        } else if (a1 && a2) {
            if (a1 != a2) set(across1, FieldValue(a2, across1));
        } else if (const int o = FieldValue(a, opposite); o != 0) {
            if (a1) set(across1, o);
            if (a2) set(across2, o);
        } else if (a1) {
            set(across2, FieldValue(a1, across1));
        } else {
            set(across1, FieldValue(a2, across1));
        }
    }
    ArmsToRuleChar(out, a, half);
}

void RotateRuleString(std::string& s) {
    if (s.size() >= 4) std::rotate(s.begin(), s.begin() + 2, s.end());
}

std::string RuleFillBlanks(int columns, bool half) {
    if (columns <= 0) return {};
    if (half) return std::string(static_cast<std::size_t>(columns), ' ');
    std::string out = columns % 2 ? " " : "";
    for (int i = 0; i < columns / 2; ++i) out += kWideBlank;
    return out;
}

// ---- The steps ----------------------------------------------------------------------------------------

namespace {

RuleRow ReadRuleRow(const CZukaView& view, int line) {
    RuleRow row;
    int rest = 0;
    const char* text = view.GetDisplayLine(line, row.length, rest, row.indent);
    if (!text) {
        row.length = 0;
        return row;
    }
    row.text = text;
    row.textEnd = LengthWithoutNewline(text, row.length);
    return row;
}

// The offset where `column` falls on the row; `inside` tells that it falls inside a character, whose
// start the offset then is and whose start column `column` becomes.
int OffsetOfColumn(const CZukaView& view, const RuleRow& row, int& column, bool* inside = nullptr) {
    const int wanted = column;
    const int at = OffsetAtColumn(view.GetColumnRules(), row.text, row.length, row.indent, column);
    if (inside) *inside = column < wanted && at < row.textEnd;
    return at;
}

// A character straddles the end column of a step: the range takes it whole and one blank keeps the
// columns after it where they were. A tab stays and only shrinks.
int ExtendOverStraddler(const RuleRow& row, int end, bool inside, std::string& text) {
    if (!inside || row.text[end] == '\t') return end;
    text += ' ';
    return end + g_sjisCharSize[static_cast<unsigned char>(row.text[end])];
}

// The arms of the box-drawing character that starts exactly at the column of a display line; 0 for
// any other character, a column inside one, or no such line.
std::uint8_t ArmsAtColumn(const CZukaView& view, int line, int column) {
    if (line < 0 || line >= view.m_displayLineCount) return 0;
    const RuleRow row = ReadRuleRow(view, line);
    if (column < row.indent) return 0;
    int c = column;
    const int at = OffsetOfColumn(view, row, c);
    if (c != column || at + 2 > row.textEnd) return 0;
    return rule::ArmsOf(static_cast<unsigned char>(row.text[at]), static_cast<unsigned char>(row.text[at + 1]));
}

// The arms that the four cells around the cell at (line, column) offer it, each in the field of the
// cell's own arm toward that neighbour.
std::uint8_t OfferedArms(const CZukaView& view, int line, int column) {
    return static_cast<std::uint8_t>(((ArmsAtColumn(view, line - 1, column) & rule::kArmDown) << 4) |
                                     ((ArmsAtColumn(view, line + 1, column) >> 4) & rule::kArmDown) |
                                     ((ArmsAtColumn(view, line, column - 2) & rule::kArmRight) << 4) |
                                     ((ArmsAtColumn(view, line, column + 2) >> 4) & rule::kArmRight));
}

}  // namespace

void CZukaView::GetNeighbourArms(std::uint8_t& wants, std::uint8_t& up, std::uint8_t& down, std::uint8_t& left,
                                 std::uint8_t& right) const {
    wants = up = down = left = right = 0;
    const int c = m_cursorColumn;
    // Only a character that starts exactly at the cursor column counts above and below.
    auto armsAtColumn = [&](int line) { return ArmsAtColumn(*this, line, c); };
    if (m_cursor.line > 0) {
        up = armsAtColumn(m_cursor.line - 1);
        wants |= static_cast<std::uint8_t>((up & rule::kArmDown) << 4);
    }
    if (m_cursor.line < m_displayLineCount - 1) {
        down = armsAtColumn(m_cursor.line + 1);
        wants |= static_cast<std::uint8_t>((down >> 4) & rule::kArmDown);
    }
    const RuleRow row = ReadRuleRow(*this, m_cursor.line);
    const int offset = m_cursor.offset;
    if (offset >= 2 && offset <= row.textEnd && GetByteKind(row.text, offset - 2) == kByteLead) {
        left = rule::ArmsOf(static_cast<unsigned char>(row.text[offset - 2]),
                            static_cast<unsigned char>(row.text[offset - 1]));
        wants |= static_cast<std::uint8_t>((left & rule::kArmRight) << 4);
    }
    if (offset >= 0 && offset + 4 <= row.length && GetByteKind(row.text, offset + 2) == kByteLead) {
        right = rule::ArmsOf(static_cast<unsigned char>(row.text[offset + 2]),
                             static_cast<unsigned char>(row.text[offset + 3]));
        wants |= static_cast<std::uint8_t>((right >> 4) & rule::kArmRight);
    }
}

namespace {

struct RuleStyle {
    bool stringMode = false;
    int value = 1;      // 1 thin, 2 thick
    bool half = false;  // blank cells are two half-width blanks
    bool arrow = false;
};

RuleStyle StyleOf(const CTypeProp* type) {
    RuleStyle s;
    if (!type) return s;
    s.stringMode = type->keisenType == 2;
    s.value = type->keisenType == 1 ? 2 : 1;
    s.half = (type->option & kTypeOptHalfBlanks) != 0;
    s.arrow = (type->option & kTypeOptArrowHeads) != 0;
    return s;
}

// The two cells of a step toward the neighbour through arm `arm` of the cursor cell.
void StepCells(const CZukaView& view, std::uint8_t arm, bool erase, std::string& current, std::string& neighbour) {
    const RuleStyle style = StyleOf(view.m_pTypeProp);
    if (style.stringMode && !erase) {
        std::string& s = RuleString();
        current = s.substr(0, 2);
        RotateRuleString(s);
        neighbour = s.substr(0, 2);
        return;
    }
    std::uint8_t wants, up, down, left, right;
    view.GetNeighbourArms(wants, up, down, left, right);
    std::uint8_t theirs = arm == rule::kArmUp     ? up
                          : arm == rule::kArmDown ? down
                          : arm == rule::kArmLeft ? left
                                                  : right;
    // The neighbour joins only the arms that meet it: the one a stroke that began there had to draw
    // straight through (the table has no half line) points at nothing, and a line arriving across it
    // makes a corner, not a T-piece. An erase still goes by what the cell shows.
    if (!erase) {
        const int line = view.m_cursor.line + (arm == rule::kArmUp ? -1 : arm == rule::kArmDown ? 1 : 0);
        const int column = view.m_cursorColumn + (arm == rule::kArmLeft ? -2 : arm == rule::kArmRight ? 2 : 0);
        theirs &= OfferedArms(view, line, column);
    }
    const int value = erase ? 0 : style.value;
    const std::uint8_t back = rule::Opposite(arm);
    ComposeRuleChar(current, wants, arm, InField(arm, value), false, style.half);
    ComposeRuleChar(neighbour, theirs, back, InField(back, value), !erase && style.arrow, style.half);
}

// The wrap column the steps of layout mode keep within.
int RuleWrapColumn(const CZukaView& view) {
    const CTypeProp* type = view.m_pTypeProp;
    if (!type) return view.m_wrapWidth;
    return (type->option & kTypeOptWrapAtWindow) ? view.m_wrapWidth : static_cast<int>(type->lineLength);
}

}  // namespace

void CZukaView::RuledLineKey(int direction, bool erase) {
    if (!CanEdit()) return;
    std::string& s = RuleString();
    if (s.empty()) s = "  ";
    // Only whole two-byte cells are drawn, however the string was set.
    if (s.size() % 2) NormalizeRuleString(s);
    ClearSelection();
    switch (direction) {
    case 0: DrawRuleUp(erase); break;
    case 1: DrawRuleDown(erase); break;
    case 2: DrawRuleLeft(erase); break;
    case 3: DrawRuleRight(erase); break;
    default: break;
    }
    UpdateCaret(false);
}

namespace {

// The cursor to a logical position, shown as the display position it now has. The edits below take
// the logical position before they change the text, so that the cursor goes after the edit wherever
// the rows then break.
void PutCursorAt(CZukaView& view, TextPos logical) {
    view.m_cursor = view.LogicalToDisplay(logical);
    view.m_cursorColumn = view.OffsetToColumn(view.m_cursor.line, view.m_cursor.offset);
    view.UpdateDesiredColumn();
}

}  // namespace

void CZukaView::DrawRuleRight(bool erase) {
    const int c = m_cursorColumn;
    if (IsLayoutMode() && c + 4 > RuleWrapColumn(*this)) return;
    std::string current, neighbour;
    StepCells(*this, rule::kArmRight, erase, current, neighbour);
    const RuleRow row = ReadRuleRow(*this, m_cursor.line);
    const int start = std::clamp(m_cursor.offset, 0, row.textEnd);
    std::string text = current;
    if (!(erase && m_cursor.offset >= row.textEnd)) text += neighbour;
    int column = c + 4;
    bool inside = false;
    int end = OffsetOfColumn(*this, row, column, &inside);
    end = ExtendOverStraddler(row, std::max(end, start), inside, text);
    const DisplayPos from{m_cursor.line, start};
    TextPos logical = DisplayToLogical(from);
    InvalidateCursor();
    ReplaceText(text.data(), static_cast<int>(text.size()), from, DisplayPos{m_cursor.line, end}, 1, 1, 0);
    logical.offset += 2;
    PutCursorAt(*this, logical);
    InvalidateCursor();
}

void CZukaView::DrawRuleLeft(bool erase) {
    const int c = m_cursorColumn;
    const RuleRow row = ReadRuleRow(*this, m_cursor.line);
    if (c - row.indent < 2) return;
    const RuleStyle style = StyleOf(m_pTypeProp);
    std::string current, neighbour;
    StepCells(*this, rule::kArmLeft, erase, current, neighbour);
    std::string text = neighbour;
    // A pen of lines leaves the cell after the end of the text alone; a string always writes both.
    if (style.stringMode || erase || m_cursor.offset < row.textEnd) text += current;
    int column = c - 2;
    bool inside = false;
    const int start = OffsetOfColumn(*this, row, column, &inside);
    const std::string lead = inside ? RuleFillBlanks(c - 2 - column, style.half) : std::string();
    text.insert(0, lead);
    column = c + 2;
    int end = OffsetOfColumn(*this, row, column, &inside);
    end = ExtendOverStraddler(row, std::max(end, start), inside, text);
    const DisplayPos from{m_cursor.line, start};
    TextPos logical = DisplayToLogical(from);
    InvalidateCursor();
    ReplaceText(text.data(), static_cast<int>(text.size()), from, DisplayPos{m_cursor.line, end}, 1, 1, 0);
    logical.offset += static_cast<int>(lead.size());
    PutCursorAt(*this, logical);
    InvalidateCursor();
}

namespace {

// The cursor cell's part of a step up or down: the cell replaces the text from the cursor to the
// next cell's column, nothing straddling taken; an erase of nothing writes nothing.
void ReplaceCursorCell(CZukaView& view, const std::string& cell, bool erase) {
    const RuleRow row = ReadRuleRow(view, view.m_cursor.line);
    const int start = std::clamp(view.m_cursor.offset, 0, row.textEnd);
    int column = view.m_cursorColumn + 2;
    const int end = std::max(OffsetOfColumn(view, row, column), start);
    if (erase && end == start) return;
    const DisplayPos from{view.m_cursor.line, start};
    view.ReplaceText(cell.data(), static_cast<int>(cell.size()), from, DisplayPos{from.line, end}, 1, 1, 0);
}

}  // namespace

void CZukaView::DrawRuleUp(bool erase) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    if (IsLayoutMode() && m_cursor.offset > RuleWrapColumn(*this) - 2) return;
    if (erase && m_cursor.line == 0) return;
    const int c = m_cursorColumn;
    std::string current, neighbour;
    StepCells(*this, rule::kArmUp, erase, current, neighbour);
    doc->m_undo.BeginUndoGroup(0);
    InvalidateCursor();
    ReplaceCursorCell(*this, current, erase);
    if (m_cursor.line > 0) {
        InvalidateCursor();
        --m_cursor.line;
        PlaceRuleCell(neighbour, c);
    } else {
        const std::string blanks = RuleFillBlanks(c, StyleOf(m_pTypeProp).half);
        const std::string line = blanks + neighbour + "\n";
        m_cursor = DisplayPos{0, 0};
        InsertAtCursor(line.data(), static_cast<int>(line.size()), 1, 0);
        PutCursorAt(*this, TextPos{0, static_cast<int>(blanks.size())});
        InvalidateCursor();
        RefreshCaret();
    }
    doc->m_undo.EndUndoGroup();
}

void CZukaView::DrawRuleDown(bool erase) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    if (IsLayoutMode() && m_cursor.offset > RuleWrapColumn(*this) - 2) return;
    const bool last = m_cursor.line >= m_displayLineCount - 1;
    if (erase && last) return;
    const int c = m_cursorColumn;
    std::string current, neighbour;
    StepCells(*this, rule::kArmDown, erase, current, neighbour);
    doc->m_undo.BeginUndoGroup(0);
    InvalidateCursor();
    ReplaceCursorCell(*this, current, erase);
    if (!last) {
        InvalidateCursor();
        ++m_cursor.line;
        PlaceRuleCell(neighbour, c);
    } else {
        const std::string blanks = RuleFillBlanks(c, StyleOf(m_pTypeProp).half);
        const std::string line = "\n" + blanks + neighbour;
        m_cursor.offset = ReadRuleRow(*this, m_cursor.line).textEnd;
        const TextPos logical = DisplayToLogical(m_cursor);
        InsertAtCursor(line.data(), static_cast<int>(line.size()), 1, 0);
        PutCursorAt(*this, TextPos{logical.line + 1, static_cast<int>(blanks.size())});
        InvalidateCursor();
        RefreshCaret();
    }
    doc->m_undo.EndUndoGroup();
}

void CZukaView::PlaceRuleCell(std::string cell, int column) {
    const RuleRow row = ReadRuleRow(*this, m_cursor.line);
    const bool half = StyleOf(m_pTypeProp).half;
    const int width = MeasureColumns(row.text, row.length, row.textEnd, row.indent);
    DisplayPos from{m_cursor.line, row.textEnd};
    DisplayPos to = from;
    int lead = 0;
    if (width > column) {
        int c = column;
        bool inside = false;
        from.offset = OffsetOfColumn(*this, row, c, &inside);
        if (inside) {
            const std::string blanks = RuleFillBlanks(column - c, half);
            cell.insert(0, blanks);
            lead = static_cast<int>(blanks.size());
        }
        c = column + 2;
        to.offset = OffsetOfColumn(*this, row, c, &inside);
        // A character straddling the cell's end goes whole, one blank keeping what follows in place.
        if (inside && row.text[to.offset] != '\t' && row.text[to.offset] != '\r' && row.text[to.offset] != '\n') {
            to.offset += g_sjisCharSize[static_cast<unsigned char>(row.text[to.offset])];
            cell += ' ';
        }
        to.offset = std::max(to.offset, from.offset);
    } else {
        // Past the end an erased cell of half-width blanks would only be trailing blanks.
        if (cell == "  ") cell.clear();
        const std::string blanks = RuleFillBlanks(column - width, half);
        cell.insert(0, blanks);
        lead = static_cast<int>(blanks.size());
    }
    TextPos logical = DisplayToLogical(from);
    InvalidateCursor();
    if (!cell.empty()) ReplaceText(cell.data(), static_cast<int>(cell.size()), from, to, 1, 1, 0);
    logical.offset += lead;
    PutCursorAt(*this, logical);
    InvalidateCursor();
    RefreshCaret();
}

// ---- Rows and columns ---------------------------------------------------------------------------------

void CZukaView::GetInsertedColumnChar(std::string& out, const char* p, bool before) const {
    const auto lead = static_cast<unsigned char>(p[0]);
    const auto trail = lead ? static_cast<unsigned char>(p[1]) : 0;
    if (rule::IsRuleChar(lead, trail)) {
        const std::uint8_t arms = rule::ArmsOf(lead, trail);
        const int toward = before ? FieldValue(arms, rule::kArmLeft) : FieldValue(arms, rule::kArmRight);
        if (toward == 1) {
            out = kThinHorizontal;
            return;
        }
        if (toward == 2) {
            out = kThickHorizontal;
            return;
        }
    } else if (lead && ((!before && Is(p, kArrowLeft)) || (before && Is(p, kArrowRight)))) {
        out = kThinHorizontal;
        return;
    }
    out = StyleOf(m_pTypeProp).half ? "  " : kWideBlank;
}

void CZukaView::BuildRuleRow(std::string& out, bool before) const {
    out.clear();
    const RuleRow row = ReadRuleRow(*this, m_cursor.line);
    const bool half = StyleOf(m_pTypeProp).half;
    int passed = 0;
    for (int i = 0; i < row.textEnd && row.text[i] != '\0';) {
        const int size = std::min<int>(g_sjisCharSize[static_cast<unsigned char>(row.text[i])], row.textEnd - i);
        const char* p = row.text + i;
        const char* emit = nullptr;
        if (size == 2) {
            const auto lead = static_cast<unsigned char>(p[0]), trail = static_cast<unsigned char>(p[1]);
            if (rule::IsRuleChar(lead, trail)) {
                const std::uint8_t arms = rule::ArmsOf(lead, trail);
                const int toward = before ? FieldValue(arms, rule::kArmUp) : FieldValue(arms, rule::kArmDown);
                emit = toward == 1 ? kThinVertical : toward == 2 ? kThickVertical : nullptr;
            } else if ((!before && Is(p, kArrowUp)) || (before && Is(p, kArrowDown))) {
                emit = kThinVertical;
            }
        } else if (*p == '\t') {
            emit = "\t";
        }
        if (emit) {
            out += RuleFillBlanks(passed, half);
            out += emit;
            passed = 0;
        } else {
            passed += size;
        }
        i += size;
    }
    out += '\n';
}

void CZukaView::InsertRuleRowOrColumn(bool before) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    if (HasSelection() && m_bBoxSelection) {
        int top, bottom, left, right;
        GetBoxBounds(top, bottom, left, right);
        ClearSelection();
        doc->m_undo.BeginUndoGroup(0);
        for (int line = top; line <= bottom && line < m_displayLineCount; ++line) {
            const RuleRow row = ReadRuleRow(*this, line);
            int column = left;
            bool inside = false;
            int offset = OffsetOfColumn(*this, row, column, &inside);
            // A line whose text ends before the box's edge has no cell there to continue.
            if (!inside && column != left) continue;
            std::string cell;
            GetInsertedColumnChar(cell, row.text + offset, before);
            if (!before) {
                column += 2;
                offset = OffsetOfColumn(*this, row, column);
            }
            m_cursor = DisplayPos{line, offset};
            InsertAtCursor(cell.data(), static_cast<int>(cell.size()), 0, 0);
        }
        doc->m_undo.EndUndoGroup();
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        UpdateDesiredColumn();
        m_layoutGeneration = doc->m_generation;
        RedrawNow();
        return;
    }
    std::string s;
    BuildRuleRow(s, before);
    ClearSelection();
    InvalidateCursor();
    const int column = m_cursorColumn;
    const bool last = m_cursor.line >= m_displayLineCount - 1;
    bool moveUp = true;
    if (before) {
        m_cursor.offset = 0;
    } else if (!last) {
        m_cursor = DisplayPos{m_cursor.line + 1, 0};
    } else {
        m_cursor.offset = ReadRuleRow(*this, m_cursor.line).length;
        s.pop_back();
        s.insert(0, "\n");
        // The new row is the last line, where the insertion leaves the cursor already.
        moveUp = false;
    }
    InsertAtCursor(s.data(), static_cast<int>(s.size()), 1, 0);
    if (moveUp) MoveUp(1, false);
    const RuleRow row = ReadRuleRow(*this, m_cursor.line);
    int c = column;
    const int at = FindPrevRuleCharInText(row.text, OffsetOfColumn(*this, row, c));
    if (at >= 0) {
        m_cursor.offset = at + 2;
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        UpdateDesiredColumn();
    }
    InvalidateCursor();
    UpdateCaret(false);
    UpdateImeWindow();
}

// ---- Commands -----------------------------------------------------------------------------------------

namespace {

BYTE StyleOfCommand(UINT id) {
    return id == CZukaView::kIdThinRules ? 0 : id == CZukaView::kIdThickRules ? 1 : 2;
}

}  // namespace

void CZukaView::OnRuleStyle(UINT id) {
    // The type record is shared: every document of the type draws with the new style.
    if (m_pTypeProp) m_pTypeProp->keisenType = StyleOfCommand(id);
}

void CZukaView::OnUpdateRuleStyle(CCmdUI* cmdUI) {
    cmdUI->Enable((ZukaApp().state & kAppStateRuledLineMode) ? TRUE : FALSE);
    cmdUI->SetCheck(m_pTypeProp && m_pTypeProp->keisenType == StyleOfCommand(cmdUI->m_nID) ? 1 : 0);
}

void CZukaView::OnEditRuleString() {
    CRuleStringDlg dlg(this);
    dlg.m_string = RuleString();
    if (dlg.DoModal() != IDOK) return;
    RuleString() = dlg.m_string;
    ViewServices().SaveAppSettings();
}

const RuledLineKeyRow* FindRuledLineKey(unsigned id) {
    for (const RuledLineKeyRow& row : kRuledLineKeys)
        if (row.id == id) return &row;
    return nullptr;
}
