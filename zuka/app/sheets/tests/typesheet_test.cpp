// The per-type property sheet: its copy tables without windows (records → pages → records, one page
// alone, the character-code and tab-stop mappings), and in the real application the six scopes on
// three documents of two types with the stored types compared, a registry failure injected into the
// all-types scope, the live colour preview and Cancel, the document scope twice, the range checks,
// and the nine pages' pictures.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "platform/base/registry.h"
#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/print/print.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/sheets/color_buttons.h"
#include "zuka/app/sheets/sheet_tables.h"
#include "zuka/app/sheets/type_sheet.h"
#include "zuka/app/sheets/type_sheet_command.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/outline/outline_pane.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// ---- Records without windows ---------------------------------------------------------------------------

// The bits of each flag word the sheet edits, by page, written out apart from the tables.
struct PageFields {
    // A zero mask means the page owns no bits of that word, so TakePage leaves the target's word
    // as it was.
    DWORD option, olOption, prtOption, editOption;
    // Pointers to members let one loop in TakePage copy the fields of whichever page is given, and
    // let Scramble fill the strings from the same lists.
    std::vector<BYTE CTypeProp::*> bytes;
    std::vector<std::string CTypeProp::*> strings;
    // The fields outside the rows that go with the page.
    std::function<void(const CTypeProp& from, CTypeProp& to)> more;
};

using T = CTypeProp;
// The entries stand in the sheet's page order, because OnePageAloneCopiesOnlyItsOwnFields pairs
// entry n with sheet.GetPage(n) by an unchecked index. A page added to the sheet or moved in it
// needs the same change here. The table is built on the first call and shared afterwards.
const std::vector<PageFields>& Pages() {
    static const std::vector<PageFields> pages = {
        // ﾋﾞｭｰ
        {0x1 | 0x2 | 0x400000 | 0x1000 | 0x2000 | 0x100000 | 0x40000 | 0x800000, 0, 0, 0,
         {&T::lineSpace, &T::fontHeightPnt, &T::maxLineLength, &T::charCode, &T::tabStop},
         {&T::jFontFace, &T::eFontFace},
         [](const T& f, T& t) {
             // The tab stops travel through their text form, formatted from one record and parsed
             // into the other, instead of being assigned as a member.
             std::string tabs;
             f.FormatTabPositions(tabs);
             t.SetTabPositions(tabs);
             // Width and line height have no value of their own on the page but follow from the
             // two numbers edited there. A height of 15 with a spacing of 4 gives width 7 (integer
             // division) and line height 19.
             t.fontWidthPnt = static_cast<BYTE>(f.fontHeightPnt / 2);
             t.lineHeight = static_cast<BYTE>(f.lineSpace + f.fontHeightPnt);
         }},
        // 入力
        {0x8 | 0x200 | 0x400 | 0x10 | 0x800 | 0x8000000 | 0x20000000 | 0x80000000, 0, 0, 0,
         {&T::blsSpaceCount, &T::seqnumIndent},
         {&T::blsString, &T::numPrefix, &T::numSuffix, &T::keyWords},
         nullptr},
        // 短文
        {0, 0, 0, 0, {}, {}, [](const T& f, T& t) {
             // This page has no flags, bytes or single strings, so its two arrays are carried here
             // alone.
             t.shortText = f.shortText;
             t.shortTextSel = f.shortTextSel;
         }},
        // ﾚｲｱｳﾄ
        {0x10000 | 0x80 | 0x8000 | 0x10000000 | 0x20000, 0, 0, 0x1F, {&T::kinsoku}, {},
         [](const T& f, T& t) { t.lineLength = f.lineLength; }},
        // ｶﾗｰ
        {0x4000000 | 0x100 | 0x80000 | 0x4, 0, 0, 0, {},
         {&T::openCmntStr, &T::closeCmntStr, &T::lineCmntStr, &T::lineCmntStr2, &T::openCmntStrInBlock,
          &T::closeCmntStrInBlock, &T::lineCmntStrInBlock, &T::rwSetName, &T::rwSetName2, &T::rwSetName3},
         [](const T& f, T& t) {
             // The colour array and the comment column are neither BYTE nor string members, so
             // they cannot go in the lists above.
             t.colors = f.colors;
             t.lineCmntColumn = f.lineCmntColumn;
         }},
        // ｶﾗｰ2
        {0, 0, 0, 0, {}, {}, [](const T& f, T& t) {
             // The rules are taken as their text lines and set again from them, which replaces the
             // target's rules as a whole instead of merging the two lists.
             std::vector<std::string> rules;
             f.GetKeywordRuleTexts(rules);
             t.SetKeywordRuleTexts(rules);
         }},
        // ｱｳﾄﾗｲﾝ
        {0, 0xFFFFFFFF & (0x1FFF | 0x8000000 | 0x10000000 | 0x20000000 | 0x40000000 | 0x80000000), 0, 0,
         {&T::olIconType}, {&T::olRegexpPat}, nullptr},
        // 印刷
        {0, 0, 0x10 | 0x8 | 0x200 | 0x4 | 0x20 | 0x80 | 0x100 | 0x1 | 0x2, 0,
         {&T::fs_lc_cc, &T::printFontSize, &T::printLineCount, &T::printLineSpace, &T::printCharCount,
          &T::printHeadLines, &T::printFootLines, &T::printCenterMargin, &T::printTopMargin,
          &T::printBottomMargin, &T::printLeftMargin, &T::printRightMargin},
         {&T::print_jFontFace, &T::print_eFontFace, &T::printHeader, &T::printFooter},
         nullptr},
        // その他
        {0x20 | 0x1000000 | 0x4000 | 0x40 | 0x200000, 0, 0, 0, {},
         {&T::scriptAtNew, &T::scriptAtOpen, &T::scriptAtSave, &T::boudaryString1, &T::boudaryString2},
         nullptr},
    };
    return pages;
}

// Takes the bits under the mask from one word and keeps the other bits of the target. With to
// 1100, from 0011 and mask 0110, the kept part is 1000 and the taken part 0010, giving 1010.
void Merge(DWORD& to, DWORD from, DWORD mask) { to = (to & ~mask) | (from & mask); }

// The page's fields of `from` put into `to`, as the pages are meant to carry them (apart from the tables).
void TakePage(const PageFields& p, const T& from, T& to) {
    Merge(to.option, from.option, p.option);
    Merge(to.olOption, from.olOption, p.olOption);
    Merge(to.prtOption, from.prtOption, p.prtOption);
    Merge(to.editOption, from.editOption, p.editOption);
    for (auto field : p.bytes) to.*field = from.*field;
    for (auto field : p.strings) to.*field = from.*field;
    // Pages with nothing beyond their rows hold an empty function, and calling an empty
    // std::function throws, hence the test.
    if (p.more) p.more(from, to);
}

