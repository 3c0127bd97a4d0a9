// Ruled-line drawing through the real view of the running application: tables of {grid before, cursor,
// keys, grid after} with the grids written in UTF-8 and turned into Shift-JIS by zkutil's codec, the
// keys sent as the commands the key assignments send. The cell arithmetic is checked over every cell it
// can meet, its glyphs against python3's unicodedata names of what iconv makes of the codes.
#include <QAbstractButton>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/profile.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/dialogs/dialog.h"
#include "zkutil/zkutil.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/rule_string.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/rules/rule_arms.h"
#include "zuka/view/rules/rule_string_dialog.h"
#include "zuka/view/rules/ruled_lines.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

constexpr DWORD kRuledMode = 0x2000;
constexpr DWORD kArrowHeads = 0x8000000;
constexpr DWORD kEraseWithCtrl = 0x8;

std::string DocBytes(CZukaView* view) {
    std::string out;
    view->GetDocument()->m_lines.GetText(TextPos{0, 0}, TextPos{INT_MAX, 0}, &out, true);
    return out;
}

void ClickButton(CDialog* dlg, int id) {
    ASSERT_NE(dlg->GetDlgItem(id), nullptr) << id;
    static_cast<QAbstractButton*>(dlg->GetDlgItem(id)->GetInputWidget())->click();
}

// The glyph facts from outside: for each Shift-JIS code, python3's name of the character iconv decodes
// it to, and for box drawings the arms that name spells (LIGHT 1, HEAVY 2; right, down, left, up).
std::map<std::string, std::string> GlyphFacts() {
    std::string input;
    std::vector<std::string> codes;
    for (int i = 0; i < 32; ++i) codes.push_back({'\x84', static_cast<char>(0x9F + i)});
    for (const char* arrow : {"\x81\xa8", "\x81\xa9", "\x81\xaa", "\x81\xab"}) codes.push_back(arrow);
    for (const std::string& c : codes) input += c + "\n";
    const char* script =
        "import sys, unicodedata\n"
        "dirs = {'RIGHT': [0], 'DOWN': [2], 'LEFT': [4], 'UP': [6], 'HORIZONTAL': [0, 4], 'VERTICAL': [2, 6]}\n"
        "for ch in sys.stdin.read().split('\\n')[:-1]:\n"
        "    name = unicodedata.name(ch)\n"
        "    if not name.startswith('BOX DRAWINGS '):\n"
        "        print(name)\n"
        "        continue\n"
        "    words = name[len('BOX DRAWINGS '):].split(' ')\n"
        "    default = words[0] if words[0] in ('LIGHT', 'HEAVY') else None\n"
        "    arms = 0\n"
        "    for part in ' '.join(words).split(' AND '):\n"
        "        ws = part.split(' ')\n"
        "        weight = next((w for w in ws if w in ('LIGHT', 'HEAVY')), default)\n"
        "        for w in ws:\n"
        "            for shift in dirs.get(w, []):\n"
        "                arms |= (1 if weight == 'LIGHT' else 2) << shift\n"
        "    print('arms %02x' % arms)\n";
    const ProcessResult r = RunProcess({"sh", "-c", "iconv -f CP932 -t UTF-8 | python3 -c \"$0\"", script},
                                       EnvironmentWithout({}), input);
    EXPECT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> facts;
    std::istringstream lines(r.output);
    std::string line;
    for (const std::string& c : codes) {
        if (!std::getline(lines, line)) break;
        facts[c] = line;
    }
    EXPECT_EQ(facts.size(), codes.size()) << r.output;
    return facts;
}

std::string ArmsFact(std::uint8_t arms) {
    char text[16];
    std::snprintf(text, sizeof text, "arms %02x", arms);
    return text;
}

// ---- The cell arithmetic ------------------------------------------------------------------------------

