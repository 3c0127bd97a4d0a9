// The line layout: row breaking against a table and against fold, column measuring against expand,
// the table's conversions and nodes, the line-head parser, and the update after edits against a full
// rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "zkutil/tests/oracle.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/text/sjis.h"
#include "zuka/view/layout/columns.h"
#include "zuka/view/layout/head_symbol.h"
#include "zuka/view/layout/layout.h"

// Shift-JIS characters of the fixtures.
#define J_A "\x82\xa0"      // あ
#define J_I "\x82\xa2"      // い
#define J_U "\x82\xa4"      // う
#define J_E "\x82\xa6"      // え
#define J_O "\x82\xa8"      // お
#define J_KA "\x82\xa9"     // か
#define J_KAN "\x8a\xbf"    // 漢
#define J_MARU "\x81\x42"   // 。 (class 1)
#define J_TEN "\x81\x41"    // 、 (class 1)
#define J_BAR "\x81\x5b"    // ー (class 2)
#define J_OPEN "\x81\x75"   // 「 (class 4)
#define J_CLOSE "\x81\x76"  // 」 (class 2)
#define J_DOT "\x81\x45"    // ・ (the first bullet)
#define J_MARK "\x81\x9b"   // ○ (a bullet and a number prefix)
#define J_DAI "\x91\xe6"    // 第
#define J_SHOU "\x8f\xcd"   // 章
#define J_ONE "\x87\x40"    // ①
#define J_TWENTY "\x87\x53" // ⑳
#define J_ROMAN4 "\x87\x57" // Ⅳ
#define J_THREE "\x8e\x4f"  // 三
#define J_FW1 "\x82\x50"    // １
#define J_FW2 "\x82\x51"    // ２
#define J_FWDOT "\x81\x44"  // ．

namespace {

constexpr DWORD kWW = kTypeOptWordWrap;
constexpr DWORD kIndent = kTypeOptIndentRows;
constexpr DWORD kHang = kTypeOptHangBlanks;
constexpr DWORD kOver = kTypeOptOverstrike;

// The application options with the kinsoku strings that a fresh installation has.
class KinsokuEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row) {
            const std::string_view key = row->key;
            if (key == "burasageChras" || key == "gyoutouKinsokuChras" || key == "gyoumatsuKinsokuChras")
                m_options.*row->field = row->defaultValue;
        }
        m_options.BuildKinsokuTables();
        ZukaApp().options = &m_options;
    }
    void TearDown() override { ZukaApp().options = nullptr; }

private:
    CAppOptions m_options;
};
const auto* const g_kinsokuEnvironment = ::testing::AddGlobalTestEnvironment(new KinsokuEnvironment);

std::unique_ptr<CTypeProp> MakeType(DWORD option, bool kinsoku, BYTE tabStop = 4, const char* name = "Text") {
    auto type = std::make_unique<CTypeProp>(name);
    type->SetDefaults();
    type->option = option;
    type->kinsoku = kinsoku ? 1 : 0;
    type->tabStop = tabStop;
    return type;
}