// Turns a whole record into one string, so a single comparison covers what FormatText writes and a
// failure shows both records in full.
std::string Text(const T& record) {
    std::string text;
    record.FormatText(text);
    return text;
}

// A record with every field the sheet edits set from the seed (values each field's control can hold).
void Scramble(T& r, unsigned seed) {
    // A fixed seed gives the same record on each run of a build, so a failure can be repeated from
    // the seed alone. The fields share one generator, so a draw added in the middle changes the
    // values of those after it.
    std::mt19937 random(seed);
    auto word = [&] { return static_cast<DWORD>(random()); };
    // Both ends are included: byte(2, 64) takes a remainder of 63, which is 0 to 62, and adds 2.
    auto byte = [&](int low, int high) { return static_cast<BYTE>(low + static_cast<int>(random() % (high - low + 1))); };
    auto text = [&](const char* stem) { return std::string(stem) + std::to_string(random() % 1000); };
    // The four flag words are filled completely, including bits that no page's mask names. Those
    // extra bits differ between source and target and show whether the copy leaves them alone.
    r.option = word();
    r.olOption = word();
    r.prtOption = word();
    r.editOption = word();
    const BYTE codes[] = {0, 1, 2, 3, 4, 5};
    // These are the tab stops that survive a round trip. Another value such as 3 would come back
    // as 255, as the mapping test below shows, and would fail the comparison for the wrong reason.
    const BYTE tabs[] = {2, 4, 8, 255};
    r.charCode = codes[random() % 6];
    r.tabStop = tabs[random() % 4];
    // The first stop is 3 to 7 and the second 20 to 28, so the two are always distinct and in
    // ascending order.
    r.SetTabPositions(std::to_string(3 + random() % 5) + "," + std::to_string(20 + random() % 9));
    r.lineSpace = byte(0, 32);
    r.fontHeightPnt = byte(2, 64);
    r.maxLineLength = byte(1, 255);
    // The two derived fields are set by the same formulas as in the View page's entry, so a
    // scrambled record is already consistent. The largest line height is 32 + 64 = 96, which fits
    // a BYTE.
    r.fontWidthPnt = static_cast<BYTE>(r.fontHeightPnt / 2);
    r.lineHeight = static_cast<BYTE>(r.lineSpace + r.fontHeightPnt);
    r.blsSpaceCount = byte(0, 32);
    r.seqnumIndent = byte(0, 255);
    r.fs_lc_cc = byte(0, 2);
    r.printFontSize = byte(1, 64);
    r.printLineCount = byte(10, 255);
    r.printCharCount = byte(10, 255);
    r.printLineSpace = byte(0, 255);
    r.printHeadLines = byte(2, 64);
    r.printFootLines = byte(2, 64);
    for (BYTE T::*m : {&T::printCenterMargin, &T::printTopMargin, &T::printBottomMargin, &T::printLeftMargin,
                       &T::printRightMargin})
        r.*m = byte(0, 64);
    r.kinsoku = byte(0, 1);
    r.olIconType = byte(0, 2);
    // The range is 10 to 256, one more than a BYTE can hold, so this field is carried by its
    // page's function and not by the byte list.
    r.lineLength = 10 + random() % 247;
    r.lineCmntColumn = random() % 200;
    // The mask clears the top byte and leaves a plain 24-bit colour.
    for (COLORREF& c : r.colors) c = word() & 0xFFFFFF;
    for (auto& s : r.shortText) s = text("s");
    for (auto& s : r.shortTextSel) s = text("t");
    // The strings are filled by way of the page table, so one added there is scrambled without a
    // new line here. The byte fields are set one by one above because their ranges differ.
    for (const PageFields& p : Pages())
        for (auto field : p.strings) r.*field = text("v");
    // One rule of each kind, in the tab-separated form that RuleLineFormatAndMacros spells out:
    // kind, pattern or set name, colour, then position and flags.
    r.SetKeywordRuleTexts({"regexp\t" + text("a") + "\t0000ff\t0101", "keyword\t" + text("set") + "\t00ff00\t0002"});
}

// Expected results come from the hand-written page table, actual ones from the sheet's own copy
// functions, so a row missing or wrong in either makes the two texts differ.
TEST(TypeSheetTables, RecordsThroughThePagesComeBackUnchanged) {
    for (unsigned seed : {1u, 2u, 3u}) {
        T source("src"), target("src");
        source.SetDefaults();
        Scramble(source, seed);
        target.SetDefaults();
        // The target gets another seed so that its fields start out different from the source's;
        // with equal records a field that is never copied would go unnoticed.
        Scramble(target, seed + 100);
        // The fields no page edits are alike in both, so any difference afterwards is a row's.
        T expected("src");
        // The expectation starts as the target, not the source, because whatever the pages do not
        // carry has to keep the target's value.
        expected.CopyFrom(target);
        for (const PageFields& p : Pages()) TakePage(p, source, expected);
        CZukaPropertySheet sheet;
        CopyTypeToSheet(source, sheet);
        // A null page means the whole sheet is copied back; the next test passes a single page
        // instead.
        CopyFromSheet(target, sheet, nullptr, nullptr);
        // Every field the sheet edits came back; the flag bits without a control kept the target's.
        EXPECT_EQ(Text(target), Text(expected)) << seed;
    }
    // The string lists above add up to the same 26: 2 + 4 + 10 + 1 + 4 + 5. The byte lists name 21
    // fields, so 17 rows leave four that are carried in some other way than a counted byte row. A
    // field added to the tables has to change these numbers too.
    const SheetRowCounts counts = TypeSheetRowCounts();
    EXPECT_EQ(counts.bytes, 17);
    EXPECT_EQ(counts.strings, 26);
}

// Each page alone (scopes 3 and 4): its own fields change, every other field keeps the target's.
TEST(TypeSheetTables, OnePageAloneCopiesOnlyItsOwnFields) {
    T source("src");
    source.SetDefaults();
    Scramble(source, 7);
    // The whole source goes into a new sheet each time, but one page is read back. A field that
    // lands in the wrong page's rows shows up twice: missing on its own page and unexpected on the
    // other.
    for (int page = 0; page < CZukaPropertySheet::kPageCount; ++page) {
        T target("dst"), expected("dst");
        target.SetDefaults();
        Scramble(target, 8);
        expected.CopyFrom(target);
        TakePage(Pages()[static_cast<size_t>(page)], source, expected);
        CZukaPropertySheet sheet;
        CopyTypeToSheet(source, sheet);
        CopyFromSheet(target, sheet, sheet.GetPage(page), nullptr);
        EXPECT_EQ(Text(target), Text(expected)) << "page " << page;
        if (page == CZukaPropertyPageView::kIndex) {
            // These checks for the View page compare with the source directly or by name, so a
            // mistake in that page's table entry is not simply repeated in the expectation.
            EXPECT_EQ(target.olOption, expected.olOption) << "the View page leaves the outline flags";
            EXPECT_EQ(target.charCode, source.charCode);
            EXPECT_EQ(target.lineHeight, source.lineSpace + source.fontHeightPnt);
        }
    }
}