TEST(RuleCellTest, TableAgreesWithTheGlyphNamesAndEveryComposedCellIsAKnownGlyph) {
    const std::map<std::string, std::string> facts = GlyphFacts();
    for (int i = 0; i < 32; ++i) {
        const std::string code{'\x84', static_cast<char>(0x9F + i)};
        EXPECT_EQ(facts.at(code), ArmsFact(rule::kArms[i])) << Utf8(code);
        std::string back;
        ArmsToRuleChar(back, rule::kArms[i], false);
        EXPECT_EQ(back, code);
    }
    constexpr std::uint8_t kMasks[] = {rule::kArmRight, rule::kArmDown, rule::kArmLeft, rule::kArmUp};
    // The arrow head at the end of a line that enters the cell by `mask` points away from that arm.
    const std::map<std::uint8_t, std::string> arrowNames = {{rule::kArmRight, "LEFTWARDS ARROW"},
                                                            {rule::kArmDown, "UPWARDS ARROW"},
                                                            {rule::kArmLeft, "RIGHTWARDS ARROW"},
                                                            {rule::kArmUp, "DOWNWARDS ARROW"}};
    // The cells a step meets: blank and every table character (a neighbour's own arms), and every arms
    // byte the neighbours can offer the cursor cell (each side none, thin or thick).
    std::vector<std::uint8_t> starts = {0};
    for (std::uint8_t a : rule::kArms) starts.push_back(a);
    for (int i = 0; i < 81; ++i) {
        int n = i;
        std::uint8_t wants = 0;
        for (int field = 0; field < 4; ++field, n /= 3) wants |= static_cast<std::uint8_t>((n % 3) << (2 * field));
        starts.push_back(wants);
    }
    int checked = 0;
    for (std::uint8_t start : starts) {
        for (std::uint8_t mask : kMasks) {
            for (int value : {1, 2, 0}) {
                for (bool arrow : {false, true}) {
                    for (bool half : {false, true}) {
                        const std::uint8_t style = static_cast<std::uint8_t>(value * (mask & -mask));
                        std::string out;
                        ComposeRuleChar(out, start, mask, style, arrow, half);
                        const std::string where = "start " + std::to_string(start) + " mask " +
                                                  std::to_string(mask) + " value " + std::to_string(value) +
                                                  (arrow ? " arrow" : "");
                        ASSERT_NE(out, "??") << where;
                        ++checked;
                        if (out == (half ? "  " : "\x81\x40")) {
                            EXPECT_EQ(value, 0) << where << ": drawing never leaves a blank";
                            continue;
                        }
                        const auto fact = facts.find(out);
                        ASSERT_NE(fact, facts.end()) << where << ": " << Utf8(out);
                        if (fact->second.rfind("arms ", 0) != 0) {
                            EXPECT_TRUE(arrow) << where;
                            EXPECT_EQ(fact->second, arrowNames.at(mask)) << where;
                            continue;
                        }
                        const std::uint8_t arms = rule::ArmsOf(static_cast<unsigned char>(out[0]),
                                                               static_cast<unsigned char>(out[1]));
                        // The drawn arm in the new style, or the erased one gone.
                        EXPECT_EQ(arms & mask, style) << where << ": " << Utf8(out);
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, (1 + 32 + 81) * 4 * 3 * 2 * 2);
}

TEST(RuleCellTest, StringsTurnByOneCellAndAreNormalisedToWholeCells) {
    struct Case {
        std::string in, rotated, normalised;
    };
    const std::vector<Case> cases = {
        {"123456", "345612", "123456"},
        {"ab", "ab", "ab"},
        {"", "", ""},
        {Sjis("◎○"), Sjis("○◎"), Sjis("◎○")},
        // A double-byte character at an odd offset gets a blank before it; an odd end one after.
        {"a" + Sjis("あ"), "a" + Sjis("あ"), "a " + Sjis("あ")},
        {"abc", "abc", "abc "},
        // Half a character never stays.
        {"ab\x82", "ab\x82", "ab"},
        {"\x82 " + Sjis("◎"), Sjis("◎") + "\x82 ", "  " + Sjis("◎")},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        RotateRuleString(s);
        EXPECT_EQ(s, c.rotated) << Utf8(c.in);
        s = c.in;
        NormalizeRuleString(s);
        EXPECT_EQ(s, c.normalised) << Utf8(c.in);
    }
}

// ---- Drawing through the view ---------------------------------------------------------------------------

class RulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("view-rules");
        const std::string path = s_folder + "/start.txt";
        WriteFile(path, "start\n");
        s_started = StartApp({path});
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override { ASSERT_TRUE(s_started); }
    void TearDown() override {
        ZukaApp().state &= ~kRuledMode;
        theApp.m_pOptions->editOptions = m_editOptions;
        for (CZukaDoc* doc : m_opened) {
            doc->m_file.m_protect = 0;
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        m_opened.clear();
        if (m_type) {
            m_type->option = m_option;
            m_type->keisenType = m_keisenType;
            m_type->lineLength = m_lineLength;
        }
        Pump();
    }

    // A document of the grid (UTF-8 lines joined by "\n"), the cursor at a display line and column.
    CZukaView* Open(const std::string& grid, int line, int column, DWORD typeOptions = 0, BYTE style = 0) {
        const std::string path = s_folder + "/grid" + std::to_string(++s_files) + ".txt";
        WriteFile(path, Sjis(grid));
        ZukaApp().noDelayedRead = true;
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        EXPECT_NE(doc, nullptr);
        if (!doc) return nullptr;
        m_opened.push_back(doc);
        Pump();
        CZukaView* view = FocusView();
        if (!view || !view->m_pTypeProp) return nullptr;
        if (!m_type) {
            m_type = view->m_pTypeProp;
            m_option = m_type->option;
            m_keisenType = m_type->keisenType;
            m_lineLength = m_type->lineLength;
        }
        view->m_pTypeProp->option = (m_option & ~(kTypeOptLayout | kTypeOptHalfBlanks | kArrowHeads)) | typeOptions;
        view->m_pTypeProp->keisenType = style;
        PlaceCursor(view, line, column);
        ZukaApp().state |= kRuledMode;
        return view;
    }

    static void PlaceCursor(CZukaView* view, int line, int column) {
        view->m_cursor.line = line;
        view->m_cursor.offset = view->ColumnToOffset(line, column);
        view->m_cursorColumn = column;
        view->UpdateDesiredColumn();
    }

    // The text with LF line ends (a file of one line takes the default line end, CR LF).
    static std::string Grid(CZukaView* view) {
        std::string text = Utf8(DocBytes(view)), out;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
        return out;
    }

    std::vector<CZukaDoc*> m_opened;
    CTypeProp* m_type = nullptr;
    DWORD m_option = 0, m_lineLength = 0;
    BYTE m_keisenType = 0;
    DWORD m_editOptions = theApp.m_pOptions ? theApp.m_pOptions->editOptions : 0;
    static inline std::string s_folder;
    static inline bool s_started = false;
    static inline int s_files = 0;
};

// R L U D draw right, left, up, down; r l u d erase (Shift+arrows, editOptions 0x8 clear).
UINT KeyCommand(char key) {
    switch (key) {
    case 'R': return CZukaView::kIdWordRightOrDraw;
    case 'L': return CZukaView::kIdWordLeftOrDraw;
    case 'U': return CZukaView::kIdScrollUpOrDraw;
    case 'D': return CZukaView::kIdScrollDownOrDraw;
    case 'r': return CZukaView::kIdSelectRightOrErase;
    case 'l': return CZukaView::kIdSelectLeftOrErase;
    case 'u': return CZukaView::kIdSelectUpOrErase;
    default: return CZukaView::kIdSelectDownOrErase;
    }
}

struct DrawCase {
    const char* name;
    const char* before;  // UTF-8, lines joined by "\n"
    int line, column;    // the cursor
    const char* keys;
    const char* after;
    int endLine, endColumn;
    DWORD typeOptions = 0;
    BYTE style = 0;  // keisenType
};

constexpr DWORD kHalf = kTypeOptHalfBlanks;

const DrawCase kDrawCases[] = {
    // Lines from a blank line, with and without arrow heads; corners turn by themselves.
    {"thin right", "", 0, 0, "RR", "───", 0, 4},
    {"thick right", "", 0, 0, "RR", "━━━", 0, 4, 0, 1},
    {"arrow moves on", "", 0, 0, "RR", "──→", 0, 4, kArrowHeads},
    {"arrow down", "a", 0, 0, "D", "│\n↓", 1, 0, kArrowHeads},
    {"corner right then down", "", 0, 0, "RD", "─┐\n　│", 1, 2},
    // The cell where a stroke began joins only the arms that meet it: a frame closed there gets its
    // corner, and a line drawn into a lone piece of line meets no arm across.
    {"frame", "", 0, 0, "RRDDLLUU", "┌─┐\n│　│\n└─┘", 0, 0},
    {"thick frame", "", 0, 0, "RRDDLLUU", "┏━┓\n┃　┃\n┗━┛", 0, 0, 0, 1},
    {"box from its top-left corner", "", 0, 0, "RRRRRRDDDDLLLLLLUUUU",
     "┌─────┐\n│　　　　　│\n│　　　　　│\n│　　　　　│\n└─────┘", 0, 0},
    {"frame with arrow heads", "", 0, 0, "RRDDLLUU", "┌─┐\n│　│\n└─┘", 0, 0, kArrowHeads},
    {"up into a lone ─", "─\n　", 1, 0, "U", "│\n│", 0, 0},
    {"left into a lone │", "│　", 0, 2, "L", "──", 0, 0},
    // Crossings into ┼ ┿ ╋ ╂ from each side.
    {"thin right across │", "　│\n　│\n　│", 1, 0, "RR", "　│\n─┼─\n　│", 1, 4},
    {"thick right across │", "　│\n　│\n　│", 1, 0, "RR", "　│\n━┿━\n　│", 1, 4, 0, 1},
    {"thin right across ┃", "　┃\n　┃\n　┃", 1, 0, "RR", "　┃\n─╂─\n　┃", 1, 4},
    {"thick right across ┃", "　┃\n　┃\n　┃", 1, 0, "RR", "　┃\n━╋━\n　┃", 1, 4, 0, 1},
    {"thin left across │", "　│\n　│　\n　│", 1, 4, "LL", "　│\n─┼─\n　│", 1, 0},
    {"thick left across ┃", "　┃\n　┃　\n　┃", 1, 4, "LL", "　┃\n━╋━\n　┃", 1, 0, 0, 1},
    {"thin down across ─", "　　\n───\n　　", 0, 2, "DD", "　│\n─┼─\n　│", 2, 2},
    {"thin down across ━", "　　\n━━━\n　　", 0, 2, "DD", "　│\n━┿━\n　│", 2, 2},
    {"thick down across ─", "　　\n───\n　　", 0, 2, "DD", "　┃\n─╂─\n　┃", 2, 2, 0, 1},
    {"thin up across ─", "　　\n───\n　　", 2, 2, "UU", "　│\n─┼─\n　│", 0, 2},
    {"thick up across ━", "　　\n━━━\n　　", 2, 2, "UU", "　┃\n━╋━\n　┃", 0, 2, 0, 1},
    // T-pieces: a line drawn into another one stops there.
    {"thin right into │", "　│\n　│\n　│", 1, 0, "R", "　│\n─┤\n　│", 1, 2},
    {"thick right into │", "　│\n　│\n　│", 1, 0, "R", "　│\n━┥\n　│", 1, 2, 0, 1},
    {"thin right into ┃", "　┃\n　┃\n　┃", 1, 0, "R", "　┃\n─┨\n　┃", 1, 2},
    {"thin left into │", "│\n│　\n│", 1, 2, "L", "│\n├─\n│", 1, 0},
    {"thick left into │", "│\n│　\n│", 1, 2, "L", "│\n┝━\n│", 1, 0, 0, 1},
    {"thin down into ─", "　　\n───", 0, 2, "D", "　│\n─┴─", 1, 2},
    {"thin down into ━", "　　\n━━━", 0, 2, "D", "　│\n━┷━", 1, 2},
    {"thick down into ─", "　　\n───", 0, 2, "D", "　┃\n─┸─", 1, 2, 0, 1},
    {"thin up into ─", "───\n　　", 1, 2, "U", "─┬─\n　│", 0, 2},
    {"thin up into ━", "━━━\n　　", 1, 2, "U", "━┯━\n　│", 0, 2},
    {"thick up into ─", "───\n　　", 1, 2, "U", "─┰─\n　┃", 0, 2, 0, 1},
    // A cell is recomputed from what its neighbours offer.
    {"out of an isolated │", "│", 0, 0, "R", "──", 0, 2},
    // Erasing: the joining arms go on both sides.
    {"erase into ┷", "　│\n━┷━", 1, 0, "r", "　│\n　┗━", 1, 2},
    {"erase into ┐", "─┐\n　│", 0, 0, "r", "　│\n　│", 0, 2},
    {"erase a line", "───", 0, 0, "rr", "　　　", 0, 4},
    {"erase a crossing", "　│\n─┼─\n　│", 1, 0, "rr", "　│\n　│　\n　│", 1, 4},
    {"erase down out of ┬", "─┬─\n　│", 0, 2, "d", "───\n　　", 1, 2},
    {"erase up out of ┴", "　│\n─┴─", 1, 2, "u", "　　\n───", 0, 2},
    {"erase left out of ├", "├─", 0, 2, "l", "│　", 0, 0},
    // The pad option: blank cells and fill of half-width blanks; without it "　" and one blank for an
    // odd count.
    {"odd fill", "abc", 0, 3, "D", "abc│\n 　│", 1, 3},
    {"odd fill padded", "abc", 0, 3, "D", "abc│\n   │", 1, 3, kHalf},
    {"padded erase", "───", 0, 0, "r", "    ─", 0, 2, kHalf},
    {"odd fill up", "abc", 0, 3, "U", " 　│\nabc│", 0, 3},
    // Characters straddling a step's edges are taken whole and blanks keep the columns after them.
    {"straddling at the end", "abc　x", 0, 0, "R", "── x", 0, 2},
    {"straddling at the start", "　ab", 0, 3, "L", " ──", 0, 1},
    // Up on line 0 and down on the last line open a line; erasing there does nothing.
    {"up on line 0", "──", 0, 2, "U", "　│\n─┘", 0, 2},
    {"erase up on line 0", "──", 0, 2, "u", "──", 0, 2},
    {"erase down on the last line", "──", 0, 2, "d", "──", 0, 2},
    // String mode alternates the characters of the string in any direction.
    {"string right", "", 0, 0, "RRR", "◎○◎○", 0, 6, 0, 2},
    {"string down", "a", 0, 0, "DD", "◎\n○\n◎", 2, 0, 0, 2},
    {"string left", "　　　", 0, 4, "LL", "◎○◎", 0, 0, 0, 2},
    // Erasing in string mode takes the arms away as thin and thick lines do.
    {"string erase", "───", 0, 0, "r", "　　─", 0, 2, 0, 2},
};

TEST_F(RulesTest, KeysDrawAndEraseAsTheGridsSayAndEachKeyUndoesAsOneStep) {
    std::string* ruleString = ViewServices().GetRuleString();
    ASSERT_NE(ruleString, nullptr);
    const std::string savedString = *ruleString;
    for (const DrawCase& c : kDrawCases) {
        SCOPED_TRACE(c.name);
        *ruleString = Sjis("◎○");
        CZukaView* view = Open(c.before, c.line, c.column, c.typeOptions, c.style);
        ASSERT_NE(view, nullptr);
        std::vector<std::string> texts = {DocBytes(view)};
        for (const char* k = c.keys; *k; ++k) {
            Command(KeyCommand(*k));
            if (DocBytes(view) != texts.back()) texts.push_back(DocBytes(view));
        }
        EXPECT_EQ(Grid(view), c.after);
        EXPECT_EQ(view->m_cursor.line, c.endLine);
        EXPECT_EQ(view->m_cursorColumn, c.endColumn);
        EXPECT_FALSE(view->HasSelection());
        for (std::size_t i = texts.size() - 1; i > 0; --i) {
            ASSERT_TRUE(view->Undo());
            EXPECT_EQ(DocBytes(view), texts[i - 1]) << "undo " << i;
        }
        TearDown();
    }
    *ruleString = savedString;
}

// Every character of the table, its arms met by lines of their own styles; an erase toward each of its
// arms takes that arm and the neighbour's arm toward it away, and leaves a known character.
TEST_F(RulesTest, ErasingOutOfEveryTableCharacterTakesBothJoiningArmsAway) {
    struct Side {
        std::uint8_t mask;
        char key;
        int line, column;  // the neighbour cell
    };
    constexpr Side kSides[] = {
        {rule::kArmRight, 'r', 1, 4},
        {rule::kArmDown, 'd', 2, 2},
        {rule::kArmLeft, 'l', 1, 0},
        {rule::kArmUp, 'u', 0, 2},
    };
    auto cellAt = [](const std::vector<std::string>& rows, int line, int column) {
        return rows[line].substr(column, 2);
    };
    for (int i = 0; i < 32; ++i) {
        const std::uint8_t arms = rule::kArms[i];
        const std::string middle{'\x84', static_cast<char>(0x9F + i)};
        // A 3 by 3 grid of cells: the character in the middle, a straight piece at each of its arms.
        std::vector<std::string> rows(3, Sjis("　　　"));
        auto put = [&rows](int line, int column, const std::string& cell) { rows[line].replace(column, 2, cell); };
        put(1, 2, middle);
        // ─ ━ for a style v across, │ ┃ along.
        auto piece = [](int v, bool vertical) {
            std::string out;
            ArmsToRuleChar(out, static_cast<std::uint8_t>(v * (vertical ? 0x44 : 0x11)), false);
            return out;
        };
        const int right = arms & 3, down = (arms >> 2) & 3, left = (arms >> 4) & 3, up = (arms >> 6) & 3;
        if (right) put(1, 4, piece(right, false));
        if (left) put(1, 0, piece(left, false));
        if (down) put(2, 2, piece(down, true));
        if (up) put(0, 2, piece(up, true));
        for (const Side& side : kSides) {
            if (!(arms & side.mask)) continue;
            const std::string where = Utf8(middle) + " toward " + side.key;
            SCOPED_TRACE(where);
            CZukaView* view = Open(Utf8(rows[0] + "\n" + rows[1] + "\n" + rows[2]), 1, 2);
            ASSERT_NE(view, nullptr);
            Command(KeyCommand(side.key));
            std::vector<std::string> after;
            for (int line = 0; line < 3; ++line) {
                const std::string_view t = view->GetDocument()->m_lines.GetLineText(line);
                after.emplace_back(t.substr(0, LengthWithoutNewline(t.data(), static_cast<int>(t.size()))));
            }
            ASSERT_EQ(after[1].size(), 6u);
            const std::string cell = cellAt(after, 1, 2);
            ASSERT_NE(cell, "??");
            const std::uint8_t kept =
                rule::ArmsOf(static_cast<unsigned char>(cell[0]), static_cast<unsigned char>(cell[1]));
            EXPECT_TRUE(cell == "\x81\x40" || rule::IsRuleChar(cell[0], cell[1])) << Utf8(cell);
            EXPECT_EQ(kept & side.mask, 0) << Utf8(cell);
            // The straight piece the erase went into had nothing else: it is blank now.
            EXPECT_EQ(cellAt(after, side.line, side.column), "\x81\x40") << Utf8(after[side.line]);
            EXPECT_EQ(view->m_cursor.line, side.line);
            EXPECT_EQ(view->m_cursorColumn, side.column);
            TearDown();
        }
    }
}

TEST_F(RulesTest, EraseKeysFollowEditOption8AndTheOtherHalvesSelectOrMove) {
    struct KeyCase {
        UINT id;
        bool ctrlBit;
        const char* after;  // from "───" with the cursor at column 2; null: the text stays and the key selects
    };
    const KeyCase cases[] = {
        {CZukaView::kIdSelectRightOrErase, false, "─　　"},
        {CZukaView::kIdSelectRightOrErase, true, nullptr},
        {CZukaView::kIdSelectWordRightOrErase, false, nullptr},
        {CZukaView::kIdSelectWordRightOrErase, true, "─　　"},
        {CZukaView::kIdSelectLeftOrErase, false, "　　─"},
        {CZukaView::kIdSelectWordLeftOrErase, true, "　　─"},
        {CZukaView::kIdSelectWordLeftOrErase, false, nullptr},
        {CZukaView::kIdEraseDownOnly, false, "───"},
        {CZukaView::kIdEraseUpOnly, true, "───"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.ctrlBit ? " with 0x8" : ""));
        CZukaView* view = Open("───", 0, 2);
        ASSERT_NE(view, nullptr);
        theApp.m_pOptions->editOptions =
            c.ctrlBit ? (m_editOptions | kEraseWithCtrl) : (m_editOptions & ~kEraseWithCtrl);
        Command(c.id);
        EXPECT_EQ(Grid(view), c.after ? c.after : "───");
        EXPECT_EQ(view->HasSelection(), c.after == nullptr);
        TearDown();
    }
    // A view that may not be edited draws nothing.
    CZukaView* view = Open("───", 0, 2);
    ASSERT_NE(view, nullptr);
    ZukaApp().state |= kAppStateBrowse;
    Command(CZukaView::kIdWordRightOrDraw);
    Command(CZukaView::kIdSelectRightOrErase);
    ZukaApp().state &= ~kAppStateBrowse;
    EXPECT_EQ(Grid(view), "───");
    TearDown();
    // Outside ruled-line mode the keys move and select as before.
    view = Open("ab cd", 0, 0);
    ASSERT_NE(view, nullptr);
    ZukaApp().state &= ~kRuledMode;
    Command(CZukaView::kIdWordRightOrDraw);
    EXPECT_EQ(Grid(view), "ab cd");
    EXPECT_EQ(view->m_cursor.offset, 3);
}

TEST_F(RulesTest, ATypedCountRepeatsADrawKeyButNotAnErase) {
    struct CountCase {
        char key;
        unsigned count;
        const char* same;  // the keys pressed one by one that the counted key equals
    };
    const CountCase cases[] = {{'R', 3, "RRR"}, {'D', 2, "DD"}, {'L', 2, "LL"}, {'r', 3, "r"}, {'l', 2, "l"}};
    for (const CountCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + " x" + std::to_string(c.count));
        CZukaView* view = Open("───────", 0, 6);
        ASSERT_NE(view, nullptr);
        for (const char* k = c.same; *k; ++k) Command(KeyCommand(*k));
        const std::string expected = Grid(view);
        const int line = view->m_cursor.line, column = view->m_cursorColumn;
        TearDown();
        view = Open("───────", 0, 6);
        ASSERT_NE(view, nullptr);
        theApp.SetTypedRepeatCount(c.count, 1);
        Command(KeyCommand(c.key));
        EXPECT_EQ(Grid(view), expected);
        EXPECT_EQ(view->m_cursor.line, line);
        EXPECT_EQ(view->m_cursorColumn, column);
        if (c.key >= 'A' && c.key <= 'Z') EXPECT_EQ(theApp.GetTypedRepeatCount(nullptr), 0u) << "the count is used up";
        theApp.ResetRepeatCount();
        TearDown();
    }
}

TEST_F(RulesTest, LayoutModeRefusesStepsPastTheWrapColumn) {
    struct LayoutCase {
        const char* before;
        int line, column;
        char key;
        bool moves;
    };
    // lineLength 10: right needs column + 4 <= 10; up and down need the byte offset <= 8.
    const LayoutCase cases[] = {
        {"　　　　", 0, 6, 'R', true},          {"　　　　", 0, 8, 'R', false},
        {"abcdefghi\nabcdefghi", 0, 8, 'D', true}, {"abcdefghi\nabcdefghi", 0, 9, 'D', false},
        {"abcdefghi\nabcdefghi", 1, 8, 'U', true}, {"abcdefghi\nabcdefghi", 1, 9, 'U', false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.key + " at " + std::to_string(c.column));
        CZukaView* view = Open(c.before, c.line, c.column, kTypeOptLayout);
        ASSERT_NE(view, nullptr);
        view->m_pTypeProp->lineLength = 10;
        view->RecalcLayout();
        Pump();
        ASSERT_TRUE(view->IsLayoutMode());
        PlaceCursor(view, c.line, c.column);
        const std::string before = DocBytes(view);
        Command(KeyCommand(c.key));
        EXPECT_EQ(DocBytes(view) != before, c.moves) << Grid(view);
        TearDown();
    }
}

TEST_F(RulesTest, RowsAndColumnsAreInsertedBesideATable) {
    struct RowCase {
        const char* name;
        const char* before;
        int line, column;
        UINT id;
        const char* after;
        int endLine, endColumn;
        DWORD typeOptions = 0;
    };
    const RowCase cases[] = {
        {"after ┃ ┃", "┃ ┃\nend", 0, 2, CZukaView::kIdRuleRowAfter, "┃ ┃\n┃ ┃\nend", 1, 2},
        {"before a frame top", "┌─┐\n│　│", 0, 0, CZukaView::kIdRuleRowBefore, "\n┌─┐\n│　│", 0, 0},
        {"after the top row", "┌─┬─┐\n│　│　│\n└─┴─┘", 0, 4, CZukaView::kIdRuleRowAfter,
         "┌─┬─┐\n│　│　│\n│　│　│\n└─┴─┘", 1, 2},
        {"after the last line", "│　┃", 0, 2, CZukaView::kIdRuleRowAfter, "│　┃\n│　┃", 1, 2},
        {"padded blanks", "│　┃", 0, 2, CZukaView::kIdRuleRowBefore, "│  ┃\n│　┃", 0, 2, kHalf},
        {"arrows and tabs", "↑\t↓", 0, 0, CZukaView::kIdRuleRowBefore, "　\t│\n↑\t↓", 0, 0},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CZukaView* view = Open(c.before, c.line, c.column, c.typeOptions);
        ASSERT_NE(view, nullptr);
        ZukaApp().state &= ~kRuledMode;
        Command(c.id);
        EXPECT_EQ(Grid(view), c.after);
        EXPECT_EQ(view->m_cursor.line, c.endLine);
        EXPECT_EQ(view->m_cursorColumn, c.endColumn);
        ASSERT_TRUE(view->Undo());
        EXPECT_EQ(Grid(view), c.before);
        TearDown();
    }

    // A box selection inserts a column along its left edge, after or before the characters there.
    struct ColumnCase {
        UINT id;
        int left;
        const char* after;
    };
    const char* table = "┌─┐\n│　│\n└─┘\nx";
    const ColumnCase columns[] = {
        {CZukaView::kIdRuleRowAfter, 2, "┌──┐\n│　　│\n└──┘\nx"},
        {CZukaView::kIdRuleRowAfter, 0, "┌──┐\n│　　│\n└──┘\nx"},
        {CZukaView::kIdRuleRowBefore, 4, "┌──┐\n│　　│\n└──┘\nx"},
        {CZukaView::kIdRuleRowBefore, 0, "　┌─┐\n　│　│\n　└─┘\nx"},
    };
    for (const ColumnCase& c : columns) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.left));
        CZukaView* view = Open(table, 0, c.left);
        ASSERT_NE(view, nullptr);
        view->m_bBoxSelection = 1;
        view->m_boxAnchorLine = 0;
        view->m_boxLine = 2;
        view->m_boxAnchorColumn = view->m_boxColumn = c.left;
        view->m_state |= kViewSelection;
        Command(c.id);
        EXPECT_EQ(Grid(view), c.after);
        EXPECT_FALSE(view->HasSelection());
        ASSERT_TRUE(view->Undo());
        EXPECT_EQ(Grid(view), table);
        TearDown();
    }
}