// Lines of a text as a document holds them: each with its line end, the last without one.
void LoadText(CLineList& lines, std::string_view text) {
    lines.RemoveAll();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.AppendLine(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    lines.AppendLine(text.substr(start));
}

struct Rows {
    std::vector<std::string> texts;
    std::vector<int> indents;
};

// The rows of one logical line, as a full build lays them out: FindRowEnd until the line ends.
Rows BreakLine(std::string_view text, const CTypeProp* type, int wrap) {
    Rows rows;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* pos = begin;
    int indent = 0;
    for (;;) {
        const char* const rowStart = pos;
        rows.indents.push_back(indent);
        const bool ended = FindRowEnd(pos, end, indent, static_cast<int>(rowStart - begin), type, wrap);
        rows.texts.emplace_back(rowStart, pos);
        if (ended || rows.texts.size() > 1000) break;
    }
    return rows;
}

// The first difference between a table and a full rebuild, empty when none.
std::string DiffTables(const CLayoutList& layout, const CLayoutList& fresh) {
    std::ostringstream out;
    if (layout.GetCount() != fresh.GetCount())
        out << "rows " << layout.GetCount() << " instead of " << fresh.GetCount() << "; ";
    const int count = std::min(layout.GetCount(), fresh.GetCount());
    for (int row = 0; row < count; ++row) {
        const LayoutLine a = layout.GetEntry(row), b = fresh.GetEntry(row);
        if (a.logicalLine != b.logicalLine || a.startOffset != b.startOffset || a.length != b.length ||
            a.indent != b.indent) {
            out << "row " << row << ": {" << a.logicalLine << ", " << a.startOffset << ", " << a.length << ", "
                << a.indent << "} instead of {" << b.logicalLine << ", " << b.startOffset << ", " << b.length << ", "
                << b.indent << "}";
            break;
        }
    }
    return out.str();
}

std::string DiffFromRebuild(const CLayoutList& layout, const CLineList& lines, const CTypeProp* type, int wrap) {
    CLayoutList fresh;
    BuildLayoutRows(lines, type, wrap, fresh);
    return DiffTables(layout, fresh);
}

// ---- Row breaking ---------------------------------------------------------------------------------

struct BreakCase {
    const char* name;
    std::string text;
    int wrap;
    DWORD option;
    bool kinsoku;
    std::vector<std::string> rows;
    std::vector<int> indents = {};  // empty: every row at 0
    BYTE tabStop = 4;
    const char* tabPositions = nullptr;  // the text form, columns + 1
    const char* typeName = "Text";
};

TEST(RowBreaking, Table) {
    const BreakCase cases[] = {
        {"a line as wide as the column takes one row, its line end hangs", "abcdefghij\r\n", 10, 0, false,
         {"abcdefghij\r\n"}},
        {"a wider line breaks at the column", "abcdefghijk\n", 10, 0, false, {"abcdefghij", "k\n"}},
        {"empty line", "", 10, 0, false, {""}},
        {"line end only", "\r\n", 10, 0, false, {"\r\n"}},
        {"word wrap breaks before words", "hello world again", 8, kWW, false, {"hello ", "world ", "again"}},
        {"word wrap: a word ending at the column stays, the blank moves on", "abcde fgh", 5, kWW, false,
         {"abcde", " fgh"}},
        {"a word longer than the row is broken inside", "abcdefghijkl mn", 5, kWW, false,
         {"abcde", "fghij", "kl mn"}},
        {"hanging blanks stay on the row, the next row starts at the text", "abcde   fgh", 5, kHang, false,
         {"abcde   ", "fgh"}},
        {"blanks that do not hang count", "abcde   fgh", 5, 0, false, {"abcde", "   fg", "h"}},
        {"class 1 at the column hangs", J_A J_I J_U J_E J_O J_MARU J_KA, 10, 0, true,
         {J_A J_I J_U J_E J_O J_MARU, J_KA}},
        {"several hanging characters in a row", J_A J_I J_U J_E J_O J_TEN J_MARU J_KA, 10, 0, true,
         {J_A J_I J_U J_E J_O J_TEN J_MARU, J_KA}},
        {"without kinsoku class 1 starts a row", J_A J_I J_U J_E J_O J_MARU J_KA, 10, 0, false,
         {J_A J_I J_U J_E J_O, J_MARU J_KA}},
        {"a hanging full stop before the line end", J_A J_I J_U J_E J_O J_MARU "\r\n", 10, 0, true,
         {J_A J_I J_U J_E J_O J_MARU "\r\n"}},
        {"class 2 takes the character before it along", J_A J_I J_U J_E J_O J_BAR, 10, 0, true,
         {J_A J_I J_U J_E, J_O J_BAR}},
        {"without kinsoku class 2 starts a row", J_A J_I J_U J_E J_O J_BAR, 10, 0, false,
         {J_A J_I J_U J_E J_O, J_BAR}},
        {"class 4 at the column moves on with the character after it", J_A J_I J_U J_E J_OPEN J_O, 10, 0, true,
         {J_A J_I J_U J_E, J_OPEN J_O}},
        {"without kinsoku class 4 ends a row", J_A J_I J_U J_E J_OPEN J_O, 10, 0, false,
         {J_A J_I J_U J_E J_OPEN, J_O}},
        {"a run of class 4 moves whole", J_A J_I J_U J_OPEN J_OPEN J_O, 10, 0, true,
         {J_A J_I J_U, J_OPEN J_OPEN J_O}},
        {"kinsoku with word wrap: a bracketed word moves with its bracket", "xx" J_OPEN "word" J_CLOSE, 8, kWW, true,
         {"xx", J_OPEN "word" J_CLOSE}},
        {"kinsoku without word wrap breaks words", "ab cdefgh", 5, 0, true, {"ab cd", "efgh"}},
        {"a double-byte character wider than the row takes a row of its own", J_A J_I "\n", 1, 0, false,
         {J_A, J_I, "\n"}},
        {"a tab that passes the column moves on", "abcdef\tg", 7, 0, false, {"abcdef", "\tg"}},
        {"tabs count to their stops", "ab\tcd\tef", 8, 0, false, {"ab\tcd\t", "ef"}},
        {"tab positions", "a\tb\tc", 10, 0, false, {"a\tb\t", "c"}, {}, 255, "4,11"},
        {"a tab past the last position advances one", "abcdefghijk\tmn", 13, 0, false, {"abcdefghijk\tm", "n"}, {},
         255, "4,11"},
        {"overstrike steps back over the character before", "abcdefgh\b\bij", 8, kOver, false,
         {"abcdefgh\b\bij"}},
        {"overstrike after a double-byte character steps back two", "abcdef" J_A "\bgh", 8, kOver, false,
         {"abcdef" J_A "\bgh"}},
        {"without overstrike a backspace is a column", "abcdefgh\b\bij", 8, 0, false, {"abcdefgh", "\b\bij"}},
        {"continuation rows under the text after a bullet", J_DOT " abcdefghijkl", 10, kIndent, false,
         {J_DOT " abcdefg", "hijkl"}, {0, 3}},
        {"an indented bullet", "  " J_DOT " abcdefghijkl", 10, kIndent, false, {"  " J_DOT " abcde", "fghij", "kl"},
         {0, 5, 5}},
        {"a numbered heading", "1.2 abcdefghijkl", 10, kIndent, false, {"1.2 abcdef", "ghijkl"}, {0, 4}},
        {"a tab after the bullet", J_DOT "\tabcdefghijkl", 10, kIndent, false, {J_DOT "\tabcdef", "ghijkl"}, {0, 4}},
        {"indented text without a symbol", "   abcdefghij", 8, kIndent, false, {"   abcde", "fghij"}, {0, 3}},
        {"no continuation indent without the option", J_DOT " abcdefghijkl", 10, 0, false,
         {J_DOT " abcdefg", "hijkl"}, {0, 0}},
        {"an indent that reaches the column becomes 0", "        " J_DOT " abcdefghijkl", 10, kIndent, false,
         {"        " J_DOT, " abcdefghi", "jkl"}, {0, 0, 0}},
        {"hanging blanks count into the indent", "   " J_DOT " abcdefghijkl", 10, kIndent | kHang, false,
         {"   " J_DOT " abcd", "efgh", "ijkl"}, {0, 6, 6}},
        {"the Output window indents no row", J_DOT " abcdefghijkl", 10, kIndent, false, {J_DOT " abcdefg", "hijkl"},
         {0, 0}, 4, nullptr, "output"},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto type = MakeType(c.option, c.kinsoku, c.tabStop, c.typeName);
        if (c.tabPositions) type->SetTabPositions(c.tabPositions);
        const Rows rows = BreakLine(c.text, type.get(), c.wrap);
        EXPECT_EQ(rows.texts, c.rows);
        const std::vector<int> indents = c.indents.empty() ? std::vector<int>(c.rows.size(), 0) : c.indents;
        EXPECT_EQ(rows.indents, indents);

        // The table's build lays out the same rows.
        CLineList lines;
        lines.RemoveAll();
        lines.AppendLine(c.text);
        CLayoutList layout;
        BuildLayoutRows(lines, type.get(), c.wrap, layout);
        ASSERT_EQ(layout.GetCount(), static_cast<int>(c.rows.size()));
        for (int row = 0; row < layout.GetCount(); ++row) {
            const LayoutLine entry = layout.GetEntry(row);
            EXPECT_EQ(c.text.substr(entry.startOffset, entry.length), c.rows[row]);
            EXPECT_EQ(entry.indent, indents[row]);
            EXPECT_EQ(entry.lexState, kLexNotComputed);
        }
    }
}

// With nothing but plain breaking (no word wrap, no kinsoku, blanks counted) the rows of ASCII text
// are what fold makes of it, at every width.
TEST(RowBreaking, PlainRowsEqualFold) {
    if (!zk::oracle::available("fold")) GTEST_SKIP() << "fold is not installed";
    std::mt19937 rng(15);
    std::string text;
    for (int line = 0; line < 120; ++line) {
        const int length = line % 7 == 0 ? 0 : static_cast<int>(rng() % 260);
        for (int i = 0; i < length; ++i)
            text.push_back(rng() % 5 == 0 ? ' ' : static_cast<char>(0x21 + rng() % 94));
        text.push_back('\n');
    }
    CLineList lines;
    LoadText(lines, text);
    auto type = MakeType(0, false);
    zk::oracle::TempDir dir;
    const std::string path = dir.file("text");
    zk::oracle::writeFile(path, text);
    for (int width = 1; width <= 100; ++width) {
        SCOPED_TRACE(width);
        CLayoutList layout;
        BuildLayoutRows(lines, type.get(), width, layout);
        std::string ours;
        for (int row = 0; row < layout.GetCount(); ++row) {
            const LayoutLine entry = layout.GetEntry(row);
            const std::string_view line = lines.GetLineText(static_cast<int>(entry.logicalLine));
            if (entry.logicalLine + 1 == static_cast<std::uint32_t>(lines.GetLineCount()) && line.empty())
                break;  // the empty line after the last line end, which fold does not see
            std::string_view bytes = line.substr(entry.startOffset, entry.length);
            if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
            ours.append(bytes).push_back('\n');
        }
        const zk::oracle::Result fold = zk::oracle::run({"fold", "-w", std::to_string(width), path});
        ASSERT_TRUE(fold.ok()) << fold.err;
        ASSERT_EQ(ours, fold.out);
    }
}

// ---- Columns --------------------------------------------------------------------------------------

// A walk reached from the point the last one stopped at, forward or back, ends where the walk from the
// start does: over tabs, backspaces under overstrike and lead bytes that pair with a tab, a backspace,
// another lead byte or nothing (at the end), whatever offsets are asked in whatever order.
TEST(Columns, MeasureFromAKnownPointEqualsTheWalkFromTheStart) {
    static const char* const kPieces[] = {"a", " ", "\t", "\b", J_A, J_KAN, "\x88\x9f" /* 亜, trail a lead byte */,
                                          "\x81", "\x81\t", "\x81\b", "\xe0\xe0"};
    std::mt19937 rng(12);
    for (const bool overstrike : {false, true})
        for (const std::uint8_t tabStop : {std::uint8_t{4}, std::uint8_t{8}}) {
            ColumnRules rules;
            rules.tabStop = tabStop;
            rules.overstrike = overstrike;
            for (int run = 0; run < 200; ++run) {
                std::string text;
                for (int n = static_cast<int>(rng() % 30); n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
                const int length = static_cast<int>(text.size()), indent = static_cast<int>(rng() % 3);
                ColumnPoint known{0, indent};
                for (int ask = 0; ask < 20; ++ask) {
                    const int n = static_cast<int>(rng() % (length + 2));
                    ASSERT_EQ(MeasureColumnsFrom(rules, text.data(), length, n, indent, known),
                              MeasureColumns(rules, text.data(), length, n, indent))
                        << "overstrike " << overstrike << ", tab stop " << int{tabStop} << ", offset " << n
                        << " of [" << text << "]";
                }
            }
        }
}

// Under LC_ALL=C expand counts every byte as a column, so a double-byte character is two columns
// there too, and a tab reaches the same stops.
TEST(Columns, MeasureColumnsEqualsExpand) {
    if (!zk::oracle::available("expand")) GTEST_SKIP() << "expand is not installed";
    static const char* const kDouble[] = {J_A, J_KA, J_KAN, J_MARU, J_OPEN, "\x88\x9f" /* 亜 */, "\x83\x41" /* ア */};
    std::mt19937 rng(8);
    std::vector<std::string> texts;
    for (int n = 0; n < 60; ++n) {
        std::string text;
        const int chars = static_cast<int>(rng() % 40);
        for (int i = 0; i < chars; ++i) {
            const unsigned pick = rng() % 10;
            if (pick < 2)
                text.push_back('\t');
            else if (pick < 5)
                text += kDouble[rng() % std::size(kDouble)];
            else
                text.push_back(static_cast<char>(0x20 + rng() % 95));
        }
        texts.push_back(text);
    }
    struct Stops {
        std::string option;
        BYTE tabStop;
        std::vector<int> positions;
    };
    const Stops stopsList[] = {{"2", 2, {}}, {"4", 4, {}}, {"8", 8, {}}, {"3,7,12,13,30", 255, {3, 7, 12, 13, 30}}};
    for (const Stops& stops : stopsList) {
        SCOPED_TRACE(stops.option);
        ColumnRules rules;
        rules.tabStop = stops.tabStop;
        rules.tabPositions = stops.positions;
        // Every prefix that ends on a character boundary, one per line.
        std::string input;
        std::vector<int> expected;
        for (const std::string& text : texts) {
            const int length = static_cast<int>(text.size());
            for (int n = 0; n <= length;) {
                input.append(text, 0, static_cast<std::size_t>(n)).push_back('\n');
                expected.push_back(MeasureColumns(rules, text.data(), length, n, 0));
                if (n == length) break;
                n += IsSjisLeadByte(static_cast<unsigned char>(text[n])) ? 2 : 1;
            }
        }
        const zk::oracle::Result expand = zk::oracle::runOnInput({"env", "LC_ALL=C", "expand", "-t", stops.option}, input);
        ASSERT_TRUE(expand.ok()) << expand.err;
        std::vector<int> lengths;
        std::size_t start = 0;
        for (std::size_t i = 0; i < expand.out.size(); ++i) {
            if (expand.out[i] != '\n') continue;
            lengths.push_back(static_cast<int>(i - start));
            start = i + 1;
        }
        ASSERT_EQ(lengths.size(), expected.size());
        for (std::size_t i = 0; i < lengths.size(); ++i) ASSERT_EQ(expected[i], lengths[i]) << "prefix " << i;
    }
}

// ---- The table ------------------------------------------------------------------------------------

class LayoutTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Enough rows for several blocks: long lines of three rows, short ones, empty ones.
        std::string text;
        for (int line = 0; line < 1500; ++line) {
            if (line % 5 == 3)
                text += "\r\n";
            else if (line % 5 == 4)
                text += "short\r\n";
            else
                text += "abcdefghijklmnopqrstuvwxy\r\n";
        }
        text += "last line without a line end";
        LoadText(m_lines, text);
        m_type = MakeType(0, false);
        BuildLayoutRows(m_lines, m_type.get(), 10, m_layout);
        m_layout.m_pLineList = &m_lines;
    }

    CLineList m_lines;
    std::unique_ptr<CTypeProp> m_type;
    CLayoutList m_layout;
};

