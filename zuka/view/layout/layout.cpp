// The line layout of a document window (layout.h): the byte classes of row breaking, the row breaker
// with kinsoku, hanging characters and the continuation indent, the full build split over threads, and
// the table of rows with its updates and conversions.
#include "zuka/view/layout/layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/keyword_rule.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/text/sjis.h"
#include "zuka/view/layout/columns.h"
#include "zuka/view/layout/head_symbol.h"

namespace {

// The class of a line-break bit set: hanging before not-at-start before not-at-end.
constexpr int kClassOfBits[8] = {kKinsokuOrdinary, kKinsokuHanging, kKinsokuNotAtStart, kKinsokuHanging,
                                 kKinsokuNotAtEnd,  kKinsokuHanging, kKinsokuNotAtStart, kKinsokuHanging};

// Columns beyond these bounds change no break, so sums are kept below them and never overflow.
constexpr int kMaxWrapColumn = 1 << 24;
constexpr int kColumnCap = 1 << 28;
constexpr int kMaxRecordIndent = 0xFFFF;

// The Output window's type, by name without regard to (ASCII) case.
bool IsOutputName(std::string_view name) {
    constexpr std::string_view kOutput = "output";
    if (name.size() != kOutput.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kOutput[i]) return false;
    }
    return true;
}

bool IsWordChar(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

int ClassOf(const CAppOptions& options, const unsigned char* p, int charLength) {
    if (charLength == 1) return kClassOfBits[options.kinsokuTable[*p] & 7];
    const auto& table = options.kinsokuLeadTables[*p - 0x80];
    return table ? kClassOfBits[(*table)[p[1]] & 7] : kKinsokuOrdinary;
}

// What the breaking loop needs to know of a single byte, in one table.
enum : std::uint8_t {
    kByteLeadsPair = 0x01,  // a Shift-JIS lead byte
    kByteWord = 0x02,       // a word character under word wrap
    kByteHangs = 0x04,      // a line end, a hanging blank, a hanging single-byte character
    kByteSpecial = 0x08,    // a tab or a backspace: measured by the column rules
    kByteBlank = 0x10,      // space or tab: leading blanks
    kByteHeadStart = 0x20,  // may begin a line-head symbol
    kByteHeadPair = 0x40,   // a lead byte that begins a symbol with any trail byte
};

// Two-byte characters a line-head symbol may begin with besides the list items' first characters:
// full-width digits, circled numbers and full-width Roman numerals, kanji numerals.
constexpr unsigned kHeadNumeralRanges[][2] = {{0x824F, 0x8258}, {0x8740, 0x875D}};
constexpr unsigned kKanjiNumeralCodes[] = {0x88EA, 0x93F1, 0x8E4F, 0x8E6C, 0x8CDC, 0x985A, 0x8EB5, 0x94AA, 0x8BE3, 0x8F5C};

constexpr std::array<std::uint8_t, 256> kBaseByteKind = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint8_t kind = sjis_detail::InLeadRange(b) ? kByteLeadsPair : 0;
        if (b == '\t' || b == '\b') kind |= kByteSpecial;
        if (b == ' ' || b == '\t') kind |= kByteBlank;
        if (b == '\r' || b == '\n') kind |= kByteHangs;
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) kind |= kByteHeadStart;
        table[b] = kind;
    }
    return table;
}();

}  // namespace

// What the row breaking reads of a file type and the options, taken once for many rows.
class RowBreaker {
public:
    // `manyRows`: the breaker serves many rows, so a table of the bytes that may begin a line head
    // pays off; otherwise every head is parsed.
    RowBreaker(const CTypeProp* type, int wrapColumn, bool manyRows)
        : m_type(type), m_rules(ColumnRules::Of(type)), m_wrap(std::clamp(wrapColumn, 1, kMaxWrapColumn)) {
        m_byteKind = kBaseByteKind;
        m_parseEveryHead = !manyRows;
        if (type) {
            const DWORD option = type->option;
            m_indentRows = (option & kTypeOptIndentRows) != 0;
            m_output = IsOutputName(type->GetName());
            if (type->kinsoku != 0) m_options = ZukaApp().options;
            if (option & kTypeOptWordWrap) {
                for (unsigned c = 0; c < 128; ++c)
                    if (IsWordChar(static_cast<unsigned char>(c))) m_byteKind[c] |= kByteWord;
            }
            if (option & kTypeOptHangBlanks) {
                m_byteKind[' '] |= kByteHangs;
                m_byteKind['\t'] |= kByteHangs;
            }
        }
        if (manyRows && m_indentRows && type) {
            // A superset of what the lists match: their items' first characters, and a backslash,
            // with which a stored item may begin.
            for (const std::string* list : {&type->blsString, &type->numPrefix}) {
                if (list->find('\\') != std::string::npos) m_byteKind[static_cast<unsigned char>('\\')] |= kByteHeadStart;
                std::string item;
                for (int n = 0; GetListItem(*list, n, item); ++n) {
                    const auto first = static_cast<unsigned char>(item[0]);
                    m_byteKind[first] |= kByteHeadStart;
                    if (IsSjisLeadByte(first) && item.size() >= 2)
                        m_headCodes.push_back(first << 8 | static_cast<unsigned char>(item[1]));
                    else if (IsSjisLeadByte(first))
                        m_byteKind[first] |= kByteHeadPair;
                }
            }
            for (const auto& range : kHeadNumeralRanges) m_byteKind[range[0] >> 8] |= kByteHeadStart;
            for (unsigned code : kKanjiNumeralCodes) {
                m_byteKind[code >> 8] |= kByteHeadStart;
                m_headCodes.push_back(code);
            }
        }
    }