TEST(TypeSheetTables, CharacterCodeAndTabStopMappings) {
    struct Code {
        // The combo's order is not the stored order: stored 4 and 5 sit at index 3 and 4, while
        // stored 3 comes last at index 5. A plain cast between the two would pass for 0 to 2 and
        // fail from 3 on.
        BYTE stored;
        int index;
    };
    for (const Code& c : {Code{0, 0}, Code{1, 1}, Code{2, 2}, Code{4, 3}, Code{5, 4}, Code{3, 5}}) {
        T r("x");
        r.SetDefaults();
        r.charCode = c.stored;
        CZukaPropertySheet sheet;
        CopyTypeToSheet(r, sheet);
        EXPECT_EQ(sheet.m_view.m_charCode, c.index) << int(c.stored);
        // The field is overwritten with a value outside the mapping, so the check below passes
        // only if the copy from the sheet really wrote it.
        r.charCode = 99;
        CopyFromSheet(r, sheet, nullptr, nullptr);
        EXPECT_EQ(r.charCode, c.stored);
    }
    struct Tab {
        BYTE stored;
        int index;
        // Differs from the stored value where the sheet cannot show it as one of its fixed
        // choices: 3 and 16 both select index 3, and that choice is stored as 255.
        BYTE back;
    };
    for (const Tab& t : {Tab{2, 0, 2}, Tab{4, 1, 4}, Tab{8, 2, 8}, Tab{3, 3, 255}, Tab{255, 3, 255}, Tab{16, 3, 255}}) {
        T r("x");
        r.SetDefaults();
        r.tabStop = t.stored;
        CZukaPropertySheet sheet;
        CopyTypeToSheet(r, sheet);
        EXPECT_EQ(sheet.m_view.m_tabStop, t.index) << int(t.stored);
        CopyFromSheet(r, sheet, nullptr, nullptr);
        EXPECT_EQ(r.tabStop, t.back) << int(t.stored);
    }
    // ﾌｧｲﾙｱｲｺﾝﾀｲﾌﾟ 1 stores 0.
    T r("x");
    r.SetDefaults();
    // The page counts the icon types from one and the record from zero, so stored 2 shows as 3 and
    // a chosen 1 is stored as 0.
    r.olIconType = 2;
    CZukaPropertySheet sheet;
    CopyTypeToSheet(r, sheet);
    EXPECT_EQ(sheet.m_outline.m_iconType, 3u);
    sheet.m_outline.m_iconType = 1;
    CopyFromSheet(r, sheet, nullptr, nullptr);
    EXPECT_EQ(r.olIconType, 0);
}

TEST(TypeSheetTables, RuleLineFormatAndMacros) {
    CZukaPropertyPageColor2 page;
    page.m_kind = 1;
    page.m_pattern = "a+";
    page.m_color.m_color = RGB(255, 0, 0);
    page.m_bold = 1;
    page.m_position = 1;
    // The colour is written as six hex digits of the COLORREF, blue first, so RGB(255, 0, 0) reads
    // 0000ff. The last field is two pairs: position 1 gives 01, bold gives 01.
    EXPECT_EQ(page.FormatRule(), "regexp\ta+\t0000ff\t0101");
    CZukaPropertyPageColor2 back;
    // The last field 0302 splits into position 03 and flags 02. Together with the 01 above this
    // fixes the flag bits: 1 is bold, 2 is ignoring case.
    ASSERT_TRUE(back.LoadRule("keyword\tC++\t00ff00\t0302"));
    EXPECT_EQ(back.m_kind, 0);
    EXPECT_EQ(back.m_setName, "C++");
    EXPECT_EQ(back.m_color.m_color, RGB(0, 255, 0));
    EXPECT_EQ(back.m_position, 3);
    EXPECT_EQ(back.m_ignoreCase, 1);
    EXPECT_EQ(back.m_bold, 0);
    // Formatting the loaded rule must give back the very same line, so that opening a stored rule
    // and saving it does not change it.
    EXPECT_EQ(back.FormatRule(), "keyword\tC++\t00ff00\t0302");
    // A line that does not split into its fields is refused with a false return.
    EXPECT_FALSE(back.LoadRule("no tabs"));
    EXPECT_STREQ(PrintMacroOf(32965), "&f");
    // Case matters in the macros, so the expected strings are compared exactly. An id without a
    // macro gives null and not an empty string, which the last check here covers.
    EXPECT_STREQ(PrintMacroOf(32974), "&P");
    EXPECT_STREQ(PrintMacroOf(32973), "&r");
    EXPECT_EQ(PrintMacroOf(0), nullptr);
}

// ---- The real application ------------------------------------------------------------------------------

QComboBox* ScopeCombo(CZukaPropertySheet& sheet) {
    // Gives null both when the sheet has no such control and when the control's input widget is
    // not a combo box. Some callers use the result unchecked and so rely on the sheet having it.
    CDlgCtrl* control = sheet.GetDlgItem(kTypeSheetScopeCombo);
    return control ? qobject_cast<QComboBox*>(control->GetInputWidget()) : nullptr;
}

CPropertyPage& Turn(CZukaPropertySheet& sheet, int index) {
    // The page is made active first because the tests press and read controls on it, and because
    // the page scopes and the remembered last page depend on which page is in front.
    sheet.SetActivePage(index);
    return *sheet.GetPage(index);
}

// Runs the step on a dialog opened from the outer one. As long as the outer dialog is still the
// one found, the call arms itself again. It has to be called before the button that opens the
// inner dialog is pressed, and the outer pointer is compared but not dereferenced.
void WhenInner(const CDialog* outer, std::function<void(CDialog*)> step) {
    WhenModal([outer, step](CDialog* dialog) {
        if (dialog == outer) WhenInner(outer, step);
        else step(dialog);
    });
}

// The sheet on a view's type, with `steps` run on it while it runs; the steps end it.
void RunSheet(CZukaView* view, std::function<void(CZukaPropertySheet&)> steps, int page = -1, bool docOnly = false) {
    // Shows that the callback reached the sheet. A failed ASSERT inside the lambda leaves only the
    // lambda, and steps that never ran would otherwise look like a pass.
    bool ran = false;
    // The callback is armed before the sheet is opened, since EditTypeProperties does not return
    // until the sheet ends. For the same reason the lambda may capture locals by reference, and
    // the steps must finish with OK or Cancel.
    WhenModal([&](CDialog* dialog) {
        auto* sheet = dynamic_cast<CZukaPropertySheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        ran = true;
        EXPECT_EQ(Frame()->m_pTypeSheet, sheet) << "the help routing sees the running sheet";
        steps(*sheet);
    });
    Frame()->EditTypeProperties(view->GetDocument(), view, page, docOnly);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ModalDialog(), nullptr);
    // The frame's pointer must be cleared again once the sheet has ended, or it would refer to a
    // dialog that is no longer running.
    EXPECT_EQ(Frame()->m_pTypeSheet, nullptr);
}