TEST_F(LayoutTable, NodesWalkTheRowsInOrder) {
    const int count = m_layout.GetCount();
    ASSERT_GT(count, 3 * kLayoutBlockRows);
    CLayoutList::Node node = m_layout.GetNode(0);
    for (int row = 0; row < count; ++row, node = node.Next()) {
        ASSERT_TRUE(node) << row;
        ASSERT_EQ(node.Row(), row);
        const LayoutLine walked = node.Entry(), found = m_layout.GetEntry(row), direct = m_layout.GetNode(row).Entry();
        ASSERT_EQ(walked.logicalLine, found.logicalLine) << row;
        ASSERT_EQ(walked.startOffset, found.startOffset) << row;
        ASSERT_EQ(walked.length, found.length) << row;
        ASSERT_EQ(direct.logicalLine, found.logicalLine) << row;
        ASSERT_EQ(direct.startOffset, found.startOffset) << row;
    }
    EXPECT_FALSE(node);
    // Backwards from the last row, and by index in a scattered order.
    node = m_layout.GetNode(count - 1);
    for (int row = count - 1; row >= 0; --row, node = node.Prev()) {
        ASSERT_TRUE(node);
        ASSERT_EQ(node.Row(), row);
    }
    EXPECT_FALSE(node);
    for (int row : {count - 1, 0, count / 2, 1, count - 2, 1025, 1023, 1024, 2047, 3})
        EXPECT_EQ(m_layout.GetNode(row).Row(), row);
    EXPECT_FALSE(m_layout.GetNode(count));
    EXPECT_FALSE(m_layout.GetNode(-1));

    // The rows tile the lines: each line's rows start at 0 and follow each other to its end.
    std::uint32_t line = 0, offset = 0;
    for (int row = 0; row < count; ++row) {
        const LayoutLine entry = m_layout.GetEntry(row);
        if (entry.logicalLine != line) {
            ASSERT_EQ(offset, m_lines.GetLineText(static_cast<int>(line)).size());
            line = entry.logicalLine;
            offset = 0;
        }
        ASSERT_EQ(entry.logicalLine, line);
        ASSERT_EQ(entry.startOffset, offset);
        offset += entry.length;
    }
    EXPECT_EQ(line + 1, static_cast<std::uint32_t>(m_lines.GetLineCount()));
}