    // `reach` (when given) takes how many bytes from the row's start the result rests on; one past
    // the end when it rests on where the line ends.
    bool FindRowEnd(const char*& pos, const char* end, int& indent, int rowStartOffset,
                    std::size_t* reach = nullptr) const;
    // Backspaces move the column back: a row may then start further right than the row before it
    // reached, and break before that row's break.
    bool Overstrikes() const { return m_rules.overstrike; }

private:
    bool FitsWhole(const char* pos, const char* end, int indent) const;
    int Finish(int indent) const {
        if (m_output) return 0;
        return indent >= m_wrap || indent > kMaxRecordIndent || indent < 0 ? 0 : indent;
    }
    int PairClass(const unsigned char* p) const { return m_options ? ClassOf(*m_options, p, 2) : kKinsokuOrdinary; }
    // Most lines begin with no symbol at all; only those that may are parsed.
    bool MayStartHead(const char* p, const char* end) const;
    int HeadIndent(const char* line, const char* end, int indent) const;

    const CTypeProp* m_type;
    ColumnRules m_rules;
    int m_wrap;
    bool m_indentRows = false;
    bool m_output = false;
    bool m_parseEveryHead = false;
    const CAppOptions* m_options = nullptr;  // null: no kinsoku, every character is ordinary
    std::array<std::uint8_t, 256> m_byteKind;
    std::vector<unsigned> m_headCodes;  // two-byte characters that may begin a head
};

// Most rows hold a whole line: without tabs and overstrike every byte is one column, so the byte
// count bounds the width from above (a hanging line end only makes it narrower).
bool RowBreaker::FitsWhole(const char* pos, const char* end, int indent) const {
    const char* textEnd = end;
    while (textEnd > pos && (textEnd[-1] == '\n' || textEnd[-1] == '\r')) --textEnd;
    const std::size_t bytes = static_cast<std::size_t>(textEnd - pos);
    if (static_cast<long long>(indent) + static_cast<long long>(bytes) > m_wrap) return false;
    if (std::memchr(pos, '\t', bytes)) return false;
    return !(m_rules.overstrike && std::memchr(pos, '\b', bytes));
}

bool RowBreaker::MayStartHead(const char* p, const char* end) const {
    if (m_parseEveryHead) return true;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p >= end) return false;
    const auto c = static_cast<unsigned char>(*p);
    if (!(m_byteKind[c] & kByteHeadStart)) return false;
    if (!IsSjisLeadByte(c) || end - p < 2 || (m_byteKind[c] & kByteHeadPair)) return true;
    const unsigned code = c << 8 | static_cast<unsigned char>(p[1]);
    for (const auto& range : kHeadNumeralRanges)
        if (code >= range[0] && code <= range[1]) return true;
    return std::find(m_headCodes.begin(), m_headCodes.end(), code) != m_headCodes.end();
}

// The continuation indent of a line that begins with a bullet or a numbered heading: under the text
// after the symbol, its spaces and any further blanks and tabs.
int RowBreaker::HeadIndent(const char* line, const char* end, int indent) const {
    if (!MayStartHead(line, end)) return indent;
    HeadSymbolInfo head;
    if (ParseLineHead(line, end, head, m_type) == kHeadKindNone) return indent;
    const char* symbol = line + head.indentLength;
    long long column = static_cast<long long>(indent) + (head.textStart - symbol);
    const int length = static_cast<int>(end - line);
    for (const char* q = head.textStart; q < end && (*q == ' ' || *q == '\t') && column < kColumnCap;) {
        int bytes = 1;
        column = ColumnAdvance(m_rules, line, length, static_cast<int>(q - line), static_cast<int>(column), &bytes);
        q += bytes;
    }
    return static_cast<int>(std::min<long long>(column, kColumnCap));
}

