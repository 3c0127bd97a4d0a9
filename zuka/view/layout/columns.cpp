// Column arithmetic over Shift-JIS text (columns.h): the rules of a file type, the tab stops, a
// character's advance, the width of a text, a step back, and the offset at a column.
#include "zuka/view/layout/columns.h"

#include <algorithm>
#include <string_view>

#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"

ColumnRules ColumnRules::Of(const CTypeProp* type) {
    ColumnRules rules;
    if (!type) return rules;
    // A stored tab stop of 0 would divide by zero; it can only come from a damaged setting.
    rules.tabStop = type->tabStop == 0 ? 8 : type->tabStop;
    rules.tabPositions = type->GetTabPositions();
    rules.overstrike = (type->option & kTypeOptOverstrike) != 0;
    return rules;
}

int NextTabStop(const ColumnRules& rules, int column) {
    if (rules.tabStop != 255) {
        const int stop = rules.tabStop == 0 ? 8 : rules.tabStop;
        return (column / stop + 1) * stop;
    }
    const auto it = std::upper_bound(rules.tabPositions.begin(), rules.tabPositions.end(), column);
    return it == rules.tabPositions.end() ? column + 1 : *it;
}

int ColumnAdvance(const ColumnRules& rules, const char* text, int length, int offset, int column, int* charLength) {
    const unsigned char c = static_cast<unsigned char>(text[offset]);
    int bytes = 1;
    int next;
    if (c == '\t') {
        next = NextTabStop(rules, column);
    } else if (c == 0x08 && rules.overstrike && offset > 0) {
        const bool afterDouble = GetByteKind(text, offset - 1) == kByteTrail;
        next = column - (afterDouble ? 2 : 1);
    } else {
        bytes = (IsSjisLeadByte(c) && offset + 1 < length) ? 2 : 1;
        next = column + bytes;
    }
    if (charLength) *charLength = bytes;
    return next;
}

int MeasureColumns(const ColumnRules& rules, const char* text, int length, int n, int startColumn) {
    ColumnPoint start{0, startColumn};
    return MeasureColumnsFrom(rules, text, length, n, startColumn, start);
}

namespace {

// The walk's point at the first character start at or after n < known.offset, found back from
// `known`; the walk's start when the bytes between could advance by other than their count.
ColumnPoint StepBack(const ColumnRules& rules, const char* text, int n, int startColumn, ColumnPoint known) {
    // After a byte that cannot lead, a character starts; the lead bytes after it pair off, so an odd
    // count of them up to n makes n the second byte of a pair.
    int leads = 0;
    for (int i = n - 1; i >= 0 && IsSjisLeadByte(static_cast<unsigned char>(text[i])); --i) ++leads;
    const int at = n + leads % 2;
    const std::string_view between(text + at, static_cast<std::size_t>(std::max(known.offset - at, 0)));
    // Elsewhere a character advances as many columns as it has bytes.
    if (between.find('\t') != std::string_view::npos ||
        (rules.overstrike && between.find('\b') != std::string_view::npos))
        return ColumnPoint{0, startColumn};
    return ColumnPoint{at, known.column - static_cast<int>(between.size())};
}

}  // namespace

int MeasureColumnsFrom(const ColumnRules& rules, const char* text, int length, int n, int startColumn,
                       ColumnPoint& known) {
    n = std::clamp(n, 0, std::max(length, 0));
    if (n < known.offset) known = StepBack(rules, text, n, startColumn, known);
    int i = known.offset, column = known.column;
    while (i < n) {
        int bytes;
        column = ColumnAdvance(rules, text, length, i, column, &bytes);
        i += bytes;
    }
    known = ColumnPoint{i, column};
    return column;
}

int OffsetAtColumn(const ColumnRules& rules, const char* text, int length, int startColumn, int& column) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    int at = startColumn;
    for (int i = 0; i < length;) {
        if (at >= column) {
            column = at;
            return i;
        }
        int bytes;
        const int next = ColumnAdvance(rules, text, length, i, at, &bytes);
        if (next > column) {
            column = at;
            return i;
        }
        at = next;
        i += bytes;
    }
    column = at;
    return length;
}