TEST_F(LayoutTable, PainterFieldsStayWithTheirRow) {
    CLayoutList::Node node = m_layout.GetNode(1500);
    node.SetLexState(0x0008);
    LayoutLine carry;
    carry.lexState = 0x1001;
    carry.indent = 77;  // not the painter's: stays
    carry.lexBasis = 5;
    carry.pendingQuote = 2;
    carry.tokenBold = 1;
    carry.tokenLength = 12;
    carry.tokenColour = 0x123456;
    m_layout.GetNode(1501).SetColourCarry(carry);
    EXPECT_EQ(m_layout.GetEntry(1500).lexState, 0x0008);
    const LayoutLine set = m_layout.GetEntry(1501);
    EXPECT_EQ(set.lexState, 0x1001);
    EXPECT_EQ(set.indent, 0);
    EXPECT_EQ(set.lexBasis, 5);
    EXPECT_EQ(set.pendingQuote, 2);
    EXPECT_EQ(set.tokenBold, 1);
    EXPECT_EQ(set.tokenLength, 12u);
    EXPECT_EQ(set.tokenColour, 0x123456u);
}

TEST_F(LayoutTable, Conversions) {
    const int count = m_layout.GetCount();
    const int lineCount = m_lines.GetLineCount();
    for (int row = 0; row < count; ++row) {
        const LayoutLine entry = m_layout.GetEntry(row);
        const int before = m_layout.CountSegmentsBefore(row);
        const int after = m_layout.CountSegmentsAfter(row);
        const int first = m_layout.GetSegmentStart(row);
        ASSERT_EQ(first, row - before);
        ASSERT_EQ(m_layout.GetEntry(first).startOffset, 0u);
        ASSERT_EQ(m_layout.GetFirstLayoutLine(static_cast<int>(entry.logicalLine)), first);
        int rowsBefore = -1;
        ASSERT_EQ(m_layout.GetLogicalLine(row, &rowsBefore), static_cast<int>(entry.logicalLine));
        ASSERT_EQ(rowsBefore, before);
        const bool lastOfLine = after == 0;
        ASSERT_EQ(lastOfLine, row + 1 == count || m_layout.GetEntry(row + 1).logicalLine != entry.logicalLine);

        // The end of a row and the start of the next row of its line are one logical position, and
        // that position shows at the start of the next row; the end of a line's last row stays there.
        const TextPos end = m_layout.ToLogicalPos({row, static_cast<int>(entry.length)});
        ASSERT_EQ(end.line, static_cast<int>(entry.logicalLine));
        ASSERT_EQ(end.offset, static_cast<int>(entry.startOffset + entry.length));
        if (!lastOfLine) {
            ASSERT_EQ(m_layout.ToLogicalPos({row + 1, 0}), end);
            ASSERT_EQ(m_layout.ToLayoutPos(end), (DisplayPos{row + 1, 0}));
        } else {
            ASSERT_EQ(m_layout.ToLayoutPos(end), (DisplayPos{row, static_cast<int>(entry.length)}));
        }
        // Every offset inside the row comes back to it.
        for (int offset = 0; offset < static_cast<int>(entry.length); offset += 3) {
            const TextPos logical = m_layout.ToLogicalPosAt({row, offset});
            ASSERT_EQ(m_layout.ToLogicalPos({row, offset}), logical);
            ASSERT_EQ(m_layout.ToLayoutPos(logical), (DisplayPos{row, offset}));
        }
    }

    // Past the end.
    const TextPos past{lineCount, 0};
    EXPECT_EQ(m_layout.ToLogicalPos({count, 0}), past);
    EXPECT_EQ(m_layout.ToLogicalPos({count + 7, 3}), past);
    EXPECT_EQ(m_layout.ToLogicalPosAt({count, 5}), past);
    const LayoutLine beyond = m_layout.GetEntry(count);
    EXPECT_EQ(beyond.logicalLine, static_cast<std::uint32_t>(lineCount));
    EXPECT_EQ(beyond.startOffset, 0u);
    EXPECT_EQ(beyond.length, 0u);
    EXPECT_EQ(beyond.lexState, kLexNotComputed);
    EXPECT_EQ(m_layout.GetEntry(-1).logicalLine, static_cast<std::uint32_t>(lineCount));
    int rowsBefore = -1;
    EXPECT_EQ(m_layout.GetLogicalLine(count, &rowsBefore), lineCount);
    EXPECT_EQ(rowsBefore, 0);
    EXPECT_EQ(m_layout.GetFirstLayoutLine(lineCount), count);
    EXPECT_EQ(m_layout.CountSegmentsBefore(count), 0);

    // Logical positions beyond the text are clamped: to the last line, to the end of a line's last row.
    const LayoutLine lastRow = m_layout.GetEntry(count - 1);
    EXPECT_EQ(m_layout.ToLayoutPos({lineCount + 3, 2}), (DisplayPos{m_layout.GetFirstLayoutLine(lineCount - 1), 2}));
    EXPECT_EQ(m_layout.ToLayoutPos({lineCount - 1, 100000}), (DisplayPos{count - 1, static_cast<int>(lastRow.length)}));
    EXPECT_EQ(m_layout.ToLayoutPos({0, 100000}), (DisplayPos{2, 7}));

    // With m_pLineList unset the table's own lines count.
    m_layout.m_pLineList = nullptr;
    EXPECT_EQ(m_layout.ToLogicalPos({count, 0}), past);
}

TEST(LayoutTableEmpty, ConversionsOfAnEmptyTable) {
    CLayoutList layout;
    EXPECT_EQ(layout.GetCount(), 0);
    EXPECT_FALSE(layout.GetNode(0));
    EXPECT_EQ(layout.ToLogicalPos({5, 7}), (TextPos{5, 7}));
    EXPECT_EQ(layout.ToLayoutPos({5, 7}), (DisplayPos{5, 7}));
    EXPECT_EQ(layout.ToLogicalPosAt({0, 3}), (TextPos{0, 0}));
    EXPECT_EQ(layout.GetEntry(0).logicalLine, 0u);
    CLineList lines;
    LoadText(lines, "a\nb\nc");
    layout.m_pLineList = &lines;
    EXPECT_EQ(layout.ToLogicalPosAt({0, 3}), (TextPos{3, 0}));
    EXPECT_EQ(layout.GetEntry(2).logicalLine, 3u);
}