bool RowBreaker::FindRowEnd(const char*& pos, const char* end, int& indent, int rowStartOffset,
                            std::size_t* reach) const {
    const char* const rowStart = pos;
    const bool firstRow = rowStartOffset == 0;
    const bool watchHead = firstRow && m_indentRows;
    if (reach) *reach = static_cast<std::size_t>(end - rowStart) + 1;

    if (FitsWhole(pos, end, indent)) {
        if (watchHead) {
            const char* q = pos;
            while (q < end && *q == ' ') ++q;
            if (q < end) indent += static_cast<int>(q - pos);
        }
        pos = end;
        indent = Finish(indent);
        return true;
    }

    // col is the column reached by counted characters, pending the widths of hanging characters
    // since the last counted one. A row breaks before its break candidate: kinsoku classes 1 and 2
    // never start a row, nor does anything after a class-4 character or inside a word.
    const auto* const start = reinterpret_cast<const unsigned char*>(rowStart);
    const auto* const stop = reinterpret_cast<const unsigned char*>(end);
    const int length = static_cast<int>(stop - start);
    const int wrap = m_wrap;
    int col = std::clamp(indent, -kColumnCap, kColumnCap);
    int pending = 0;
    const unsigned char* candidate = nullptr;
    bool inWord = false, afterNotAtEnd = false, leading = watchHead, sawText = !watchHead;
    bool broke = false;
    int charLength = 1;
    const unsigned char* p = start;
    for (; p < stop; p += charLength) {
        const unsigned char c = *p;
        const std::uint8_t kind = m_byteKind[c];
        int kinsokuClass;
        bool hangs;
        if ((kind & kByteLeadsPair) && p + 1 < stop) {
            charLength = 2;
            kinsokuClass = PairClass(p);
            hangs = kinsokuClass == kKinsokuHanging;
        } else {
            charLength = 1;
            kinsokuClass = m_options ? kClassOfBits[m_options->kinsokuTable[c] & 7] : kKinsokuOrdinary;
            hangs = (kind & kByteHangs) != 0 || kinsokuClass == kKinsokuHanging;
        }
        if (leading && !(kind & kByteBlank)) {
            indent = col + pending;
            leading = false;
            sawText = true;
        }

        if (charLength == 1 && (kind & kByteWord)) {
            // A word after an opening bracket stays with it; the mark lasts through the word.
            if (!inWord && !afterNotAtEnd) candidate = p;
            inWord = true;
        } else {
            inWord = false;
            if (kinsokuClass == kKinsokuNotAtEnd) {
                if (!afterNotAtEnd) candidate = p;
                afterNotAtEnd = true;
            } else {
                if (kinsokuClass == kKinsokuOrdinary && !afterNotAtEnd) candidate = p;
                afterNotAtEnd = false;
            }
        }

        const int at = col + pending;
        const int next = (kind & kByteSpecial)
                             ? ColumnAdvance(m_rules, rowStart, length, static_cast<int>(p - start), at, nullptr)
                             : at + charLength;
        if (hangs) {
            pending = std::min(pending + (next - at), kColumnCap);
            continue;
        }
        if (next > wrap) {
            broke = true;
            break;
        }
        col = std::max(next, -kColumnCap);  // backspaces may step far left
        pending = 0;
    }

    bool ended = true;
    if (broke) {
        // The character that did not fit was read, and the byte after a lead byte with it.
        if (reach) *reach = static_cast<std::size_t>(p - start) + ((m_byteKind[*p] & kByteLeadsPair) ? 2 : 1);
        if (candidate && candidate != start) p = candidate;
        if (p == start) p += charLength;
        ended = false;
    }
    pos = reinterpret_cast<const char*>(p);
    if (!m_output && !ended && firstRow && m_indentRows && sawText) indent = HeadIndent(rowStart, end, indent);
    indent = Finish(indent);
    return ended;
}

namespace {

// Calls emit(startOffset, length, indent) for each row of one logical line from the row that starts at
// byte `from` with `indent` (the line's first row: 0 and 0).
template <typename Emit>
void LayOutLineFrom(const RowBreaker& breaker, std::string_view text, std::size_t from, int indent, Emit&& emit) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* pos = begin + std::min(from, text.size());
    for (;;) {
        const char* const rowStart = pos;
        const int rowIndent = indent;
        const bool ended = breaker.FindRowEnd(pos, end, indent, static_cast<int>(rowStart - begin));
        emit(static_cast<std::uint32_t>(rowStart - begin), static_cast<std::uint32_t>(pos - rowStart), rowIndent);
        if (ended) return;
    }
}

template <typename Emit>
void LayOutLine(const RowBreaker& breaker, std::string_view text, Emit&& emit) {
    LayOutLineFrom(breaker, text, 0, 0, emit);
}

// A large document is laid out in parts, one thread each: its lines are independent of each other.
constexpr int kLinesPerBuildPart = 1 << 16;
constexpr int kMaxBuildParts = 8;

// Runs work(0 .. parts - 1), all but the first on threads of their own; a thread that cannot be
// started leaves its part to the calling thread.
template <typename Work>
void RunParts(int parts, Work& work) {
    std::vector<std::thread> threads;
    std::vector<int> left;
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(work, part);
        } catch (const std::system_error&) {
            left.push_back(part);
        }
    }
    work(0);
    for (int part : left) work(part);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

int GetLayoutBuildParts(int lineCount) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(lineCount / kLinesPerBuildPart, 1, std::clamp(cores, 1, kMaxBuildParts));
}

int GetKinsokuClass(const CAppOptions* options, const char* p, const char* end) {
    if (!options || p >= end) return kKinsokuOrdinary;
    const auto c = static_cast<unsigned char>(*p);
    const int charLength = IsSjisLeadByte(c) && end - p >= 2 ? 2 : 1;
    return ClassOf(*options, reinterpret_cast<const unsigned char*>(p), charLength);
}

bool FindRowEnd(const char*& pos, const char* end, int& indent, int rowStartOffset, const CTypeProp* type,
                int wrapColumn) {
    return RowBreaker(type, wrapColumn, false).FindRowEnd(pos, end, indent, rowStartOffset);
}