// What the scope tests look at in a record: the ruler (ﾋﾞｭｰ), outline bit 0x1 and 0x2 (ｱｳﾄﾗｲﾝ) and the
// line spacing (ﾋﾞｭｰ).
struct Print {
    int ruler;
    DWORD outline;
    int lineSpace;
    // The defaulted comparison lets whole triples be checked with one EXPECT_EQ, and the stream
    // operator below makes a failure print the three values by name.
    bool operator==(const Print&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Print& p) {
    return os << "{ruler " << p.ruler << ", outline " << p.outline << ", lineSpace " << p.lineSpace << "}";
}
// The ruler becomes 0 or 1, while the outline keeps its two low bits as a number. An olOption
// ending in binary 110 gives 2, meaning bit 0x2 is set and 0x1 is not.
Print PrintOf(const CTypeProp& r) { return {(r.option & 0x1) ? 1 : 0, r.olOption & 0x3, r.lineSpace}; }

// Reads the type into a fresh record from the registry and never looks at the one the application
// holds, so the tests can tell a stored change from one made in memory. Defaults are set first so
// that no field is left unset before loading.
Print StoredPrint(const std::string& name) {
    CTypeProp stored(name);
    stored.SetDefaults();
    EXPECT_TRUE(stored.LoadFromRegistry(name)) << name;
    return PrintOf(stored);
}

// Three documents of two types, and a third type that is only stored ("zzts" sorts last of the stored).
class TypeSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // With this variable set the application is not started and no documents exist. SetUp
        // tests the same variable and skips, so the two checks belong together.
        if (std::getenv("ZUKA_SHEETS_PEER_HOME")) return;
        ASSERT_TRUE(StartApp({}));
        theApp.m_pOptions->rwxDirectory = TestFolder("rwx");
        const std::string folder = TestFolder("typesheet");
        for (const char* file : {"a1.tsa", "a2.tsa", "b1.tsb"}) {
            const std::string path = folder + "/" + file;
            WriteFile(path, "text\r\n");
            // The last three characters of the path are the type's name: a1.tsa gives tsa.
            std::string name = path.substr(path.size() - 3);
            ASSERT_NE(theApp.m_settingArray.GetTypeProp(name, true), nullptr);
            CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
            ASSERT_NE(doc, nullptr) << path;
            // The order of the file list above is what A1, A2 and B1 index into.
            s_docs.push_back(doc);
        }
        // This type is written to the registry without being asked for from the setting array, so
        // it stands for a type that no open document uses.
        CTypeProp stored("zzts");
        stored.SetDefaults();
        ASSERT_TRUE(stored.SaveToRegistry());
        Pump();
    }
    static void TearDownTestSuite() {
        for (CZukaDoc* doc : s_docs) {
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        s_docs.clear();
        Pump();
    }
    void SetUp() override {
        if (std::getenv("ZUKA_SHEETS_PEER_HOME")) GTEST_SKIP();
        ASSERT_EQ(s_docs.size(), 3u);
        // The tests share the documents and types, so each one that swaps or changes a type has to
        // put it back before it ends. These checks catch a document left on another type.
        ASSERT_EQ(A1()->GetTypeProp()->GetName(), "tsa");
        ASSERT_EQ(B1()->GetTypeProp()->GetName(), "tsb");
    }
    static CZukaDoc* A1() { return s_docs[0]; }
    static CZukaDoc* A2() { return s_docs[1]; }
    static CZukaDoc* B1() { return s_docs[2]; }
    // Returns the document's first observer that is a CZukaView, or null if it has none.
    static CZukaView* ViewOf(CZukaDoc* doc) {
        for (CViewObserver* observer : doc->GetViews())
            if (auto* view = dynamic_cast<CZukaView*>(observer)) return view;
        return nullptr;
    }
    // Gives the live record the application holds, not a copy, so changes through the reference
    // take effect at once. The result is dereferenced without a check, so the name must be one the
    // setting array has; zzts is reached through the registry instead.
    static CTypeProp& Type(const char* name) {
        std::string n = name;
        return *theApp.m_settingArray.GetTypeProp(n, false);
    }
    // Every type as the scope tests start: stored and held alike.
    static void Reset() {
        auto set = [](CTypeProp& r, DWORD outline, BYTE lineSpace) {
            // Only the ruler bit, the two outline bits and the spacing are touched; other fields
            // keep what they had.
            r.option &= ~DWORD{0x1};
            r.olOption = (r.olOption & ~DWORD{0x3}) | outline;
            r.lineSpace = lineSpace;
            ASSERT_TRUE(r.SaveToRegistry());
        };
        set(Type("tsa"), 0, 1);
        set(Type("tsb"), 2, 5);
        CTypeProp stored("zzts");
        stored.SetDefaults();
        // Loading before the change keeps the remaining stored fields of zzts as they are.
        stored.LoadFromRegistry("zzts");
        set(stored, 2, 7);
    }
    // On A1's sheet: outline bit 0x1 ticked on ｱｳﾄﾗｲﾝ, then the ruler on ﾋﾞｭｰ, where OK is pressed.
    static void Edit(int scope) {
        RunSheet(ViewOf(A1()), [scope](CZukaPropertySheet& sheet) {
            PressButton(Turn(sheet, CZukaPropertyPageOutline::kIndex), 1128);
            PressButton(Turn(sheet, CZukaPropertyPageView::kIndex), 1021);
            QComboBox* combo = ScopeCombo(sheet);
            ASSERT_NE(combo, nullptr);
            ASSERT_EQ(combo->count(), kTypeScopeCount);
            combo->setCurrentIndex(scope);
            PressButton(sheet, IDOK);
        });
    }
    static inline std::vector<CZukaDoc*> s_docs;
};