TEST(LayoutTableMemory, AtMost32BytesPerRow) {
    std::string text;
    for (int line = 0; line < 20000; ++line) text += line % 3 ? "abcdefghij klmnopqrstu vwxyz\r\n" : "\r\n";
    CLineList lines;
    LoadText(lines, text);
    auto type = MakeType(kWW, true);
    CLayoutList layout;
    BuildLayoutRows(lines, type.get(), 12, layout);
    ASSERT_GT(layout.GetCount(), 40000);
    EXPECT_LE(layout.GetMemoryBytes(), 32u * static_cast<std::size_t>(layout.GetCount()));
    layout.Clear();
    EXPECT_EQ(layout.GetCount(), 0);
    EXPECT_EQ(layout.m_generation, 0xFFFFFFFFu);
}

// A large document is laid out in parts on several threads, into the storage of the table it
// replaces: the rows are those of each line laid out alone, in order, and the parts join up.
TEST(LayoutTableBuild, LargeDocumentsBuildInPartsAlike) {
    std::mt19937 rng(3);
    std::string text;
    const int lineCount = 2 * (1 << 16) + 123;
    for (int line = 0; line < lineCount; ++line) {
        static const char* const kLines[] = {"", J_DOT " abcdefg hijklmn opqrstu", J_A J_I J_U J_E J_O J_MARU J_KA J_KA,
                                             "short", "  1.2 words that wrap round"};
        text += kLines[rng() % std::size(kLines)];
        text += "\r\n";
    }
    CLineList lines;
    LoadText(lines, text);
    auto type = MakeType(kWW | kIndent, true);
    CLayoutList layout;
    BuildLayoutRows(lines, type.get(), 30, layout);  // a first build, with storage of its own
    for (int wrap : {9, 30}) {                       // more rows partly in reused storage, then fewer
        BuildLayoutRows(lines, type.get(), wrap, layout);
        SCOPED_TRACE(wrap);
        int row = 0;
        for (int line = 0; line < lines.GetLineCount(); ++line) {
            const std::string_view lineText = lines.GetLineText(line);
            const Rows rows = BreakLine(lineText, type.get(), wrap);
            for (std::size_t i = 0; i < rows.texts.size(); ++i, ++row) {
                const LayoutLine entry = layout.GetEntry(row);
                ASSERT_EQ(entry.logicalLine, static_cast<std::uint32_t>(line)) << row;
                ASSERT_EQ(lineText.substr(entry.startOffset, entry.length), rows.texts[i]) << row;
                ASSERT_EQ(entry.indent, rows.indents[i]) << row;
            }
        }
        ASSERT_EQ(row, layout.GetCount());
        // Conversions across the joins of the parts.
        for (int part = 1; part < GetLayoutBuildParts(lineCount); ++part) {
            const int line = static_cast<int>(static_cast<long long>(lineCount) * part / GetLayoutBuildParts(lineCount));
            const int first = layout.GetFirstLayoutLine(line);
            EXPECT_EQ(layout.GetEntry(first).logicalLine, static_cast<std::uint32_t>(line));
            EXPECT_EQ(layout.GetEntry(first).startOffset, 0u);
            EXPECT_EQ(layout.GetEntry(first - 1).logicalLine, static_cast<std::uint32_t>(line - 1));
            EXPECT_EQ(layout.GetNode(first - 1).Next().Row(), first);
            EXPECT_EQ(layout.ToLayoutPos({line, 0}), (DisplayPos{first, 0}));
        }
        EXPECT_LE(layout.GetMemoryBytes(), 32u * static_cast<std::size_t>(layout.GetCount()));
    }
}

// ---- Line-head symbols ----------------------------------------------------------------------------