void BuildLayoutRows(const CLineList& lines, const CTypeProp* type, int wrapColumn, CLayoutList& layout) {
    using Builder = CLayoutList::BlockBuilder;
    const RowBreaker breaker(type, wrapColumn, true);
    const int count = lines.GetLineCount();
    const int parts = GetLayoutBuildParts(count);

    // A rebuild writes into the storage the table already has, so that a re-layout after a change of
    // width touches no fresh memory; blocks that grew past their usual size are given back.
    std::vector<CLayoutList::Block> old = std::move(layout.m_blocks);
    layout.Clear();
    std::vector<Builder> builders(static_cast<std::size_t>(parts));
    for (std::size_t b = 0; b < old.size(); ++b) {
        if (old[b].rows.capacity() > kLayoutBlockRows + kLayoutBlockRows / 16) continue;
        builders[b * builders.size() / old.size()].spare.push_back(std::move(old[b]));
    }
    std::vector<CLayoutList::Block>().swap(old);

    auto build = [&](int part) {
        Builder& builder = builders[static_cast<std::size_t>(part)];
        const int first = static_cast<int>(static_cast<long long>(count) * part / parts);
        const int last = static_cast<int>(static_cast<long long>(count) * (part + 1) / parts);
        builder.blocks.reserve(static_cast<std::size_t>(last - first) / kLayoutBlockRows + 1);
        for (int line = first; line < last; ++line) {
            builder.linesLeft = static_cast<std::uint32_t>(last - line);
            LayOutLine(breaker, lines.GetLineNode(line)->Text(), [&](std::uint32_t start, std::uint32_t length, int indent) {
                builder.Append(static_cast<std::uint32_t>(line), start, length, indent);
            });
        }
        std::vector<CLayoutList::Block>().swap(builder.spare);
    };
    RunParts(parts, build);

    std::size_t blocks = 0;
    for (const Builder& builder : builders) blocks += builder.blocks.size();
    layout.m_blocks.reserve(blocks);
    for (Builder& builder : builders)
        for (CLayoutList::Block& block : builder.blocks) layout.m_blocks.push_back(std::move(block));
    layout.Renumber(0);
    layout.CheckInvariants(lines);
}

// ---- The table ------------------------------------------------------------------------------------

CLayoutList::Node CLayoutList::Node::Next() const {
    if (!m_list) return {};
    if (m_index + 1 < m_list->m_blocks[m_block].rows.size()) return {m_list, m_block, m_index + 1};
    if (m_block + 1 < m_list->m_blocks.size()) return {m_list, m_block + 1, 0};
    return {};
}

CLayoutList::Node CLayoutList::Node::Prev() const {
    if (!m_list) return {};
    if (m_index > 0) return {m_list, m_block, m_index - 1};
    if (m_block > 0) {
        const auto size = static_cast<std::uint32_t>(m_list->m_blocks[m_block - 1].rows.size());
        return {m_list, m_block - 1, size - 1};
    }
    return {};
}

LayoutLine CLayoutList::Node::Entry() const {
    LayoutLine entry = Record();
    entry.logicalLine += m_list->m_blocks[m_block].baseLine;
    return entry;
}

int CLayoutList::Node::Row() const {
    return m_list ? static_cast<int>(m_list->m_blocks[m_block].firstRow + m_index) : -1;
}

void CLayoutList::Node::SetColourCarry(const LayoutLine& carry) const {
    LayoutLine& record = Record();
    record.lexState = carry.lexState;
    record.lexBasis = carry.lexBasis;
    record.pendingQuote = carry.pendingQuote;
    record.tokenBold = carry.tokenBold;
    record.tokenLength = carry.tokenLength;
    record.tokenColour = carry.tokenColour;
}

CLayoutList::Place CLayoutList::Locate(std::uint32_t row) const {
    auto holds = [&](std::uint32_t b) {
        const Block& block = m_blocks[b];
        return row >= block.firstRow && row - block.firstRow < block.rows.size();
    };
    std::uint32_t b = m_cacheBlock;
    if (b >= m_blocks.size() || !holds(b)) {
        if (b + 1 < m_blocks.size() && holds(b + 1)) {
            ++b;  // the next block: walking forwards
        } else {
            const auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), row,
                                             [](std::uint32_t r, const Block& block) { return r < block.firstRow; });
            b = static_cast<std::uint32_t>(it - m_blocks.begin()) - 1;
        }
        m_cacheBlock = b;
    }
    return {b, row - m_blocks[b].firstRow};
}

std::uint32_t CLayoutList::LowerBoundLine(std::uint32_t line) const {
    // The first block whose first row's line is at least `line`; the row sought lies in the block
    // before it, or is that block's first row.
    const auto it = std::partition_point(m_blocks.begin(), m_blocks.end(), [&](const Block& block) {
        return block.baseLine + block.rows.front().logicalLine < line;
    });
    if (it == m_blocks.begin()) return 0;
    const Block& block = *(it - 1);
    const auto row = std::partition_point(block.rows.begin(), block.rows.end(), [&](const LayoutLine& record) {
        return block.baseLine + record.logicalLine < line;
    });
    return block.firstRow + static_cast<std::uint32_t>(row - block.rows.begin());
}

int CLayoutList::LineCount() const {
    if (m_pLineList) return m_pLineList->GetLineCount();
    if (m_count == 0) return 0;
    const Block& last = m_blocks.back();
    return static_cast<int>(last.baseLine + last.rows.back().logicalLine) + 1;
}