TEST_F(TypeSheet, ScopesOnThreeDocumentsOfTwoTypes) {
    struct Case {
        int scope;
        Print tsa, tsb, zzts;
    };
    // A1's record after the edit is ruler 1, outline 1, spacing 1. A whole-type scope gives a
    // reached type all three, so tsb goes from 0, 2, 5 to 1, 1, 1. A page scope brings just the
    // ruler and spacing, so tsb ends at 1, 2, 1 and even tsa keeps its outline 0.
    const Case cases[] = {
        {kScopeThisType, {1, 1, 1}, {0, 2, 5}, {0, 2, 7}},
        {kScopeOpenTypes, {1, 1, 1}, {1, 1, 1}, {0, 2, 7}},
        {kScopeAll, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        // The View page alone: the outline bit ticked on the other page goes nowhere.
        {kScopePageOpenTypes, {1, 0, 1}, {1, 2, 1}, {0, 2, 7}},
        {kScopePageAll, {1, 0, 1}, {1, 2, 1}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        // Each case starts afresh, since the previous scope may have changed all three types.
        Reset();
        Edit(c.scope);
        EXPECT_EQ(PrintOf(Type("tsa")), c.tsa) << "scope " << c.scope;
        EXPECT_EQ(PrintOf(Type("tsb")), c.tsb) << "scope " << c.scope;
        // Held and stored values are checked separately, because a scope could update one and miss
        // the other.
        EXPECT_EQ(StoredPrint("tsa"), c.tsa) << "scope " << c.scope;
        EXPECT_EQ(StoredPrint("tsb"), c.tsb) << "scope " << c.scope;
        EXPECT_EQ(StoredPrint("zzts"), c.zzts) << "scope " << c.scope;
        EXPECT_EQ(A2()->GetTypeProp(), &Type("tsa")) << "the second document still shares its type";
    }
}

// Outline rules changed on the sheet reach the analysis of every document of the type at once, by the
// view's command as by the pane's key, though no text changed since the last analysis.
TEST_F(TypeSheet, OutlineRulesChangedOnTheSheetMakeEveryAnalysisOfTheTypeStale) {
    const std::string folder = TestFolder("typesheet-outline");
    // A type of its own keeps the rule changes away from the types the other tests share.
    std::string name = "tso";
    CTypeProp* type = theApp.m_settingArray.GetTypeProp(name, true);
    ASSERT_NE(type, nullptr);
    // Both rules are switched off first, so that the numbered lines in the files yield no headings
    // until the sheet turns one of them on.
    type->olOption &= ~(kOlBullet | kOlNumbered);
    std::vector<CZukaDoc*> docs;
    for (const char* file : {"o1.tso", "o2.tso"}) {
        const std::string path = folder + "/" + file;
        WriteFile(path, "1. one\r\n2. two\r\n");
        docs.push_back(theApp.OpenDocumentFile(path.c_str()));
        ASSERT_NE(docs.back(), nullptr) << path;
        ASSERT_EQ(docs.back()->GetTypeProp(), type);
    }
    Pump();
    // Reads the headings as the pane shows them: the document's node is looked up by its child
    // frame and the texts of its direct children are collected in order. Without a pane, a view or
    // a node the list is empty.
    auto headings = [](CZukaDoc* doc) {
        std::vector<std::string> out;
        COutlinePaneOps* pane = OutlinePane();
        CZukaView* view = ViewOf(doc);
        if (!pane || !view) return out;
        const OutlineNode node = pane->FindDocumentNode(view->GetChildFrame());
        for (OutlineNode n = node ? pane->Tree().GetFirstChild(node) : 0; n; n = pane->Tree().GetNextSibling(n))
            out.push_back(pane->Tree().GetText(n));
        return out;
    };
    for (CZukaDoc* doc : docs) {
        // This first analysis is the one that has to become stale. The texts are not edited
        // afterwards, so headings can appear later only if the changed rules force a new analysis.
        ViewOf(doc)->AnalyzeOutline();
        EXPECT_TRUE(headings(doc).empty());
    }
    RunSheet(ViewOf(docs[0]), [](CZukaPropertySheet& sheet) {
        PressButton(Turn(sheet, CZukaPropertyPageOutline::kIndex), 1133);  // 連番
        ScopeCombo(sheet)->setCurrentIndex(kScopeThisType);
        PressButton(sheet, IDOK);
    });
    ASSERT_TRUE(type->olOption & kOlNumbered);
    const std::vector<std::string> numbered = {"1. one", "2. two"};
    // SendMessage returns after the command has been handled, so the pane can be read straight
    // away.
    ViewOf(docs[0])->SendMessage(WM_COMMAND, 33115, 0);
    EXPECT_EQ(headings(docs[0]), numbered);
    // The pane's key on the other document's node.
    COutlinePaneOps* pane = OutlinePane();
    ASSERT_NE(pane, nullptr);
    // The key acts on the selected node, so the second document's node is selected first. That
    // document was not the one the sheet was opened on, which shows that the change reaches it
    // through the shared type.
    pane->SelectNode(pane->FindDocumentNode(ViewOf(docs[1])->GetChildFrame()));
    // The message carries a pointer to this text. The local array is enough because SendMessage
    // does not return before the handler is done.
    const char keys[] = "a";
    TheOutlineBar()->SendMessage(UM_OUTLINEKEYS, reinterpret_cast<WPARAM>(keys), 0);
    EXPECT_EQ(headings(docs[1]), numbered);
    // The rules changed back: the headings go again.
    type->olOption &= ~kOlNumbered;
    // Here the rule was changed directly in the record, without the sheet, and the next analysis
    // must notice that as well.
    ViewOf(docs[1])->AnalyzeOutline();
    EXPECT_TRUE(headings(docs[1]).empty());
    // These two documents are not in s_docs, so the suite's teardown would not close them.
    for (CZukaDoc* doc : docs) {
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
    Pump();
}

TEST_F(TypeSheet, DocumentScopeTwiceKeepsTheSharedType) {
    Reset();
    CZukaView* view = ViewOf(A1());
    RunSheet(view, [](CZukaPropertySheet& sheet) {
        PressButton(Turn(sheet, CZukaPropertyPageView::kIndex), 1021);
        ScopeCombo(sheet)->setCurrentIndex(kScopeThisDocument);
        PressButton(sheet, IDOK);
    });
    // With the document scope the document gets a record of its own, and the view must point at
    // that same record, not at the shared one.
    ASSERT_TRUE(A1()->m_bOwnsTypeProp);
    CTypeProp* own = A1()->GetTypeProp();
    EXPECT_NE(own, &Type("tsa"));
    EXPECT_EQ(view->GetTypeRecord(), own);
    // Ruler 1 comes from the edit; outline 0 and spacing 1 were taken over from the shared type.
    EXPECT_EQ(PrintOf(*own), (Print{1, 0, 1}));
    RunSheet(view, [](CZukaPropertySheet& sheet) {
        QComboBox* combo = ScopeCombo(sheet);
        EXPECT_EQ(combo->currentIndex(), kScopeThisDocument);
        EXPECT_FALSE(combo->isEnabled()) << "a private type stays private";
        EXPECT_NE(sheet.m_shownCaption.find(A1()->GetTitle()), std::string::npos) << sheet.m_shownCaption;
        // The ruler was on after the first run, so this press clears it, while 1133 sets outline
        // bit 0x2. The private record therefore goes from 1, 0, 1 to 0, 2, 1.
        PressButton(Turn(sheet, CZukaPropertyPageView::kIndex), 1021);
        PressButton(Turn(sheet, CZukaPropertyPageOutline::kIndex), 1133);
        PressButton(sheet, IDOK);
    });
    EXPECT_EQ(A1()->GetTypeProp(), own) << "the second run edits the same private record";
    EXPECT_EQ(PrintOf(*own), (Print{0, 2, 1}));
    EXPECT_EQ(PrintOf(Type("tsa")), (Print{0, 0, 1})) << "the shared record is untouched";
    EXPECT_EQ(StoredPrint("tsa"), (Print{0, 0, 1})) << "the private record is never stored";
    // Back to the shared type for the other tests.
    delete A1()->m_pTypeProp;
    // The private record has just been deleted, so the document's pointer, its ownership flag and
    // the view's own pointer must all be moved back to the shared type. With the flag left set,
    // the document would count as owner of a record that the setting array holds.
    A1()->m_pTypeProp = &Type("tsa");
    A1()->m_bOwnsTypeProp = 0;
    view->SetTypeRecord(&Type("tsa"));
}

// Opened with "this document only" asked: the combo is fixed on it; without a view only the first scope.
TEST_F(TypeSheet, ScopeComboAndCaption) {
    // The last two arguments ask for the Print page and for this document only, which fixes the
    // combo even though the document still uses its shared type.
    RunSheet(ViewOf(B1()), [](CZukaPropertySheet& sheet) {
        EXPECT_EQ(ScopeCombo(sheet)->currentIndex(), kScopeThisDocument);
        EXPECT_FALSE(ScopeCombo(sheet)->isEnabled());
        EXPECT_NE(sheet.m_shownCaption.find("(tsb)"), std::string::npos) << sheet.m_shownCaption;
        EXPECT_EQ(sheet.GetActiveIndex(), CZukaPropertyPagePrint::kIndex);
        PressButton(sheet, IDCANCEL);
    }, CZukaPropertyPagePrint::kIndex, true);
    bool ran = false;
    // Armed by hand because this way of opening the sheet goes through the application's own hook
    // and takes a type alone, with no document or view.
    WhenModal([&](CDialog* dialog) {
        auto* sheet = dynamic_cast<CZukaPropertySheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        ran = true;
        EXPECT_EQ(ScopeCombo(*sheet)->count(), 1);
        PressButton(*sheet, IDCANCEL);
    });
    ASSERT_TRUE(theApp.m_editTypeSheet);
    theApp.m_editTypeSheet(Type("tsb"));
    EXPECT_TRUE(ran);
}

// The hive refuses a write of the all-types scope, on the last stored type and on the first of the
// test's (every type after it is written once the failure has happened): nothing is stored and nothing
// held changes. The refused value is one the edit changes (the ruler's bit of the options): a value
// saved as it already is does not reach the hive at all.
TEST_F(TypeSheet, RegistryFailureInTheAllScopeChangesNothing) {
    // A failure on zzts comes when the held types may already have been written, a failure on tsa
    // leaves others still to come. Both must end with nothing changed.
    for (const char* refused : {"zzts", "tsa"}) {
        Reset();
        std::string folder;
        ASSERT_TRUE(ConfigFolder(folder));
        sqlite3* db = nullptr;
        // A second connection to the registry's database file, used to plant the failure from
        // outside the application. The busy timeout makes it wait up to 60 seconds for a lock
        // instead of failing at once.
        ASSERT_EQ(sqlite3_open((folder + "/registry.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 60000);
        // The trigger fires for the value named option under the refused key. RAISE(ROLLBACK) ends
        // the whole transaction and not just the statement, so writes made earlier in the same
        // transaction are undone too.
        const char* trigger =
            "CREATE TRIGGER inject_%s BEFORE %s ON vals WHEN NEW.fold = CAST('option' AS BLOB) AND NEW.key IN "
            "(SELECT id FROM keys WHERE fold = CAST('%s' AS BLOB)) BEGIN SELECT RAISE(ROLLBACK, 'injected'); END;";
        // A save may reach the table as an update or as an insert, so there is one trigger for
        // each.
        for (const char* kind : {"UPDATE", "INSERT"}) {
            char sql[512];
            std::snprintf(sql, sizeof sql, trigger, kind, kind, refused);
            ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        }
        // The held records are compared as full texts, Default included, because the scope covers
        // types that no open document uses.
        const std::string before[] = {Text(Type("tsa")), Text(Type("tsb")), Text(Type("Default"))};
        // Answers each message box with OK and keeps its text, so the error message does not block
        // the run and can be checked afterwards.
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        Edit(kScopeAll);
        // Triggers are part of the database file and would outlive this connection. They are
        // dropped before the first ASSERT that could leave the test, and before the next round
        // creates them under the same names.
        for (const char* sql : {"DROP TRIGGER inject_UPDATE;", "DROP TRIGGER inject_INSERT;"})
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_FALSE(boxes.texts.empty()) << refused;
        EXPECT_EQ(boxes.texts.back(), kRegistryWriteFailed) << refused;
        EXPECT_EQ(Text(Type("tsa")), before[0]) << refused;
        EXPECT_EQ(Text(Type("tsb")), before[1]) << refused;
        EXPECT_EQ(Text(Type("Default")), before[2]) << refused;
        // These are the values Reset stored, so nothing of the edit may have reached the registry.
        EXPECT_EQ(StoredPrint("tsa"), (Print{0, 0, 1})) << refused;
        EXPECT_EQ(StoredPrint("tsb"), (Print{0, 2, 5})) << refused;
        EXPECT_EQ(StoredPrint("zzts"), (Print{0, 2, 7})) << refused;
    }
}

// Choosing 文字 paints the document at once; Cancel gives the colours back.
TEST_F(TypeSheet, LiveColourPreviewAndCancel) {
    CZukaView* view = ViewOf(A1());
    CTypeProp& type = Type("tsa");
    // A copy of the whole array, needed both to check what Cancel restores and to put the colours
    // back at the end.
    const auto colours = type.colors;
    COLORREF during = 0, standardText = 0;
    RunSheet(view, [&](CZukaPropertySheet& sheet) {
        CPropertyPage& page = Turn(sheet, CZukaPropertyPageColor::kIndex);
        // The palette is modal, so the click in it has to be arranged before the button that opens
        // it is pressed.
        WhenInner(&sheet, [](CDialog* palette) { ClickControl(*palette, CColorPaletteDlg::kButtonIds[3]); });
        PressButton(page, 1060);
        // Read while the sheet is still running; after Cancel the preview could no longer be seen
        // in the record.
        during = type.colors[0];
        PressButton(page, 1258);
        standardText = type.colors[0];
        PressButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(during, kPaletteIndexColor + 3) << "the view's record took the colour while the sheet ran";
    EXPECT_EQ(standardText, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(type.colors, colours) << "Cancel restored every colour";
    // OK keeps the chosen colour.
    RunSheet(view, [&](CZukaPropertySheet& sheet) {
        CPropertyPage& page = Turn(sheet, CZukaPropertyPageColor::kIndex);
        WhenInner(&sheet, [](CDialog* palette) { ClickControl(*palette, CColorPaletteDlg::kButtonIds[5]); });
        PressButton(page, 1061);
        PressButton(sheet, IDOK);
    });
    // Button 1061 edits entry 2 of the colours, and the palette's button 5 stores the palette base
    // plus 5, just as button 3 gave the base plus 3 above.
    EXPECT_EQ(type.colors[2], kPaletteIndexColor + 5);
    type.colors = colours;
    type.SaveToRegistry();
}

// A number out of range keeps the sheet on its page with the range message; too long a text too.
TEST_F(TypeSheet, RangesKeepTheSheetOnItsPage) {
    struct Case {
        int page, id;
        std::string text, message;
    };
    // Each text is just invalid or clearly past its field's upper limit: 300 against 255, 4
    // against 3, 300 against 64, and 1001 characters against 1000. The message is searched for the
    // limits, so the wording around them may change.
    const Case cases[] = {
        {CZukaPropertyPageView::kIndex, 1044, "300", "1 \x82\xa9\x82\xe7 255 \x82\xdc\x82\xc5"},
        {CZukaPropertyPageOutline::kIndex, 1300, "4", "1 \x82\xa9\x82\xe7 3 \x82\xdc\x82\xc5"},
        {CZukaPropertyPagePrint::kIndex, 1041, "300", "0 \x82\xa9\x82\xe7 64 \x82\xdc\x82\xc5"},
        {CZukaPropertyPageInput::kIndex, 1034, std::string(1001, 'x'), "1000"},
    };
    for (const Case& c : cases) {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        const std::string before = Text(Type("tsa"));
        bool stayed = false;
        RunSheet(ViewOf(A1()), [&](CZukaPropertySheet& sheet) {
            CPropertyPage& page = Turn(sheet, c.page);
            TypeInto(page, c.id, c.text);
            PressButton(sheet, IDOK);
            // Must be read before Cancel. It is true if the message box has gone, the sheet is
            // again the dialog in front, and the page was not changed.
            stayed = ModalDialog() == &sheet && sheet.GetActiveIndex() == c.page;
            PressButton(sheet, IDCANCEL);
        });
        EXPECT_TRUE(stayed) << c.id;
        ASSERT_FALSE(boxes.texts.empty()) << c.id;
        EXPECT_NE(boxes.texts[0].find(c.message), std::string::npos) << boxes.texts[0];
        EXPECT_EQ(Text(Type("tsa")), before) << c.id;
    }
}

TEST_F(TypeSheet, PageRulesAndTheLastPage) {
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    CTypeProp& type = Type("tsa");
    // A tab stop of 3 is none of the fixed choices, so the page has to show the choice for given
    // positions with its edit enabled.
    type.tabStop = 3;
    RunSheet(ViewOf(A1()), [](CZukaPropertySheet& sheet) {
        CPropertyPage& view = Turn(sheet, CZukaPropertyPageView::kIndex);
        EXPECT_EQ(view.IsDlgButtonChecked(1028), BST_CHECKED) << "3 shows as 指定位置";
        EXPECT_TRUE(view.GetDlgItem(1272)->IsWindowEnabled());
        PressButton(view, 1018);
        EXPECT_FALSE(view.GetDlgItem(1272)->IsWindowEnabled());
        CPropertyPage& layout = Turn(sheet, CZukaPropertyPageLayout::kIndex);
        // The starting state depends on the type, so the test reads it and expects the control to
        // be the opposite of the tick both before and after the press.
        const bool ticked = layout.IsDlgButtonChecked(1048) == BST_CHECKED;
        EXPECT_EQ(layout.GetDlgItem(1025)->IsWindowEnabled() != FALSE, !ticked);
        PressButton(layout, 1048);
        EXPECT_EQ(layout.GetDlgItem(1025)->IsWindowEnabled() != FALSE, ticked);
        auto& print = dynamic_cast<CZukaPropertyPagePrint&>(Turn(sheet, CZukaPropertyPagePrint::kIndex));
        PressButton(print, 1014);
        EXPECT_TRUE(print.GetDlgItem(1043)->IsWindowEnabled());
        EXPECT_FALSE(print.GetDlgItem(1024)->IsWindowEnabled());
        // Pressing toggles the box, so it is pressed only when ticked; afterwards wrapping is off
        // in either case.
        if (print.IsDlgButtonChecked(1093) == BST_CHECKED) PressButton(print, 1093);
        EXPECT_FALSE(print.GetDlgItem(1119)->IsWindowEnabled()) << "no characters per line without wrapping";
        // The header is emptied first so that the field holds the inserted macro and nothing else.
        print.SetDlgItemText(1109, "");
        print.InsertMacro(32966, 1109);
        std::string header;
        print.GetDlgItemText(1109, header);
        EXPECT_EQ(header, "&F");
        CPropertyPage& other = Turn(sheet, CZukaPropertyPageOther::kIndex);
        EXPECT_TRUE(other.GetDlgItem(1240)->IsWindowEnabled());
        PressButton(sheet, IDOK);
    });
    // Choosing 1018 replaced the 3 set at the start with the fixed tab stop 4.
    EXPECT_EQ(type.tabStop, 4);
    EXPECT_EQ(type.printHeader, "&F");
    // The sheet opens on the page shown last, after OK and after Cancel.
    int opened = -1;
    // The run above ended with OK on the Other page, so that is where this one must open. It then
    // moves to another page and cancels, which the third run checks.
    RunSheet(ViewOf(A1()), [&](CZukaPropertySheet& sheet) {
        opened = sheet.GetActiveIndex();
        Turn(sheet, CZukaPropertyPageColor2::kIndex);
        PressButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(opened, CZukaPropertyPageOther::kIndex);
    RunSheet(ViewOf(A1()), [&](CZukaPropertySheet& sheet) {
        opened = sheet.GetActiveIndex();
        PressButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(opened, CZukaPropertyPageColor2::kIndex);
    // Default cannot be associated: its buttons are off.
    std::string name = "Default";
    CTypeProp* standard = theApp.m_settingArray.GetTypeProp(name, false);
    ASSERT_NE(standard, nullptr);
    bool disabled = false;
    // The Default type belongs to none of the test's documents, so the sheet is opened on it
    // through the application's hook.
    WhenModal([&](CDialog* dialog) {
        auto* sheet = dynamic_cast<CZukaPropertySheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        disabled = !Turn(*sheet, CZukaPropertyPageOther::kIndex).GetDlgItem(1240)->IsWindowEnabled();
        PressButton(*sheet, IDCANCEL);
    });
    theApp.m_editTypeSheet(*standard);
    EXPECT_TRUE(disabled);
}

TEST_F(TypeSheet, RuleListEditing) {
    std::vector<std::string> kept;
    RunSheet(ViewOf(A1()), [&](CZukaPropertySheet& sheet) {
        auto& page = dynamic_cast<CZukaPropertyPageColor2&>(Turn(sheet, CZukaPropertyPageColor2::kIndex));
        auto* list = dynamic_cast<CListBox*>(page.GetDlgItem(1089));
        ASSERT_NE(list, nullptr);
        // Counted relative to the start, so rules the type already has do not disturb the
        // positions.
        const int start = list->GetCount();
        // Selecting the regexp kind enables the pattern edit and disables the control 1179.
        PressButton(page, 1049);
        EXPECT_TRUE(page.GetDlgItem(1296)->IsWindowEnabled());
        EXPECT_FALSE(page.GetDlgItem(1179)->IsWindowEnabled());
        for (const char* pattern : {"one", "two"}) {
            TypeInto(page, 1296, pattern);
            PressButton(page, 1079);
        }
        ASSERT_EQ(list->GetCount(), start + 2);
        // A newly added line becomes the selected one.
        EXPECT_EQ(list->GetCurSel(), start + 1);
        PressButton(page, 1083);  // Down on the last: nothing
        EXPECT_EQ(list->GetCurSel(), start + 1);
        // Moves the selected second rule up, so the order becomes two, one, and the selection
        // stays on two.
        PressButton(page, 1082);
        std::string line;
        list->GetText(start, line);
        // rfind with position 0 returns 0 only when the line begins with that text, so colour and
        // flags after the pattern are left out of the check.
        EXPECT_EQ(line.rfind("regexp\ttwo\t", 0), 0u) << line;
        // Deletes the selected line, which is two after the move. What remains last is one, as the
        // stored rules confirm below.
        PressButton(page, 1081);
        EXPECT_EQ(list->GetCount(), start + 1);
        EXPECT_EQ(page.GetDlgItem(1081)->IsWindowEnabled() != FALSE, list->GetCurSel() >= 0)
            << "the line buttons follow the selection";
        PressButton(sheet, IDOK);
    });
    Type("tsa").GetKeywordRuleTexts(kept);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().rfind("regexp\tone\t", 0), 0u) << kept.back();
    // Leaves tsa without rules, in memory and in the registry, for the tests that follow.
    Type("tsa").SetKeywordRuleTexts({});
    Type("tsa").SaveToRegistry();
}

// A type's faces are stored by their Windows names: the font combos show the installed face each is
// drawn with, and OK without a change keeps the stored names. The size radios are one group across
// their edits: the one of the type's way of sizing is set, and choosing another clears it.
TEST_F(TypeSheet, FontCombosAndSizeRadiosShowWhatTheTypeUses) {
    CTypeProp& type = Type("tsa");
    // Copies of the names, since the type itself is what OK writes to.
    const std::string jPrint = type.print_jFontFace, ePrint = type.print_eFontFace, jView = type.jFontFace;
    ASSERT_FALSE(jPrint.empty());
    type.fs_lc_cc = 1;
    // Returns the text of the selected entry, or an empty string when the control is not a combo
    // box or nothing is selected. The extra checks for non-empty text rule out two empty strings
    // passing as equal.
    auto shown = [](CPropertyPage& page, int id) {
        auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
        std::string text;
        if (combo && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), text);
        return text;
    };
    RunSheet(ViewOf(A1()), [&](CZukaPropertySheet& sheet) {
        CPropertyPage& print = Turn(sheet, CZukaPropertyPagePrint::kIndex);
        Pump();
        // The faces printing draws with: the serif face for the Mincho default.
        EXPECT_EQ(shown(print, 1154), InstalledPrintFaceOf(jPrint));
        EXPECT_EQ(shown(print, 1155), InstalledPrintFaceOf(ePrint));
        EXPECT_FALSE(shown(print, 1154).empty());
        // The call looks through the ids 1014 to 1119 and returns the checked one. A stored
        // fs_lc_cc of 1 belongs to 1118, and choosing 1014 stores 0, as the end of the test shows.
        EXPECT_EQ(print.GetCheckedRadioButton(1014, 1119), 1118);
        EXPECT_TRUE(Shot("type_sheet_print_fonts", &sheet));
        PressButton(print, 1014);
        // The old choice is checked explicitly, because a group split up by the edits between its
        // buttons could leave two radios set at once.
        EXPECT_EQ(print.IsDlgButtonChecked(1118), BST_UNCHECKED);
        EXPECT_EQ(print.GetCheckedRadioButton(1014, 1119), 1014);
        CPropertyPage& view = Turn(sheet, CZukaPropertyPageView::kIndex);
        Pump();
        EXPECT_EQ(shown(view, 1234), InstalledFaceOf(jView));
        EXPECT_FALSE(shown(view, 1234).empty());
        EXPECT_TRUE(Shot("type_sheet_view_font", &sheet));
        PressButton(sheet, IDOK);
    });
    EXPECT_EQ(type.print_jFontFace, jPrint);
    EXPECT_EQ(type.print_eFontFace, ePrint);
    EXPECT_EQ(type.jFontFace, jView);
    EXPECT_EQ(type.fs_lc_cc, 0);
    // Returns to the value set at the start of the test and stores it, as OK has written 0.
    type.fs_lc_cc = 1;
    type.SaveToRegistry();
}

TEST_F(TypeSheet, ScreenshotsOfTheNinePages) {
    RunSheet(ViewOf(A1()), [](CZukaPropertySheet& sheet) {
        // The sheet stays open for the whole loop, so each picture shows the page after a switch
        // from the one before. The index in the file name keeps the pictures apart.
        for (int i = 0; i < CZukaPropertySheet::kPageCount; ++i) {
            Turn(sheet, i);
            Pump();  // a page taller than the sheet makes it grow first
            EXPECT_TRUE(Shot("type_sheet_page" + std::to_string(i), &sheet)) << i;
        }
        // Ends with Cancel, so taking the pictures changes nothing in the type.
        PressButton(sheet, IDCANCEL);
    });
}

// The application is stopped once every suite of the program has run, whichever ran last.
const auto* const g_stopAtEnd = ::testing::AddGlobalTestEnvironment(new StopAppAtEnd);

}  // namespace