TEST_F(RulesTest, NextRuleCharacterWithEditOption800) {
    struct FindCase {
        const char* line;
        int offset;
        bool onlyOther;  // editOptions 0x800
        bool found;
        bool other;
    };
    const FindCase cases[] = {
        {"  │", 0, true, true, false},  {"a │", 0, true, true, true}, {"  │", 2, true, false, false},
        {"　│", 0, true, true, false}, {"  │", 0, false, true, true}, {"ab", 0, true, false, false},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " at " + std::to_string(c.offset));
        CZukaView* view = Open(c.line, 0, 0);
        ASSERT_NE(view, nullptr);
        theApp.m_pOptions->editOptions = c.onlyOther ? (m_editOptions | kEditOptionProtectOnlyOther)
                                                     : (m_editOptions & ~kEditOptionProtectOnlyOther);
        DisplayPos found;
        bool other = false;
        const DisplayPos at{0, static_cast<int>(Sjis(std::string(c.line)).find(Sjis("│")))};
        EXPECT_EQ(view->FindNextRuleChar(DisplayPos{0, c.offset}, found, other), c.found);
        if (c.found) {
            EXPECT_EQ(found, at);
            EXPECT_EQ(other, c.other);
        }
        TearDown();
    }
}

TEST_F(RulesTest, StyleCommandsSetTheTypesStyleWhileRuledLineModeIsOn) {
    CZukaView* view = Open("", 0, 0);
    ASSERT_NE(view, nullptr);
    const struct {
        UINT id;
        BYTE style;
    } styles[] = {{CZukaView::kIdThickRules, 1}, {CZukaView::kIdStringRules, 2}, {CZukaView::kIdThinRules, 0}};
    for (const auto& s : styles) {
        Command(s.id);
        EXPECT_EQ(view->m_pTypeProp->keisenType, s.style);
        for (const auto& other : styles) {
            CTestCmdUI ui;
            ui.m_nID = other.id;
            view->OnUpdateRuleStyle(&ui);
            EXPECT_TRUE(ui.m_bEnabled);
            EXPECT_EQ(ui.m_nCheck, other.style == s.style ? 1 : 0);
        }
    }
    ZukaApp().state &= ~kRuledMode;
    CTestCmdUI ui;
    ui.m_nID = CZukaView::kIdThinRules;
    view->OnUpdateRuleStyle(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
}

TEST_F(RulesTest, StringDialogShiftsByCellsAndSavesANormalisedString) {
    CZukaView* view = Open("", 0, 0);
    ASSERT_NE(view, nullptr);
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    // The save writes the reserved-word sets too; their folder is chosen, so nobody is asked.
    const std::string savedRwx = theApp.m_pOptions->rwxDirectory;
    theApp.m_pOptions->rwxDirectory = s_folder;
    std::string& keisen = theApp.m_settings.keisenString;
    const std::string saved = keisen;
    keisen = "123456";
    std::vector<std::string> seen;
    bool shot = false;
    WhenModal([&](CDialog* dlg) {
        std::string text;
        dlg->GetDlgItemText(kRuleStringEdit, text);
        seen.push_back(text);
        ClickButton(dlg, kRuleStringShiftLeft);
        dlg->GetDlgItemText(kRuleStringEdit, text);
        seen.push_back(text);
        ClickButton(dlg, kRuleStringShiftRight);
        ClickButton(dlg, kRuleStringShiftRight);
        dlg->GetDlgItemText(kRuleStringEdit, text);
        seen.push_back(text);
        // A three-byte string with a double-byte character at offset 1 is padded first.
        dlg->SetDlgItemText(kRuleStringEdit, ("a" + Sjis("あ")).c_str());
        ClickButton(dlg, kRuleStringShiftLeft);
        dlg->GetDlgItemText(kRuleStringEdit, text);
        seen.push_back(text);
        dlg->SetDlgItemText(kRuleStringEdit, Sjis("━a").c_str());
        shot = Shot("rule_string_dialog", dlg);
        ClickButton(dlg, IDOK);
    });
    Command(CZukaView::kIdEditRuleString);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "123456");
    EXPECT_EQ(seen[1], "345612");
    EXPECT_EQ(seen[2], "561234");
    EXPECT_EQ(seen[3], Sjis("あ") + "a ");
    EXPECT_TRUE(shot);
    EXPECT_EQ(keisen, Sjis("━a "));
    EXPECT_EQ(GetProfileString("Settings", "keisenString", ""), Sjis("━a "));

    // Cancel keeps the string.
    WhenModal([&](CDialog* dlg) {
        dlg->SetDlgItemText(kRuleStringEdit, "xy");
        ClickButton(dlg, IDCANCEL);
    });
    Command(CZukaView::kIdEditRuleString);
    EXPECT_EQ(keisen, Sjis("━a "));

    // A stored string with half a character is made whole when the settings are read.
    WriteProfileString("Settings", "keisenString", ("x" + Sjis("━") + "\x84").c_str());
    CAppSettings loaded;
    ASSERT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(loaded.keisenString, "x " + Sjis("━"));
    keisen = saved;
    theApp.m_settings.SaveSettings();
    theApp.m_pOptions->rwxDirectory = savedRwx;
    for (const std::string& text : boxes.texts) ADD_FAILURE() << Utf8(text);
}

TEST_F(RulesTest, ScreenshotOfADrawnTableWithThinAndThickCrossings) {
    CZukaView* view = Open("", 0, 0, 0, 1);
    ASSERT_NE(view, nullptr);
    // A thick frame of two by two cells with a thin cross inside.
    for (const char* k = "RRRRDDDDLLLLUUUU"; *k; ++k) Command(KeyCommand(*k));
    Command(CZukaView::kIdThinRules);
    PlaceCursor(view, 2, 0);
    for (const char* k = "RRRR"; *k; ++k) Command(KeyCommand(*k));
    PlaceCursor(view, 0, 4);
    for (const char* k = "DDDD"; *k; ++k) Command(KeyCommand(*k));
    EXPECT_EQ(Grid(view), "┏━┯━┓\n┃　│　┃\n┠─┼─┨\n┃　│　┃\n┗━┷━┛");
    view->GetChildFrame()->MDIMaximize();
    Pump();
    EXPECT_TRUE(Shot("ruled_table", view));
}

}  // namespace