LayoutLine CLayoutList::GetEntry(int row) const {
    if (row < 0 || static_cast<std::uint32_t>(row) >= m_count) {
        LayoutLine past;
        past.logicalLine = static_cast<std::uint32_t>(LineCount());
        return past;
    }
    const Place at = Locate(static_cast<std::uint32_t>(row));
    LayoutLine entry = m_blocks[at.block].rows[at.index];
    entry.logicalLine += m_blocks[at.block].baseLine;
    return entry;
}

CLayoutList::Node CLayoutList::GetNode(int row) {
    if (row < 0 || static_cast<std::uint32_t>(row) >= m_count) return {};
    const Place at = Locate(static_cast<std::uint32_t>(row));
    return {this, at.block, at.index};
}

int CLayoutList::GetSegmentStart(int row) const {
    if (row < 0 || static_cast<std::uint32_t>(row) >= m_count) return row;
    return static_cast<int>(LowerBoundLine(LineAt(Locate(static_cast<std::uint32_t>(row)))));
}

int CLayoutList::CountSegmentsBefore(int row) const {
    if (row < 0 || static_cast<std::uint32_t>(row) >= m_count) return 0;
    return row - GetSegmentStart(row);
}

int CLayoutList::CountSegmentsAfter(int row) const {
    if (row < 0 || static_cast<std::uint32_t>(row) >= m_count) return 0;
    const std::uint32_t line = LineAt(Locate(static_cast<std::uint32_t>(row)));
    return static_cast<int>(LowerBoundLine(line + 1)) - row - 1;
}

int CLayoutList::GetLogicalLine(int row, int* rowsBefore) const {
    if (row < 0 || static_cast<std::uint32_t>(row) >= m_count) {
        if (rowsBefore) *rowsBefore = 0;
        return LineCount();
    }
    const std::uint32_t line = LineAt(Locate(static_cast<std::uint32_t>(row)));
    if (rowsBefore) *rowsBefore = row - static_cast<int>(LowerBoundLine(line));
    return static_cast<int>(line);
}

TextPos CLayoutList::ToLogicalPos(DisplayPos display) const {
    if (m_count == 0) return UnwrappedLogicalPos(display);
    return ToLogicalPosAt(display);
}

TextPos CLayoutList::ToLogicalPosAt(DisplayPos display) const {
    if (display.line < 0 || static_cast<std::uint32_t>(display.line) >= m_count) return {LineCount(), 0};
    const LayoutLine entry = GetEntry(display.line);
    return {static_cast<int>(entry.logicalLine), static_cast<int>(entry.startOffset) + display.offset};
}

DisplayPos CLayoutList::ToLayoutPos(TextPos logical) const {
    if (m_count == 0) return UnwrappedDisplayPos(logical);
    const Block& last = m_blocks.back();
    const std::uint32_t lastLine = last.baseLine + last.rows.back().logicalLine;
    const std::uint32_t line = logical.line < 0 ? 0 : std::min(static_cast<std::uint32_t>(logical.line), lastLine);
    const std::uint32_t wanted = logical.offset < 0 ? 0 : static_cast<std::uint32_t>(logical.offset);
    // The line's rows are [first, end); the row is the last of them that starts at or before the
    // offset, so that the end of a row the line continues is the next row's start.
    const std::uint32_t first = LowerBoundLine(line);
    std::uint32_t lo = first, hi = LowerBoundLine(line + 1);
    if (hi == first) hi = first + 1;  // a line missing from the table: its place
    while (hi - lo > 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const Place at = Locate(mid);
        if (m_blocks[at.block].rows[at.index].startOffset <= wanted)
            lo = mid;
        else
            hi = mid;
    }
    lo = std::min(lo, m_count - 1);
    const LayoutLine entry = GetEntry(static_cast<int>(lo));
    std::uint32_t inRow = wanted >= entry.startOffset ? wanted - entry.startOffset : 0;
    if (entry.logicalLine != line) inRow = 0;
    return DisplayPos{static_cast<int>(lo), static_cast<int>(std::min(inRow, entry.length))};
}

int CLayoutList::GetFirstLayoutLine(int line) const {
    if (line <= 0) return 0;
    return static_cast<int>(LowerBoundLine(static_cast<std::uint32_t>(line)));
}

void CLayoutList::Clear() {
    std::vector<Block>().swap(m_blocks);
    m_count = 0;
    m_cacheBlock = 0;
    m_generation = 0xFFFFFFFF;
}

std::size_t CLayoutList::GetMemoryBytes() const {
    std::size_t bytes = sizeof(*this) + m_blocks.capacity() * sizeof(Block);
    for (const Block& block : m_blocks) bytes += block.rows.capacity() * sizeof(LayoutLine);
    return bytes;
}

void CLayoutList::BlockBuilder::Append(std::uint32_t line, std::uint32_t startOffset, std::uint32_t length,
                                       int indent) {
    if (blocks.empty() || blocks.back().rows.size() >= kLayoutBlockRows) {
        Block& block = blocks.emplace_back();
        if (!spare.empty()) {
            block.rows = std::move(spare.back().rows);
            spare.pop_back();
            block.rows.clear();
        }
        block.baseLine = line;
        // A small document gets a small block; a block never grows past its bound.
        block.rows.reserve(std::min<std::size_t>(kLayoutBlockRows, linesLeft + 8));
    }
    Block& block = blocks.back();
    if (block.rows.size() == block.rows.capacity())
        block.rows.reserve(std::min<std::size_t>(kLayoutBlockRows, 2 * block.rows.capacity()));
    LayoutLine& record = block.rows.emplace_back();
    record.logicalLine = line - block.baseLine;
    record.startOffset = startOffset;
    record.length = length;
    record.indent = static_cast<std::uint16_t>(indent);
    ++count;
}