TEST(HeadSymbols, NumberedHeadings) {
    auto type = MakeType(0, false);
    SetLastHeadNumber(0, 0);
    struct Case {
        const char* text;
        int style;
        std::uint32_t number = 0;
        const char* prefix = "";
        const char* suffix = "";
        int width = 0;
        int separatorLength = 0;
        int textStart = 0;  // offset of textStart
    };
    const Case cases[] = {
        {"1.2.3 text", 1, 3, "", "", 0, 0, 6},
        {J_DAI "3" J_SHOU " text", 1, 3, J_DAI, J_SHOU, 0, 0, 6},
        {"3. text", 1, 3, "", "", 0, 1, 3},
        {"3.", 1, 3, "", "", 0, 1, 2},
        {"3.\r\n", 1, 3, "", "", 0, 1, 2},
        {"1.a", 1, 1, "", "", 0, 1, 2},
        {"007 x", 1, 7, "", "", 3, 0, 4},
        {"(2) x", 1, 2, "(", ")", 0, 0, 4},
        {J_FW1 J_FWDOT J_FW2 " x", 2, 2, "", "", 0, 0, 7},
        {J_ONE " x", 3, 1, "", "", 0, 0, 3},
        {J_TWENTY " x", 3, 20, "", "", 0, 0, 3},
        {J_ROMAN4 " x", 4, 4, "", "", 0, 0, 3},
        {J_THREE " x", 5, 3, "", "", 0, 0, 3},
        {"xii x", 6, 12, "", "", 0, 0, 4},
        {"xx x", 6, 20, "", "", 0, 0, 3},
        {"iv) x", 6, 4, "", ")", 0, 0, 4},
        {"c) x", 7, 2, "", ")", 0, 0, 3},
        {"B x", 8, 1, "", "", 0, 0, 2},
        {J_MARK "1 x", 1, 1, J_MARK, "", 0, 0, 4},
        {"1st", 0},
        {"3kg", 0},
        {"1234567890 x", 0},
        {"123456789 x", 1, 123456789, "", "", 0, 0, 10},
        {"1.1234567890 x", 0},  // an overlong component belongs to the text: "1" then ".1234567890"
        {J_ONE "x", 0},
        {"text", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string_view text = c.text;
        HeadSymbolInfo info;
        const int style = ParseHeadSymbol(text.data(), text.data() + text.size(), info, type.get());
        EXPECT_EQ(style, c.style);
        if (style == 0 || c.style == 0) continue;
        EXPECT_EQ(info.style, c.style);
        EXPECT_EQ(info.number, c.number);
        EXPECT_EQ(info.prefix, c.prefix);
        EXPECT_EQ(info.suffix, c.suffix);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(static_cast<int>(info.separatorLength), c.separatorLength);
        EXPECT_EQ(info.textStart - text.data(), c.textStart);
    }

    // 1.2.3: the separator before the last component, none after it, which then points at its end.
    const std::string_view text = "1.2.3 text";
    HeadSymbolInfo info;
    ASSERT_EQ(ParseHeadSymbol(text.data(), text.data() + text.size(), info, type.get()), 1);
    EXPECT_EQ(info.numberStart - text.data(), 4);
    EXPECT_EQ(info.prevSeparatorPos - text.data(), 3);
    EXPECT_EQ(info.prevSeparatorLength, 1u);
    EXPECT_EQ(info.separatorPos - text.data(), 5);
    EXPECT_EQ(info.symbolLength, 5u);
    EXPECT_EQ(info.blanksAfter, 1u);
    // Other styles have no separators.
    const std::string_view circled = J_ONE " x";
    ASSERT_EQ(ParseHeadSymbol(circled.data(), circled.data() + circled.size(), info, type.get()), 3);
    EXPECT_EQ(info.separatorPos, nullptr);
    EXPECT_EQ(info.prevSeparatorPos, nullptr);

    // An end bound inside the number: the heading would pass it.
    const std::string_view bounded = "123 text";
    EXPECT_EQ(ParseHeadSymbol(bounded.data(), bounded.data() + 2, info, type.get(), bounded.data() + bounded.size()),
              0);
    EXPECT_EQ(ParseHeadSymbol(bounded.data(), bounded.data() + 4, info, type.get(), bounded.data() + bounded.size()),
              1);
}

TEST(HeadSymbols, LettersAfterLetteredNumbering) {
    auto type = MakeType(0, false);
    struct Case {
        std::uint8_t lastStyle;
        std::uint32_t lastNumber;
        const char* text;
        int style;
        std::uint32_t number;
    };
    const Case cases[] = {
        {7, 8, "i x", 7, 8},  {7, 7, "i x", 6, 1},   {6, 8, "i x", 6, 1},  {7, 21, "v x", 7, 21},
        {7, 23, "x x", 7, 23}, {7, 23, "xi x", 6, 11}, {7, 8, "ii x", 6, 2}, {0, 0, "i x", 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " after " + std::to_string(c.lastStyle) + "/" + std::to_string(c.lastNumber));
        SetLastHeadNumber(c.lastStyle, c.lastNumber);
        const std::string_view text = c.text;
        HeadSymbolInfo info;
        EXPECT_EQ(ParseHeadSymbol(text.data(), text.data() + text.size(), info, type.get()), c.style);
        EXPECT_EQ(info.number, c.number);
    }
    SetLastHeadNumber(0, 0);
}

TEST(HeadSymbols, LineHeads) {
    auto type = MakeType(0, false);
    struct Case {
        const char* text;
        int kind;
        int indentLength;
        int symbolLength;
        int blanksAfter;
        int textStart;
    };
    const Case cases[] = {
        {J_DOT " text", 0, 0, 2, 1, 3},
        {"  \t" J_DOT "  text", 0, 3, 2, 2, 7},
        {J_MARK " text", 1, 0, 2, 1, 3},
        {J_MARK "1. text", kHeadKindNumbered, 0, 4, 1, 5},
        {"  1.2 text", kHeadKindNumbered, 2, 3, 1, 6},
        {"  plain", kHeadKindNone, 2, 0, 0, 2},
        {"   ", kHeadKindNone, 3, 0, 0, 3},
        {"1st place", kHeadKindNone, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string_view text = c.text;
        HeadSymbolInfo info;
        EXPECT_EQ(ParseLineHead(text.data(), text.data() + text.size(), info, type.get()), c.kind);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(static_cast<int>(info.indentLength), c.indentLength);
        EXPECT_EQ(info.indentText, text.substr(0, static_cast<std::size_t>(c.indentLength)));
        EXPECT_EQ(static_cast<int>(info.symbolLength), c.symbolLength);
        EXPECT_EQ(static_cast<int>(info.blanksAfter), c.blanksAfter);
        EXPECT_EQ(info.textStart - text.data(), c.textStart);
        EXPECT_EQ(info.lineStart, text.data());
        if (c.kind >= 0) {
            EXPECT_EQ(info.style, 0);
        }
    }
    // Without a type there are no bullets, prefixes or suffixes.
    const std::string_view bullet = J_DOT " text";
    HeadSymbolInfo info;
    EXPECT_EQ(ParseLineHead(bullet.data(), bullet.data() + bullet.size(), info, nullptr), kHeadKindNone);
    // A bullet is matched inside the line only.
    const std::string_view cut = J_DOT;
    EXPECT_EQ(ParseLineHead(cut.data(), cut.data() + 1, info, type.get()), kHeadKindNone);
}

// ---- Updating after edits -------------------------------------------------------------------------

class EditSession {
public:
    explicit EditSession(std::uint32_t seed) : m_rng(seed) {}

    // Random text: words, blanks, tabs, Japanese with kinsoku characters, bullets and headings at
    // line starts, line ends.
    std::string Snippet(int pieces) {
        static const char* const kPieces[] = {
            "abc",   "hello", "x",    "wrapping", "_id", " ",    "  ",   "\t",   J_A J_I, J_KAN J_KAN J_KAN,
            J_MARU,  J_TEN,   J_BAR,  J_OPEN,     J_CLOSE, "(",  ")",    "1.2 ", ",",    "longerwordthanrow",
            "\x81" /* a lead byte alone, which the next byte pairs with */, "\b",
        };
        // What may begin a line head: bullets, prefixes, numerals of each kind.
        static const char* const kHeads[] = {J_DOT " ", J_MARK " ", "  1.1 ", J_THREE " ", J_ONE " ", J_FW1 J_FWDOT " ",
                                             "(3) ",    "iv. ",     "b) ",    J_DAI "2" J_SHOU " "};
        std::string text;
        for (int i = 0; i < pieces; ++i) {
            const unsigned pick = m_rng() % 40;
            if (pick < 3)
                text += "\n";
            else if (pick < 6)
                text += std::string("\n") + kHeads[m_rng() % std::size(kHeads)];
            else
                text += kPieces[m_rng() % std::size(kPieces)];
        }
        return text;
    }

    void NewDocument(int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            if (m_rng() % 3 == 0) text += J_DOT " ";
            text += Snippet(static_cast<int>(m_rng() % 12));
            text += "\n";
        }
        LoadText(m_lines, text);
        NewType();
    }

    void NewType() {
        DWORD option = 0;
        if (m_rng() % 2) option |= kWW;
        if (m_rng() % 3) option |= kIndent;
        if (m_rng() % 2) option |= kHang;
        if (m_rng() % 4 == 0) option |= kOver;
        m_type = MakeType(option, m_rng() % 3 != 0, m_rng() % 2 ? 4 : 8);
        Rebuild(8 + static_cast<int>(m_rng() % 30));
    }

    // A paint after a width change or a bulk change: the whole table again.
    void Rebuild(int wrap) {
        m_wrap = wrap;
        BuildLayoutRows(m_lines, m_type.get(), m_wrap, m_layout);
    }

    // The table against each line laid out alone by FindRowEnd: the build's shortcuts (whole lines
    // that fit, the table of bytes that may begin a line head) change nothing.
    std::string DiffFromFindRowEnd() const {
        int row = 0;
        for (int line = 0; line < m_lines.GetLineCount(); ++line) {
            const std::string_view text = m_lines.GetLineText(line);
            const Rows rows = BreakLine(text, m_type.get(), m_wrap);
            for (std::size_t i = 0; i < rows.texts.size(); ++i, ++row) {
                const LayoutLine entry = m_layout.GetEntry(row);
                if (entry.logicalLine != static_cast<std::uint32_t>(line) ||
                    text.substr(entry.startOffset, entry.length) != rows.texts[i] || entry.indent != rows.indents[i])
                    return "line " + std::to_string(line) + " row " + std::to_string(i);
            }
        }
        return row == m_layout.GetCount() ? "" : "extra rows";
    }

    // A character boundary of a line's text (without its line end) near `wanted`.
    int Boundary(int line, int wanted) const {
        const std::string_view text = m_lines.GetLineText(line);
        const int length = static_cast<int>(text.size()) - m_lines.GetLineNode(line)->NewlineLength();
        int at = 0;
        while (at < length && at < wanted) at += IsSjisLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < length ? 2 : 1;
        return std::min(at, length);
    }
    TextPos RandomPos() {
        const int line = static_cast<int>(m_rng() % static_cast<unsigned>(m_lines.GetLineCount()));
        return {line, Boundary(line, static_cast<int>(m_rng() % 60))};
    }

    // One edit as the editor makes it, then the table's update as the editor calls it. Returns a
    // description of the first fault, empty when the table is right.
    std::string Edit() {
        const int oldRows = m_layout.GetCount();
        const int oldLines = m_lines.GetLineCount();
        TextPos start = RandomPos();
        TextPos end = start;
        std::string insert;
        std::string what;
        // A large document gets large edits more often, so that its blocks split and merge.
        const unsigned kind = oldLines > 1000 && m_rng() % 5 == 0 ? 19 : m_rng() % 20;
        switch (kind < 6 ? 0 : kind < 8 ? 1 : kind < 11 ? 2 : kind < 15 ? 3 : kind < 19 ? 4 : 5) {
        case 0:  // typing or pasting, often at a line's end as received text comes
            insert = Snippet(1 + static_cast<int>(m_rng() % 4));
            if (m_rng() % 2) start = end = {start.line, Boundary(start.line, 1 << 20)};
            what = "insert";
            break;
        case 1:  // Enter
            insert = "\n";
            what = "enter";
            break;
        case 2: {  // deleting, across line ends too
            const int line = std::min(start.line + static_cast<int>(m_rng() % 3), oldLines - 1);
            end = {line, Boundary(line, m_rng() % 3 ? static_cast<int>(m_rng() % 60) : 1 << 20)};
            if (end < start) std::swap(start, end);
            what = "delete";
            break;
        }
        case 3: {  // a blank typed into the first word of a continuation row
            const int row = static_cast<int>(m_rng() % static_cast<unsigned>(oldRows));
            const LayoutLine entry = m_layout.GetEntry(row);
            start = {static_cast<int>(entry.logicalLine),
                     Boundary(static_cast<int>(entry.logicalLine), static_cast<int>(entry.startOffset + m_rng() % 4))};
            end = start;
            insert = " ";
            what = "blank in a row's first word";
            break;
        }
        case 4: {  // the first row of a bulleted line
            start = {start.line, Boundary(start.line, static_cast<int>(m_rng() % 3))};
            end = start;
            const std::string_view text = m_lines.GetLineText(start.line);
            if (text.substr(0, 2) == J_DOT && m_rng() % 2) {
                start.offset = 0;
                end = {start.line, 2};
                what = "bullet removed";
            } else {
                insert = m_rng() % 2 ? J_DOT " " : "x";
                what = "bullet row typed";
            }
            break;
        }
        default: {  // a large paste or deletion across blocks
            if (m_rng() % 2 && oldLines > 50) {
                const int line = std::min(start.line + 20 + static_cast<int>(m_rng() % 1500), oldLines - 1);
                end = {line, Boundary(line, 5)};
                if (end < start) std::swap(start, end);
                what = "large delete";
            } else {
                const int most = std::min(1200, 50 + oldLines / 2);  // the larger the document, the larger
                for (int i = static_cast<int>(m_rng() % static_cast<unsigned>(most)); i > 0; --i) insert += Snippet(3) + "\n";
                what = "large paste";
            }
            break;
        }
        }

        // The editor's row: the display row of the edit's start, which for an edit at the end of a
        // row is the next row; sometimes a later row of the same line (the cursor's).
        int firstRow = m_layout.ToLayoutPos(start).line;
        if (m_rng() % 4 == 0) firstRow += static_cast<int>(m_rng() % (m_layout.CountSegmentsAfter(firstRow) + 1));

        TextPos cursor = start;
        if (end != start) {
            EXPECT_TRUE(m_lines.DeleteText(start, end, nullptr));
        }
        if (!insert.empty()) {
            EXPECT_TRUE(m_lines.InsertText(&cursor, insert));
        }
        const int lineDelta = m_lines.GetLineCount() - oldLines;

        int replaced = -1, written = -1;
        DisplayPos shown{-1, -1};
        // The edit's place as the editor gives it, so that the rows before it are kept.
        int firstWritten = -1;
        const LayoutEdit edit{start};
        m_layout.UpdateRows(m_lines, m_type.get(), m_wrap, firstRow, cursor.line, cursor, lineDelta, replaced, written,
                            &shown, m_rng() % 4 ? &edit : nullptr, &firstWritten);

        CLayoutList fresh;
        BuildLayoutRows(m_lines, m_type.get(), m_wrap, fresh);
        std::string fault = DiffTables(m_layout, fresh);
        if (firstWritten < 0 || firstWritten > std::max(m_layout.GetCount() - 1, 0)) fault += " first row written " + std::to_string(firstWritten);
        if (written - replaced != m_layout.GetCount() - oldRows)
            fault += " written - replaced " + std::to_string(written - replaced) + " for a change of " +
                     std::to_string(m_layout.GetCount() - oldRows);
        const DisplayPos expected = fresh.ToLayoutPos(cursor);
        if (shown != expected)
            fault += " cursor at {" + std::to_string(shown.line) + ", " + std::to_string(shown.offset) + "} instead of {" +
                     std::to_string(expected.line) + ", " + std::to_string(expected.offset) + "}";
        if (!fault.empty()) fault = what + " at {" + std::to_string(start.line) + ", " + std::to_string(start.offset) + "}: " + fault;
        return fault;
    }

    std::mt19937& Rng() { return m_rng; }
    const CLayoutList& Layout() const { return m_layout; }

private:
    std::mt19937 m_rng;
    CLineList m_lines;
    std::unique_ptr<CTypeProp> m_type;
    CLayoutList m_layout;
    int m_wrap = 20;
};

TEST(LayoutUpdate, EditsKeepTheTableEqualToARebuild) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EditSession session(seed);
        // Small documents with many edits; the last one large enough for many blocks.
        session.NewDocument(seed == 6 ? 2500 : 8 + static_cast<int>(seed) * 10);
        const int edits = seed == 6 ? 150 : 400;
        for (int i = 0; i < edits; ++i) {
            const std::string fault = session.Edit();
            ASSERT_TRUE(fault.empty()) << "edit " << i << ": " << fault;
            const unsigned pick = session.Rng()() % 40;
            if (pick == 0)
                session.Rebuild(8 + static_cast<int>(session.Rng()() % 30));  // the window's width changed
            else if (pick == 1)
                session.Rebuild(session.Layout().GetCount() % 2 ? 13 : 21);
            else if (pick == 2)
                session.NewType();
            if (pick <= 2) {
                ASSERT_EQ(session.DiffFromFindRowEnd(), "") << "after edit " << i;
            }
        }
    }
}