void CLayoutList::Renumber(std::size_t fromBlock) {
    std::uint32_t row = 0;
    if (fromBlock > 0 && fromBlock <= m_blocks.size()) {
        const Block& before = m_blocks[fromBlock - 1];
        row = before.firstRow + static_cast<std::uint32_t>(before.rows.size());
    } else {
        fromBlock = 0;
    }
    for (std::size_t b = fromBlock; b < m_blocks.size(); ++b) {
        m_blocks[b].firstRow = row;
        row += static_cast<std::uint32_t>(m_blocks[b].rows.size());
    }
    m_count = row;
}

void CLayoutList::Splice(std::uint32_t first, std::uint32_t count, const std::vector<LayoutLine>& rows,
                         int lineDelta) {
    const auto delta = static_cast<std::uint32_t>(lineDelta);
    // The place of `first`: a row of a block, or the end of the last block.
    std::size_t b;
    std::uint32_t i;
    if (first < m_count) {
        const Place at = Locate(first);
        b = at.block;
        i = at.index;
    } else {
        b = m_blocks.size() - 1;
        i = static_cast<std::uint32_t>(m_blocks[b].rows.size());
    }

    // Remove the old rows, which may run on into the following blocks.
    {
        Block& block = m_blocks[b];
        const auto take = std::min<std::size_t>(count, block.rows.size() - i);
        block.rows.erase(block.rows.begin() + i, block.rows.begin() + i + static_cast<std::ptrdiff_t>(take));
        count -= static_cast<std::uint32_t>(take);
        std::size_t emptied = b + 1;  // the blocks removed whole follow this one
        for (std::size_t next = b + 1; count > 0 && next < m_blocks.size(); ++next) {
            std::vector<LayoutLine>& more = m_blocks[next].rows;
            const auto gone = std::min<std::size_t>(count, more.size());
            more.erase(more.begin(), more.begin() + static_cast<std::ptrdiff_t>(gone));
            count -= static_cast<std::uint32_t>(gone);
            if (more.empty()) emptied = next + 1;
        }
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                       m_blocks.begin() + static_cast<std::ptrdiff_t>(emptied));
    }

    // Later lines move by lineDelta: the rest of this block row by row, later blocks by their base.
    if (delta != 0) {
        for (std::size_t k = i; k < m_blocks[b].rows.size(); ++k) m_blocks[b].rows[k].logicalLine += delta;
        for (std::size_t next = b + 1; next < m_blocks.size(); ++next) m_blocks[next].baseLine += delta;
    }

    // Insert the new rows: into the block when it stays small, else as blocks of their own between
    // the two halves of it.
    Block& block = m_blocks[b];
    std::size_t tidyTo = b + 2;
    if (block.rows.size() + rows.size() <= 2 * static_cast<std::size_t>(kLayoutBlockRows)) {
        const std::size_t size = block.rows.size() + rows.size();
        if (block.rows.capacity() < size) block.rows.reserve(size + kLayoutBlockRows / 16);
        const auto at = block.rows.insert(block.rows.begin() + i, rows.begin(), rows.end());
        for (auto it = at; it != at + static_cast<std::ptrdiff_t>(rows.size()); ++it) it->logicalLine -= block.baseLine;
    } else {
        std::vector<Block> added;
        for (std::size_t from = 0; from < rows.size(); from += kLayoutBlockRows) {
            Block& piece = added.emplace_back();
            piece.baseLine = rows[from].logicalLine;
            const std::size_t to = std::min(rows.size(), from + kLayoutBlockRows);
            piece.rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to));
            for (LayoutLine& record : piece.rows) record.logicalLine -= piece.baseLine;
        }
        if (i < block.rows.size()) {
            Block& tail = added.emplace_back();
            tail.baseLine = block.baseLine;
            tail.rows.assign(block.rows.begin() + i, block.rows.end());
            block.rows.erase(block.rows.begin() + i, block.rows.end());
            block.rows.shrink_to_fit();
        }
        tidyTo += added.size();
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
    }

    // No block stays empty; a small one joins its successor while the two fit one block's bound.
    std::size_t tidyFrom = b > 0 ? b - 1 : 0;
    for (std::size_t k = tidyFrom; k < m_blocks.size() && k <= tidyTo;) {
        Block& here = m_blocks[k];
        if (here.rows.empty()) {
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        if (k + 1 < m_blocks.size() && here.rows.size() < kLayoutBlockRows / 4 &&
            here.rows.size() + m_blocks[k + 1].rows.size() <= 2 * static_cast<std::size_t>(kLayoutBlockRows)) {
            Block& next = m_blocks[k + 1];
            const std::uint32_t rebase = next.baseLine - here.baseLine;
            here.rows.reserve(here.rows.size() + next.rows.size());
            for (LayoutLine record : next.rows) {
                record.logicalLine += rebase;
                here.rows.push_back(record);
            }
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            continue;
        }
        ++k;
    }
    m_cacheBlock = 0;
    Renumber(tidyFrom);
}

void CLayoutList::UpdateRows(const CLineList& lines, const CTypeProp* type, int wrapColumn, int firstRow,
                             int changedEndLine, TextPos cursorLogical, int lineDelta, int& rowsReplaced,
                             int& rowsWritten, DisplayPos* cursorDisplay, const LayoutEdit* edit,
                             int* firstWritten) {
    rowsReplaced = 0;
    rowsWritten = 0;
    const int lineCount = lines.GetLineCount();
    std::uint32_t start = 0;
    std::uint32_t firstLine = 0;
    if (m_count > 0 && lineCount > 0) {
        start = static_cast<std::uint32_t>(GetSegmentStart(std::clamp(firstRow, 0, static_cast<int>(m_count) - 1)));
        firstLine = LineAt(Locate(start));
        // The lines before the edit's own are as they were, whatever row the caller began at.
        if (edit && edit->at.line > static_cast<int>(firstLine) && edit->at.line < lineCount) {
            const std::uint32_t row = LowerBoundLine(static_cast<std::uint32_t>(edit->at.line));
            if (row < m_count && LineAt(Locate(row)) == static_cast<std::uint32_t>(edit->at.line)) {
                start = row;
                firstLine = static_cast<std::uint32_t>(edit->at.line);
            }
        }
    }
    if (m_count == 0 || lineCount == 0 || firstLine >= static_cast<std::uint32_t>(lineCount)) {
        // Nothing to update in place: the whole document, as the table's owner would build it.
        const std::uint32_t generation = m_generation;
        rowsReplaced = static_cast<int>(m_count);
        BuildLayoutRows(lines, type, wrapColumn, *this);
        m_generation = generation;
        rowsWritten = static_cast<int>(m_count);
        if (firstWritten) *firstWritten = 0;
        if (cursorDisplay && cursorLogical.line >= 0 && cursorLogical.line < lineCount)
            *cursorDisplay = ToLayoutPos(cursorLogical);
        return;
    }

    const int lastLine = std::clamp(changedEndLine, static_cast<int>(firstLine), lineCount - 1);
    const long long oldEnd = std::max<long long>(static_cast<long long>(changedEndLine) - lineDelta, firstLine);
    const std::uint32_t replaced =
        LowerBoundLine(static_cast<std::uint32_t>(std::min<long long>(oldEnd + 1, 0xFFFFFFFFll))) - start;

    const RowBreaker breaker(type, wrapColumn, true);
    // The rows of the edit's line before the first that it may change stay as they are.
    const std::uint32_t resume =
        edit && edit->at.line == static_cast<int>(firstLine)
            ? FirstRowAnEditMayChange(breaker, lines.GetLineNode(static_cast<int>(firstLine))->Text(), start, edit->at)
            : start;
    // A state kept may rest on text after the edit's place, unless that was the line's end.
    if (resume > start + 1 && !edit->appended) ForgetColourStates(start + 1, resume);
    const LayoutLine resumed = GetEntry(static_cast<int>(resume));
    const std::size_t resumeOffset = resume > start ? resumed.startOffset : 0;
    const int resumeIndent = resume > start ? resumed.indent : 0;
    std::vector<LayoutLine> rows;
    for (int line = static_cast<int>(firstLine); line <= lastLine; ++line) {
        const bool first = line == static_cast<int>(firstLine);
        LayOutLineFrom(breaker, lines.GetLineNode(line)->Text(), first ? resumeOffset : 0, first ? resumeIndent : 0,
                       [&](std::uint32_t offset, std::uint32_t length, int indent) {
            if (cursorDisplay && cursorLogical.line == line && cursorLogical.offset >= static_cast<int>(offset) &&
                cursorLogical.offset <= static_cast<int>(offset + length))
                *cursorDisplay = {static_cast<int>(resume + rows.size()), cursorLogical.offset - static_cast<int>(offset)};
            LayoutLine& record = rows.emplace_back();
            record.logicalLine = static_cast<std::uint32_t>(line);
            record.startOffset = offset;
            record.length = length;
            record.indent = static_cast<std::uint16_t>(indent);
        });
    }
    Splice(resume, replaced - (resume - start), rows, lineDelta);
    rowsReplaced = static_cast<int>(replaced - (resume - start));
    rowsWritten = static_cast<int>(rows.size());
    if (firstWritten) *firstWritten = static_cast<int>(resume);
}