// The fault the update mends: a blank typed inside the first word of row k lets that word's first
// part move up to row k - 1, so the update must start before the row its caller names.
TEST(LayoutUpdate, BlankInARowsFirstWordReachesTheRowBefore) {
    auto type = MakeType(kWW, false);
    CLineList lines;
    LoadText(lines, "aaaa bbbbbbbb\nnext");
    CLayoutList layout;
    BuildLayoutRows(lines, type.get(), 8, layout);
    ASSERT_EQ(layout.GetCount(), 3);  // "aaaa ", "bbbbbbbb\n", "next"
    TextPos cursor{0, 7};            // inside the second row's word: "aaaa bb|bbbbbb"
    const int cursorRow = layout.ToLayoutPos(cursor).line;
    ASSERT_EQ(cursorRow, 1);
    ASSERT_TRUE(lines.InsertText(&cursor, " "));
    int replaced = 0, written = 0;
    DisplayPos shown{-1, -1};
    layout.UpdateRows(lines, type.get(), 8, cursorRow, 0, cursor, 0, replaced, written, &shown);
    EXPECT_EQ(DiffFromRebuild(layout, lines, type.get(), 8), "");
    EXPECT_EQ(layout.GetEntry(0).length, 8u);  // "aaaa bb " now fits the first row
    EXPECT_EQ(shown, (DisplayPos{1, 0}));
    EXPECT_EQ(written - replaced, 0);
}