// A row that breaks rests on the bytes up to the character that did not fit, and the first row on its
// line-head symbol too. An edit at `edit` leaves every row of its line before the first row whose
// bytes it changes, and before the row whose reach it changes: the rows after the first all start at
// the continuation indent, and without backspaces moving the column back each reaches at least as far
// as the row before it, so the search goes back from the edit's row to the first row whose row before
// reaches no further than the edit. The first row, which may reach into its head, is broken again to
// see that it stands. `start` is the line's first row; `text` its text after the edit.
std::uint32_t CLayoutList::FirstRowAnEditMayChange(const RowBreaker& breaker, std::string_view text,
                                                   std::uint32_t start, const TextPos& edit) const {
    const std::uint32_t end = LowerBoundLine(LineAt(Locate(start)) + 1);
    if (edit.offset <= 0 || end - start < 2 || breaker.Overstrikes()) return start;
    const auto at = static_cast<std::uint32_t>(edit.offset);
    // The row that held the edit's place.
    std::uint32_t row = start, hi = end;
    while (hi - row > 1) {
        const std::uint32_t mid = row + (hi - row) / 2;
        if (GetEntry(static_cast<int>(mid)).startOffset <= at)
            row = mid;
        else
            hi = mid;
    }
    if (row == start) return start;
    const char* const lineEnd = text.data() + text.size();
    {
        const char* pos = text.data();
        int indent = 0;
        if (breaker.FindRowEnd(pos, lineEnd, indent, 0)) return start;
        if (static_cast<std::size_t>(pos - text.data()) != GetEntry(static_cast<int>(start)).length ||
            indent != GetEntry(static_cast<int>(start) + 1).indent)
            return start;
    }
    for (; row > start + 1; --row) {
        const LayoutLine before = GetEntry(static_cast<int>(row) - 1);
        if (before.startOffset > text.size()) return start;
        const char* pos = text.data() + before.startOffset;
        int indent = before.indent;
        std::size_t reach = 0;
        breaker.FindRowEnd(pos, lineEnd, indent, static_cast<int>(before.startOffset), &reach);
        if (before.startOffset + reach <= at) break;
    }
    return row;
}

void CLayoutList::ForgetColourStates(std::uint32_t first, std::uint32_t end) {
    CLayoutList::Node node = GetNode(static_cast<int>(first));
    for (std::uint32_t row = first; row < end && node; ++row, node = node.Next()) node.SetLexState(kLexNotComputed);
}

// ---- Invariants ----------------------------------------------------------------------------------------

std::string CLayoutList::FindFault(const CLineList& lines, int firstRow, int endRow) const {
    const auto number = [](auto n) { return std::to_string(n); };
    std::uint32_t counted = 0;
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const Block& block = m_blocks[b];
        if (block.rows.empty()) return "block " + number(b) + " is empty";
        if (block.firstRow != counted)
            return "block " + number(b) + " starts at row " + number(block.firstRow) + ", not " + number(counted);
        counted += static_cast<std::uint32_t>(block.rows.size());
    }
    if (counted != m_count) return "the count is " + number(m_count) + " rows, the blocks hold " + number(counted);
    if (m_count == 0) return {};

    const auto lineCount = static_cast<std::uint32_t>(lines.GetLineCount());
    const auto lineBytes = [&](std::uint32_t line) {
        return static_cast<std::uint32_t>(lines.GetLineNode(static_cast<int>(line))->Text().size());
    };
    const std::uint32_t first = firstRow > 0 ? std::min(static_cast<std::uint32_t>(firstRow) - 1, m_count - 1) : 0;
    const std::uint32_t end =
        endRow < 0 ? m_count : std::min(static_cast<std::uint32_t>(endRow) + 1, m_count);
    LayoutLine before = GetEntry(static_cast<int>(first) - 1);
    Place at = Locate(first);
    std::uint32_t bytes = 0, beforeBytes = 0;  // the lengths of the row's line and of the line before it
    for (std::uint32_t row = first; row < end; ++row) {
        const Block& block = m_blocks[at.block];
        LayoutLine entry = block.rows[at.index];
        entry.logicalLine += block.baseLine;
        // Named only once a fault is found: the check runs after every update of the suites.
        const auto where = [&] {
            return "row " + number(row) + " (line " + number(entry.logicalLine) + ", bytes " + number(entry.startOffset) +
                   " to " + number(entry.startOffset + entry.length) + ")";
        };
        if (entry.logicalLine >= lineCount) return where() + " is past the " + number(lineCount) + " lines";
        if (row == first && row > 0 && before.logicalLine >= lineCount)
            return where() + " follows a row past the " + number(lineCount) + " lines";
        if (row == first || entry.logicalLine != before.logicalLine) {
            beforeBytes = bytes;
            bytes = lineBytes(entry.logicalLine);
        }
        if (entry.startOffset + entry.length > bytes) return where() + " runs past the line's " + number(bytes) + " bytes";
        if (row == 0) {
            if (entry.logicalLine != 0 || entry.startOffset != 0) return where() + " is not the text's start";
        } else if (entry.logicalLine == before.logicalLine) {
            if (entry.startOffset != before.startOffset + before.length)
                return where() + " does not start where the row before it ends, at byte " +
                       number(before.startOffset + before.length);
        } else if (entry.logicalLine != before.logicalLine + 1 || entry.startOffset != 0) {
            return where() + " does not start the line after the row before it (line " + number(before.logicalLine) + ")";
        } else if (before.startOffset + before.length != (row == first ? lineBytes(before.logicalLine) : beforeBytes)) {
            return where() + " follows a row that leaves line " + number(before.logicalLine) + " unfinished";
        }
        if (row + 1 == m_count && (entry.logicalLine + 1 != lineCount || entry.startOffset + entry.length != bytes))
            return where() + " is the last row, but the text ends at line " + number(lineCount - 1);
        before = entry;
        if (++at.index == block.rows.size()) {
            ++at.block;
            at.index = 0;
        }
    }
    return {};
}