// Text added at the end of a long line, or taken from there, re-lays out the rows it reaches, not
// the line: the rows before stay as they were.
TEST(LayoutUpdate, AnEditAtTheEndOfALongLineWritesOnlyTheRowsItReaches) {
    const struct {
        const char* name;
        int from, to;        // the bytes replaced
        const char* text;    // by these
        int firstWritten;
    } cases[] = {
        {"text added", 1000, 1000, "yyy", 124},
        {"text added with line ends", 1000, 1000, "yy\nzz\n", 124},
        {"a character taken back", 999, 1000, "", 124},
        {"the last row taken", 992, 1000, "", 123},
    };
    auto type = MakeType(kWW, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLineList lines;
        LoadText(lines, std::string(1000, 'x'));
        CLayoutList layout;
        BuildLayoutRows(lines, type.get(), 8, layout);
        ASSERT_EQ(layout.GetCount(), 125);
        const TextPos at{0, c.from};
        TextPos end = at;
        ASSERT_TRUE(lines.ReplaceText(at, TextPos{0, c.to}, &end, c.text, nullptr));
        int replaced = 0, written = 0, first = -1;
        DisplayPos shown{-1, -1};
        const LayoutEdit edit{at, c.from == 1000};
        layout.UpdateRows(lines, type.get(), 8, layout.ToLayoutPos(at).line, end.line, end, lines.GetLineCount() - 1,
                          replaced, written, &shown, &edit, &first);
        EXPECT_EQ(DiffFromRebuild(layout, lines, type.get(), 8), "");
        EXPECT_EQ(first, c.firstWritten);
        EXPECT_EQ(shown, layout.ToLayoutPos(end));
    }
}

// A row that broke at a lead byte ending the text reads the byte after it: the character the two make
// (ー, which may not start a row) moves the row's break.
TEST(LayoutUpdate, TextAddedAfterALeadByteWhereARowBrokeReachesThatRow) {
    auto type = MakeType(0, true);
    CLineList lines;
    LoadText(lines, "aaaaaaaabbbbbbbb\x81");
    CLayoutList layout;
    BuildLayoutRows(lines, type.get(), 8, layout);
    ASSERT_EQ(layout.GetCount(), 3);  // "aaaaaaaa", "bbbbbbbb", the lead byte
    const TextPos at{0, 17};
    TextPos cursor = at;
    ASSERT_TRUE(lines.InsertText(&cursor, "\x5b"));
    int replaced = 0, written = 0, first = -1;
    DisplayPos shown{-1, -1};
    const LayoutEdit edit{at, true};
    layout.UpdateRows(lines, type.get(), 8, 2, 0, cursor, 0, replaced, written, &shown, &edit, &first);
    EXPECT_EQ(DiffFromRebuild(layout, lines, type.get(), 8), "");
    EXPECT_EQ(layout.GetEntry(1).length, 7u);  // "aaaaaaaa", "bbbbbbb", "bー"
    EXPECT_EQ(first, 1);
}

TEST(LayoutUpdate, AnEmptyTableIsBuiltWhole) {
    auto type = MakeType(0, false);
    CLineList lines;
    LoadText(lines, "abcdefghijkl\nxy");
    CLayoutList layout;
    int replaced = -1, written = -1;
    DisplayPos shown{-1, -1};
    layout.UpdateRows(lines, type.get(), 5, 0, 0, {0, 11}, 0, replaced, written, &shown);
    EXPECT_EQ(DiffFromRebuild(layout, lines, type.get(), 5), "");
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(written, layout.GetCount());
    EXPECT_EQ(shown, (DisplayPos{2, 1}));
}

// The check the debug builds make after every layout update: a table built from its lines holds, and
// one whose lines changed under it is reported at the first row that no longer fits, with a range
// check seeing only its rows and their neighbours.
TEST(LayoutInvariants, ATableThatNoLongerFitsItsLinesIsReported) {
    auto type = MakeType(0, false);
    CLineList lines;
    LoadText(lines, "abcdefghijkl\nxy\nlast");
    CLayoutList layout;
    BuildLayoutRows(lines, type.get(), 5, layout);
    ASSERT_EQ(layout.GetCount(), 5);  // "abcde", "fghij", "kl\n", "xy\n", "last"
    EXPECT_EQ(layout.FindFault(lines), "");
    EXPECT_EQ(layout.FindFault(lines, 2, 4), "");

    TextPos at{1, 2};
    ASSERT_TRUE(lines.InsertText(&at, "z"));  // "xyz\n": row 3 now leaves its line unfinished
    EXPECT_EQ(layout.FindFault(lines), "row 4 (line 2, bytes 0 to 4) follows a row that leaves line 1 unfinished");
    EXPECT_EQ(layout.FindFault(lines, 0, 2), "") << "rows 0 to 2 are as they were";
    EXPECT_NE(layout.FindFault(lines, 4, 5), "") << "the neighbour before the range counts";

    ASSERT_TRUE(lines.DeleteText(TextPos{1, 0}, TextPos{2, 0}, nullptr));  // two lines left
    EXPECT_EQ(layout.FindFault(lines, 4), "row 4 (line 2, bytes 0 to 4) is past the 2 lines");
    BuildLayoutRows(lines, type.get(), 5, layout);
    EXPECT_EQ(layout.FindFault(lines), "");
}

}  // namespace
