// The application property sheet: its copy tables without windows (records → pages → records), every
// page driven through its control numbers in the real application (the record holds each change and
// the registry gives it back to a fresh load and to a second instance started on the same folder), the
// page rules and ranges, the page kept between runs, the options broadcast to another running
// instance, and the colour buttons and dialogs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ui/paint/dc.h"
#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/sheets/app_sheet.h"
#include "zuka/app/sheets/color_buttons.h"
#include "zuka/app/sheets/sheet_tables.h"
#include "zuka/app/sheets/type_sheet.h"
#include "zuka/app/sheets/type_sheet_command.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/res_word_set.h"
#include "zuka/search/fuzzy_dialog.h"
#include "zuka/search/grep_dialog.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"

// POSIX leaves it to the program to declare this variable. PeerCopy copies the block it points to,
// so that a second copy starts with this process's environment plus a few entries of its own.
extern char** environ;

using namespace apptest;

namespace {

// ---- Records without windows ---------------------------------------------------------------------------

// Every field of the record the application sheet edits, and the bits of its flag words, as the sheet's
// controls name them (written out here, apart from the tables, so that a row missing there shows).
constexpr DWORD kSheetAppBits = 0x40 | 0x20 | 0x20000 | 0x800000 | 0x100000 | 0x10000 | 0x200 | 0x40000 | 0x400000 |
                                0x2 | 0x80000 | 0x40000000 | 0x8 | 0x4000 | 0x8000000 | 0x100 | 0x1000000 | 0x8000 |
                                0x4000000 | 0x80000000 | 0x4 | 0x80 | 0x10 | 0x10000000 | 0x20000000 | 0x200000 |
                                0x800 | 0x2000 | 0x400;
// Bits 0 to 18. Eighteen of them are check boxes in kBoxes below; the one left over, 0x8, is the
// rule-erase radio, which is tested on its own.
constexpr DWORD kSheetEditBits = 0x7FFFF;
// Bits 0 to 19. The vi rows of kBoxes cover these twenty bits with nineteen boxes, because box
// 1038 stands for 0x4000 and 0x1000 together.
constexpr DWORD kSheetViBits = 0xFFFFF;
// Sixteen of these bits have check boxes of their own in kBoxes. The other two, 0x10 and 0x20000,
// are written together by the case-mode combo, so the comparisons treat them specially.
constexpr DWORD kSheetFindBits = 0x20 | 0x8 | 0x40 | 0x400 | 0x200 | 0x1000 | 0x1 | 0x2 | 0x4000 | 0x8000 | 0x80000000 |
                                 0x40000000 | 0x20000000 | 0x8000000 | 0x10000000 | 0x10000 | 0x10 | 0x20000;

// This list has 31 fields while AppSheetRowCounts().bytes is expected to be 25, so the two numbers
// are not meant to match. A new byte field on the sheet needs an entry here, or the round trip
// will not notice when it gets lost.
BYTE CAppOptions::*const kSheetBytes[] = {
    &CAppOptions::windowPos,       &CAppOptions::windowWidth,   &CAppOptions::windowHeight,
    &CAppOptions::obwdPercent,     &CAppOptions::MRUcount,      &CAppOptions::MRUdirCount,
    &CAppOptions::backup,          &CAppOptions::scrollMargin,  &CAppOptions::insSpace,
    &CAppOptions::lineCursor,      &CAppOptions::caretType,     &CAppOptions::owCaretType,
    &CAppOptions::viCaretType,     &CAppOptions::blinkTime,     &CAppOptions::curPosAtScroll,
    &CAppOptions::findLoop,        &CAppOptions::dateFormType,  &CAppOptions::timeFormType,
    &CAppOptions::curTillRepeat,   &CAppOptions::curRepeatInt,  &CAppOptions::startAccelLine,
    &CAppOptions::accelCurLine,    &CAppOptions::dumpCodeType,  &CAppOptions::sbFontHeightPnt,
    &CAppOptions::tipsFontHeightPnt, &CAppOptions::uuBom,       &CAppOptions::slashOption,
    &CAppOptions::delayedRdLimit,  &CAppOptions::autoSaveInterval, &CAppOptions::autoBackupInterval,
    &CAppOptions::undoLevel,
};
// Nineteen fields, the same number the round-trip test expects from AppSheetRowCounts().strings.
// Here list and count do have to grow together.
std::string CAppOptions::*const kSheetStrings[] = {
    &CAppOptions::homeDir,       &CAppOptions::scriptDir,           &CAppOptions::startupScript,
    &CAppOptions::backupDir,     &CAppOptions::openExt,             &CAppOptions::saveExt,
    &CAppOptions::quoteStr,      &CAppOptions::dateFormat,          &CAppOptions::timeFormat,
    &CAppOptions::burasageChras, &CAppOptions::gyoutouKinsokuChras, &CAppOptions::gyoumatsuKinsokuChras,
    &CAppOptions::tagjumpErrFmt, &CAppOptions::grepExt,             &CAppOptions::grepExtList,
    &CAppOptions::sbFontFace,    &CAppOptions::tagsFiles,           &CAppOptions::extHelpFile,
    &CAppOptions::smtpServer,
};

// A record with every field of the three tables at a value of its own.
void Scramble(CAppOptions& o, unsigned seed) {
    // The generator is seeded per call, so the same seed gives the same record again. The tests
    // rely on this: they rebuild a receiver's earlier state by calling Scramble on a second record
    // with the same seed. A draw added or moved here changes the values of everything drawn after
    // it, but in the same way for both records.
    std::mt19937 random(seed);
    // The definition tables end with a row whose key is null, not with a count.
    for (const AppOptionDwordDef* d = g_appOptionDwordDefs; d->key; ++d) o.*d->field = static_cast<DWORD>(random());
    // The bytes are not held to the ranges of the pages: obwdPercent may come out as 200 although
    // its page takes 1 to 70. The copy functions have to carry such values unchanged, because the
    // range check happens in the page's window.
    for (const AppOptionByteDef* b = g_appOptionByteDefs; b->key; ++b) o.*b->field = static_cast<BYTE>(random());
    // The key is part of the value, so two string fields differ even when they draw the same
    // number, and a copy into the wrong field shows up in the comparison.
    for (const AppOptionStringDef* s = g_appOptionStringDefs; s->key; ++s)
        o.*s->field = std::string(s->key) + std::to_string(random() % 1000);
    // These two are edited by check boxes, which can give back only 0 or 1. A random byte such as
    // 173 could not survive the trip through the page, so they are set last and to one bit each.
    o.uuBom = random() & 1;
    o.slashOption = random() & 1;
}

// Everything the comparisons look at, one line per field.
std::string Describe(const CAppOptions& o) {
    // DumpText writes the record as text. The two flags are added by hand so that a difference in
    // them also makes the whole description differ.
    std::string text;
    o.DumpText(text);
    return text + "uuBom = " + std::to_string(o.uuBom) + "\nslashOption = " + std::to_string(o.slashOption) + "\n";
}

// Sends a record through the sheet into three kinds of target: a differently filled one, where the
// sheet's fields must arrive and the rest must stay, and finally a twin of the source, where
// nothing at all may change. No window is created, so only the copy tables and the special cases
// beside them are at work.
TEST(AppSheetTables, OptionsThroughThePagesComeBackUnchanged) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // Everything is built anew for each seed, so nothing carried over from an earlier round
        // can hide a field that was not copied.
        CAppOptions options;
        Scramble(options, seed);
        // The one value the sheet refuses to carry: a periodic backup with no backup file kind.
        if (options.backup == 0) options.autoBackupInterval = 0;
        CAppPropertySheet sheet;
        CopyOptionsToAppSheet(options, sheet);
        CAppOptions back;
        // The receiver gets other values than the source, so a field the sheet forgets keeps a
        // foreign value and fails its comparison. The offset of 100 also lets the receiver be
        // rebuilt further down.
        Scramble(back, seed + 100);
        // Puts the receiver at "no backup file" before the copy. Whether the periodic backup
        // survives must depend on the kind held by the sheet; if the receiver's old kind were
        // consulted, a non-zero interval would be lost here and the byte comparison would fail.
        back.backup = 0;
        CopyAppSheetToOptions(sheet, back);
        // The sheet's fields come back; the others stay as the receiving record had them.
        EXPECT_EQ(back.appOptions & kSheetAppBits, options.appOptions & kSheetAppBits) << seed;
        EXPECT_EQ(back.editOptions & kSheetEditBits, options.editOptions & kSheetEditBits) << seed;
        EXPECT_EQ(back.viOptions & kSheetViBits, options.viOptions & kSheetViBits) << seed;
        // Case mode 1 leaves the ignore-case bit as the receiver had it.
        const DWORD caseLeft = CaseModeOfOptions(options.findOptions) == 1 ? 0x10 : 0;
        // When the source has 0x20000 set, the bit 0x10 is taken out of both sides, since mode 1
        // leaves it as the receiver had it. In the other modes caseLeft is 0 and the full mask is
        // compared.
        EXPECT_EQ(back.findOptions & kSheetFindBits & ~caseLeft, options.findOptions & kSheetFindBits & ~caseLeft);
        // This word is compared whole, without a mask: the sheet carries all its bits, although
        // the boxes of the fuzzy details stand for only some of them.
        EXPECT_EQ(back.fazyOptions, options.fazyOptions);
        EXPECT_EQ(back.olTextColor, options.olTextColor);
        EXPECT_EQ(back.olBgColor, options.olBgColor);
        for (auto field : kSheetBytes) EXPECT_EQ(back.*field, options.*field) << seed;
        for (auto field : kSheetStrings) EXPECT_EQ(back.*field, options.*field) << seed;
        // Rebuilds the receiver as it was before the copy, from the same seed. What lies outside
        // the sheet must still equal this record: three plain fields and the bits outside the
        // masks of three flag words.
        CAppOptions untouched;
        Scramble(untouched, seed + 100);
        EXPECT_EQ(back.grepCharCode, untouched.grepCharCode);
        EXPECT_EQ(back.fillCoulmn, untouched.fillCoulmn);
        EXPECT_EQ(back.rwxDirectory, untouched.rwxDirectory);
        EXPECT_EQ(back.appOptions & ~kSheetAppBits, untouched.appOptions & ~kSheetAppBits);
        EXPECT_EQ(back.viOptions & ~kSheetViBits, untouched.viOptions & ~kSheetViBits);
        EXPECT_EQ(back.findOptions & ~kSheetFindBits, untouched.findOptions & ~kSheetFindBits);

        // Into the record it came from: the identity over every field.
        CAppOptions same;
        // A twin of the source, given the same correction of the periodic backup. Because both
        // records agree beforehand, mode 1 leaving 0x10 alone makes no difference here, and the
        // comparison can cover the full description without exceptions.
        Scramble(same, seed);
        if (same.backup == 0) same.autoBackupInterval = 0;
        CopyAppSheetToOptions(sheet, same);
        EXPECT_EQ(Describe(same), Describe(options)) << seed;
    }
    // Fixes the number of table rows, so that adding or dropping one makes this test fail and
    // sends the maintainer to the lists at the top of the file.
    const SheetRowCounts counts = AppSheetRowCounts();
    EXPECT_EQ(counts.bytes, 25);
    EXPECT_EQ(counts.strings, 19);
}

// With a page index as third argument the copy must be confined to that page. The expected record
// is made from the target's own seed plus the two things the vi page edits here, its flag bits and
// insSpace, so a field of another page leaking through would show in the description.
TEST(AppSheetTables, OnePageAloneCopiesOnlyItsOwnFields) {
    CAppOptions options, target;
    Scramble(options, 11);
    Scramble(target, 12);
    CAppPropertySheet sheet;
    CopyOptionsToAppSheet(options, sheet);
    const std::string before = Describe(target);
    CopyAppSheetToOptions(sheet, target, CAppPropertyPageVi::kIndex);
    EXPECT_EQ(target.viOptions & kSheetViBits, options.viOptions & kSheetViBits);
    EXPECT_EQ(target.insSpace, options.insSpace);
    CAppOptions expected;
    Scramble(expected, 12);
    expected.viOptions = (expected.viOptions & ~kSheetViBits) | (options.viOptions & kSheetViBits);
    expected.insSpace = options.insSpace;
    EXPECT_EQ(Describe(target), Describe(expected));
    // Makes sure the two seeds really gave different values. Had they agreed on the vi fields, the
    // comparison above would pass even for a copy that does nothing.
    EXPECT_NE(Describe(target), before);
}

// Bit 0x20000 decides first: with it set the mode is 1, whatever 0x10 says. Without it, 0x10 means
// mode 2 and neither bit means mode 0. Writing back is not symmetrical: modes 0 and 2 settle both
// bits, while mode 1 sets 0x20000 and leaves 0x10 alone. That is why each case is written into two
// records with opposite starting bits.
TEST(AppSheetTables, CaseModeBothWays) {
    struct Case {
        DWORD findOptions;
        int mode;
        int written;      // the mode written back into a record with 0x10 | 0x20000 ...
        DWORD afterBoth;  // ... gives these two bits
        DWORD afterNone;  // ... and into a record with neither, these
    };
    // Worked through for the third row: 0x20000 reads as mode 1. Written into a record holding
    // both bits it leaves 0x30010 less nothing, that is 0x10 | 0x20000; written into one with
    // neither it gives 0x20000 alone.
    const Case cases[] = {
        {0x0, 0, 0, 0x0, 0x0},
        {0x10, 2, 2, 0x10, 0x10},
        {0x20000, 1, 1, 0x10 | 0x20000, 0x20000},
        {0x10 | 0x20000, 1, 1, 0x10 | 0x20000, 0x20000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaseModeOfOptions(c.findOptions | 0x8), c.mode) << c.findOptions;
        // 0x8 belongs to another setting and is present in every input, so a mode change that
        // overwrites the word instead of its two bits is caught.
        DWORD both = 0x10 | 0x20000 | 0x8, none = 0x8;
        ApplyCaseMode(both, c.written);
        ApplyCaseMode(none, c.written);
        EXPECT_EQ(both, c.afterBoth | 0x8);
        EXPECT_EQ(none, c.afterNone | 0x8);
    }
}

// Covers values that need more than a plain copy: an interval that depends on a check box or on
// another field, numbers too large or too small for a byte, radio groups, and one box for two
// bits. Each case fills the sheet from a known record, changes a few page members directly and
// copies back into the same record.
TEST(AppSheetTables, FieldsOutsideTheTables) {
    struct Case {
        const char* what;
        std::function<void(CAppPropertySheet&)> change;
        std::function<bool(const CAppOptions&)> holds;
    };
    const Case cases[] = {
        {"backup kind 0 stores no periodic backup",
         [](CAppPropertySheet& s) {
             // The box is ticked and 30 minutes are entered, yet 0 must be stored, because kind 0
             // overrules both. The next case differs only in the kind and keeps the 30.
             s.m_file2.m_backup = 0;
             s.m_file2.m_autoBackup = 1;
             s.m_file2.m_autoBackupInterval = 30;
         },
         [](const CAppOptions& o) { return o.autoBackupInterval == 0 && o.backup == 0; }},
        {"backup kind 2 keeps it",
         [](CAppPropertySheet& s) {
             s.m_file2.m_backup = 2;
             s.m_file2.m_autoBackup = 1;
             s.m_file2.m_autoBackupInterval = 30;
         },
         [](const CAppOptions& o) { return o.autoBackupInterval == 30; }},
        {"auto-save off stores 0",
         [](CAppPropertySheet& s) {
             // The number stays in the page's member while the box is off; it is the box that
             // decides what is stored. A stored 0 therefore means "off", and there is no separate
             // flag in the record.
             s.m_file2.m_autoSave = 0;
             s.m_file2.m_autoSaveInterval = 9;
         },
         [](const CAppOptions& o) { return o.autoSaveInterval == 0; }},
        {"delayed read off stores 0",
         [](CAppPropertySheet& s) {
             // Same rule as for auto-save: the limit itself carries the on/off state, with 0 for
             // off.
             s.m_file.m_delayedRead = 0;
             s.m_file.m_delayedRdLimit = 7;
         },
         [](const CAppOptions& o) { return o.delayedRdLimit == 0; }},
        {"300 minutes become the largest byte, never 44",
         [](CAppPropertySheet& s) {
             // The box has to be ticked explicitly, since a scrambled interval of 0 would leave it
             // off and the result would be 0 instead of the upper limit.
             s.m_file2.m_autoSave = 1;
             // Cut down to eight bits, 300 would become 300 - 256 = 44, a believable but wrong
             // interval. The copy must stop at 255 instead.
             s.m_file2.m_autoSaveInterval = 300;
             s.m_startup.m_obwdPercent = 300;
             // A negative number is handled differently from one that is too large: the field
             // keeps what the receiver had, which is the 30 set in the loop below.
             s.m_cursor.m_curTillRepeat = -5;
         },
         [](const CAppOptions& o) { return o.autoSaveInterval == 255 && o.obwdPercent == 255 && o.curTillRepeat == 30; }},
        {"a radio group with nothing chosen keeps the field",
         [](CAppPropertySheet& s) { s.m_vi.m_insSpace = -1; },
         [](const CAppOptions& o) { return o.insSpace == 2; }},
        {"the rule-erase radio is editOptions 0x8",
         [](CAppPropertySheet& s) { s.m_edit.m_ruleErase = 1; },
         [](const CAppOptions& o) { return (o.editOptions & 0x8) != 0; }},
        {"the JIS-Roman radio is appOptions 0x400",
         [](CAppPropertySheet& s) { s.m_format.m_jisEscape = 0; },
         [](const CAppOptions& o) { return (o.appOptions & 0x400) != 0; }},
        {"1038 stores both IME bits",
         [](CAppPropertySheet& s) { s.m_vi.m_imeFind = s.m_vi.m_imeFindRepeat = 1; },
         [](const CAppOptions& o) { return (o.viOptions & 0x5000) == 0x5000; }},
        {"undo 無限 is level 0",
         [](CAppPropertySheet& s) { s.m_edit.m_undoLevel = 0; },
         [](const CAppOptions& o) { return o.undoLevel == 0; }},
    };
    for (const Case& c : cases) {
        CAppOptions o;
        Scramble(o, 21);
        // The bits and fields that the cases look at get a known start after scrambling. The flag
        // bits are cleared so that finding them set proves the change did it; insSpace and
        // curTillRepeat get the values that two of the cases expect to be kept.
        o.appOptions &= ~0x400u;
        o.editOptions &= ~0x8u;
        o.viOptions &= ~0x5000u;
        o.insSpace = 2;
        o.curTillRepeat = 30;
        // A kind other than 0, so that the copy into the sheet starts from a record that may have
        // a periodic backup. The cases concerned with it set their own kind.
        o.backup = 1;
        CAppPropertySheet sheet;
        CopyOptionsToAppSheet(o, sheet);
        c.change(sheet);
        // The target is the record the sheet was filled from, so whatever the case did not change
        // is written back as it was, and only the change can make the condition hold.
        CopyAppSheetToOptions(sheet, o);
        EXPECT_TRUE(c.holds(o)) << c.what;
    }
    // Filling: the check boxes follow their values.
    CAppOptions o;
    // The opposite direction: the record has no fields for these three boxes, so filling the sheet
    // must work them out. Undo level 0 ticks "unlimited", a delayed-read limit of 0 leaves its box
    // off, and 12 minutes tick the auto-save box.
    Scramble(o, 22);
    o.undoLevel = 0;
    o.delayedRdLimit = 0;
    o.autoSaveInterval = 12;
    CAppPropertySheet sheet;
    CopyOptionsToAppSheet(o, sheet);
    EXPECT_EQ(sheet.m_edit.m_undoUnlimited, 1);
    EXPECT_EQ(sheet.m_file.m_delayedRead, 0);
    EXPECT_EQ(sheet.m_file2.m_autoSave, 1);
}

// The fuzzy details' twelve boxes stand for the bits 3 to 14 of the fuzzy word, nothing else.
TEST(AppSheetTables, FuzzyBoxesAreBitsThreeToFourteen) {
    // 0x7FF8 is 0x7FFF without its lowest three bits, which leaves bits 3 to 14. Joining the bits
    // of all rows catches a missing bit as well as a stray one; the extra row for the width box
    // must not add anything outside this range.
    DWORD all = 0;
    for (const FuzzyBoxRow& row : g_fuzzyBoxes) all |= row.bit;
    EXPECT_EQ(all, 0x7FF8u);
    EXPECT_EQ(kFuzzyBoxCount, 13);  // twelve bits and the width box
}

// A comma in the stored list separates lines in the edit box, while a semicolon stays inside its
// line. On the way back, blank lines and the final line break must not turn into empty entries.
TEST(AppSheetTables, GrepListExample) {
    const std::string text = GrepExtListToText("*.c;*.h,*.txt");
    EXPECT_EQ(text, "*.c;*.h\r\n*.txt");
    EXPECT_EQ(GrepExtListFromText("*.c;*.h\r\n\r\n*.txt\r\n"), "*.c;*.h,*.txt");
}

// ---- Colours without the application ---------------------------------------------------------------------

TEST(ColorCube, CellsAndColoursBothWays) {
    // Each of the 216 cells must lead back to itself, so no two cells can share a colour.
    for (int cell = 0; cell < 216; ++cell) EXPECT_EQ(CColorCubeWnd::CellOf(CColorCubeWnd::CellColor(cell)), cell);
    struct Case {
        COLORREF color;
        int cell;
    };
    // The numbers follow from six steps of 51 per channel, counted down from 255, with cell = 36 *
    // red step + 6 * green step + blue step. Red is 0 * 36 + 5 * 6 + 5 = 35 and blue is 5 * 36 + 5
    // * 6 + 0 = 210. Other colours go to the nearest step: 240, 10, 20 counts as red, and 26 is
    // just nearer to 51 than to 0, giving 4 * 36 + 4 * 6 + 4 = 172. A palette index is no RGB
    // colour and has no cell.
    const Case cases[] = {{RGB(255, 0, 0), 35},       {RGB(0, 0, 0), 215},   {RGB(255, 255, 255), 0},
                          {RGB(240, 10, 20), 35},     {RGB(0, 0, 255), 210}, {kPaletteIndexColor + 3, -1},
                          {RGB(26, 26, 26), 215 - 43}};
    for (const Case& c : cases) EXPECT_EQ(CColorCubeWnd::CellOf(c.color), c.cell) << std::hex << c.color;
    EXPECT_EQ(CColorCubeWnd::CellColor(35), RGB(255, 0, 0));
    EXPECT_EQ(CColorCubeWnd::CellColor(1), RGB(255, 255, 204));  // blue changes fastest
}

// The swatch drawn as the button draws it, read back pixel by pixel.
QImage Swatch(COLORREF color, bool focused) {
    CDC dc;
    // A memory device context without a window. The bitmap must be selected into it before
    // drawing, because the pixels read back are those of the selected bitmap.
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 40, 22);
    dc.SelectObject(&bitmap);
    DrawColorSwatch(dc, RECT{0, 0, 40, 22}, color, focused);
    // The copy gives the caller an image of its own, since the context and the bitmap end with
    // this function. A null image reports that there was nothing to draw on, and the test checks
    // for it.
    return dc.target() ? dc.target()->copy() : QImage();
}

// Reads the focus frame along one edge. Needing more than five black and more than five white
// pixels among the 34 tells a dotted line from both a solid one and none, without tying the test
// to the exact pattern or its phase.
TEST(ColorButton, FocusedWhiteSwatchHasBlackDottedFrame) {
    const QImage focused = Swatch(RGB(255, 255, 255), true);
    // The same swatch without focus is the control: its row must be white throughout, so the black
    // pixels can only come from the frame.
    const QImage plain = Swatch(RGB(255, 255, 255), false);
    ASSERT_FALSE(focused.isNull());
    int black = 0, white = 0;
    for (int x = 3; x < 37; ++x) {  // the frame's top edge, on the shrunk rectangle
        const QRgb p = focused.pixel(x, 3);
        if (qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0) ++black;
        if (p == qRgb(255, 255, 255)) ++white;
        EXPECT_EQ(plain.pixel(x, 3), qRgb(255, 255, 255)) << x;
    }
    EXPECT_GT(black, 5) << "a black frame";
    EXPECT_GT(white, 5) << "dotted, not solid";
    EXPECT_EQ(focused.pixel(20, 11), qRgb(255, 255, 255)) << "the inside keeps the colour";
    // A black swatch gets a white frame.
    const QImage dark = Swatch(RGB(0, 0, 0), true);
    int whiteOnBlack = 0;
    for (int x = 3; x < 37; ++x) whiteOnBlack += dark.pixel(x, 3) == qRgb(255, 255, 255);
    EXPECT_GT(whiteOnBlack, 5);
}

// ---- The real application ------------------------------------------------------------------------------

void ChooseItem(CDialog& page, int id, int index) {
    // The wrapper's input widget is the real Qt control. The cast gives null when the number
    // belongs to another kind of control, and the check below then ends this helper, though not
    // the test that called it.
    auto* combo = qobject_cast<QComboBox*>(page.GetDlgItem(id)->GetInputWidget());
    ASSERT_NE(combo, nullptr) << id;
    combo->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex. It is sent
    // by hand so that a page listening for it behaves as if the item had been picked.
    emit combo->activated(index);
}

bool IsEnabled(CDialog& page, int id) { return page.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

// Null when no dialog is running or when the running one is something else, such as a colour
// palette opened from the sheet.
CAppPropertySheet* RunningSheet() { return dynamic_cast<CAppPropertySheet*>(ModalDialog()); }

// The sheet turned to a page; the page.
CPropertyPage& Turn(CAppPropertySheet& sheet, int index) {
    // Turning can be refused, because the page being left checks its numbers first. The requested
    // page is returned all the same, so a test that expects a refusal has to ask for the active
    // index.
    sheet.SetActivePage(index);
    return *sheet.GetPage(index);
}

// Runs `step` on the first modal dialog that is not `outer`.
void WhenInner(const CDialog* outer, std::function<void(CDialog*)> step) {
    // The step is kept by value, since it runs after this function has returned. If the dialog
    // reported is still the outer one, the wait is set up again, until the inner dialog appears.
    WhenModal([outer, step](CDialog* dialog) {
        if (dialog == outer) WhenInner(outer, step);
        else step(dialog);
    });
}

// Opens the sheet (command 33023) and runs `steps` on it while it runs; the steps end it.
void RunSheet(std::function<void(CAppPropertySheet&)> steps) {
    bool ran = false;
    // Must be set up before the command is sent: the command runs the sheet modally and comes back
    // only when it has closed. For the same reason the lambda may hold references to the locals of
    // this function.
    WhenModal([&](CDialog* dialog) {
        auto* sheet = dynamic_cast<CAppPropertySheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        ran = true;
        steps(*sheet);
    });
    Command(CMainFrame::kIdAppProperties);
    // Without this check a command that opens no sheet would let a test pass with none of its
    // steps carried out.
    EXPECT_TRUE(ran);
    EXPECT_EQ(ModalDialog(), nullptr) << "the sheet has closed";
}

// The live record of the running application, not a copy. Tests use it both to set their starting
// values and to look at the result.
CAppOptions& Options() { return *theApp.m_pOptions; }

// The options as a program started on the same configuration folder reads them.
std::string StoredOptions() {
    // A fresh record, so that the values can come only from its defaults and from the registry.
    // Comparing its description with that of the live record shows whether a save was complete.
    CAppOptions stored;
    HKEY key = OpenSettingsKey();
    EXPECT_NE(key, nullptr);
    stored.LoadFromRegistry(key);
    RegCloseKey(key);
    return Describe(stored);
}

// The application is started once for the whole suite, so options changed by one test are still
// changed in the next, and each test sets the values it depends on. The same fixture also serves
// the second process of the broadcast tests, which is recognised by an environment variable and
// runs only the tests whose names begin with "Peer".
class AppSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A second copy of this program, started by the broadcast test, runs on that test's folders.
        if (const char* home = std::getenv("ZUKA_SHEETS_PEER_HOME")) {
            // Both variables are set before the application starts, so that it comes up on the
            // first copy's folders. PeerCopy passes them under other names, and they are put in
            // place here.
            setenv("ZUKA_HOME", home, 1);
            setenv("XDG_RUNTIME_DIR", std::getenv("ZUKA_SHEETS_PEER_RUN"), 1);
        }
        ASSERT_TRUE(StartApp({}));
        // The folder of the reserved-word files, which a settings save would otherwise ask for.
        if (!IsPeer()) theApp.m_pOptions->rwxDirectory = TestFolder("rwx");
    }
    static void TearDownTestSuite() { StopApp(); }
    static bool IsPeer() { return std::getenv("ZUKA_SHEETS_PEER_HOME") != nullptr; }
    void SetUp() override {
        // Keeps the second process to its own part whatever filter it was given. Skipping in SetUp
        // means the test's body is not run. The reverse case, a Peer test in the first process, is
        // handled inside those tests.
        if (IsPeer() && !std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).starts_with("Peer"))
            GTEST_SKIP();
    }
};

// Each check box of the nine pages and the bit it edits (viOptions 1038 stands for two).
struct BoxRow {
    int page;
    int id;
    // Together with the mask this names the bits in the record; the test matches the pointer
    // against the four flag words to find the right expected value.
    DWORD CAppOptions::*word;
    // One click flips the whole mask. With two bits in it, as for 1038, that is true only if both
    // start out equal.
    DWORD mask;
};
// Short names for the four flag words, to keep the rows below readable.
constexpr DWORD CAppOptions::*kA = &CAppOptions::appOptions;
constexpr DWORD CAppOptions::*kE = &CAppOptions::editOptions;
constexpr DWORD CAppOptions::*kV = &CAppOptions::viOptions;
constexpr DWORD CAppOptions::*kF = &CAppOptions::findOptions;
// In an order that keeps every box enabled when it is clicked (the vi boxes after 1029, 1071 after
// 1070, 1126 before 1127).
const BoxRow kBoxes[] = {
    {0, 1078, kA, 0x20000}, {0, 1064, kA, 0x20}, {0, 1065, kA, 0x40}, {0, 1067, kA, 0x800000},
    {0, 1069, kA, 0x100000}, {0, 1070, kA, 0x10000},
    {1, 1064, kA, 0x200}, {1, 1063, kA, 0x40000}, {1, 1066, kA, 0x400000}, {1, 1068, kA, 0x2},
    {1, 1069, kA, 0x80000}, {1, 1125, kA, 0x8000000}, {1, 1128, kA, 0x40000000}, {1, 1129, kA, 0x8},
    {1, 1130, kA, 0x100}, {1, 1131, kA, 0x4000}, {1, 1067, kA, 0x1000000}, {1, 1070, kA, 0x8000},
    {1, 1072, kA, 0x4000000}, {1, 1073, kA, 0x80000000},
    {3, 1030, kE, 0x40}, {3, 1031, kE, 0x80}, {3, 1032, kE, 0x100}, {3, 1039, kE, 0x200}, {3, 1037, kE, 0x2},
    {3, 1038, kE, 0x4}, {3, 1041, kE, 0x400}, {3, 1042, kE, 0x1}, {3, 1043, kE, 0x10}, {3, 1044, kE, 0x800},
    {3, 1045, kE, 0x1000}, {3, 1046, kE, 0x2000}, {3, 1047, kE, 0x4000}, {3, 1048, kE, 0x10000},
    {3, 1049, kE, 0x8000}, {3, 1050, kE, 0x20000}, {3, 1051, kE, 0x40000}, {3, 1028, kE, 0x20},
    {4, 1029, kV, 0x1}, {4, 1033, kV, 0x2}, {4, 1036, kV, 0x8}, {4, 1035, kV, 0x200}, {4, 1037, kV, 0x400},
    {4, 1034, kV, 0x4}, {4, 1038, kV, 0x4000 | 0x1000}, {4, 1039, kV, 0x8000}, {4, 1040, kV, 0x20000},
    {4, 1041, kV, 0x80000}, {4, 1070, kV, 0x10}, {4, 1071, kV, 0x20}, {4, 1042, kV, 0x100}, {4, 1069, kV, 0x40},
    {4, 1068, kV, 0x80}, {4, 1072, kV, 0x800}, {4, 1073, kV, 0x2000}, {4, 1074, kV, 0x10000},
    {4, 1075, kV, 0x40000},
    {6, 1022, kF, 0x20}, {6, 1021, kF, 0x8}, {6, 1020, kF, 0x40}, {6, 1025, kF, 0x4000}, {6, 1006, kF, 0x200},
    {6, 1009, kF, 0x400}, {6, 1011, kF, 0x1000}, {6, 1014, kF, 0x1}, {6, 1012, kF, 0x8000}, {6, 1013, kF, 0x10000},
    {6, 1015, kF, 0x2}, {6, 1123, kF, 0x80000000}, {6, 1124, kF, 0x40000000}, {6, 1125, kF, 0x20000000},
    {6, 1126, kF, 0x10000000}, {6, 1127, kF, 0x8000000},
    {7, 1123, kA, 0x800}, {7, 1230, kA, 0x2000},
    {8, 1125, kA, 0x80}, {8, 1123, kA, 0x4}, {8, 1124, kA, 0x10}, {8, 1126, kA, 0x10000000},
    {8, 1127, kA, 0x20000000}, {8, 1128, kA, 0x200000},
};

// OK on the sheet saves the settings; with no folder of the reserved-word files chosen yet (a fresh
// configuration folder) nobody is asked for one: the sets go to the configuration folder's "rwx".
TEST_F(AppSheet, TheFirstOkAsksForNoFolderAndTheSetsGoToTheConfigurationFolder) {
    int prompts = 0;
    // Installing hooks hands back the previous ones, so a first call with empty hooks is the way
    // to get at the current set. A changed copy then goes in, and the untouched one is kept for
    // restoring.
    UiHooks hooks = InstallUiHooks(UiHooks{});
    const UiHooks saved = hooks;
    // Counts the question and answers as if it had been cancelled. The hook refers to a local
    // variable, so the old hooks have to be back before the test ends.
    hooks.folderPrompt = [&prompts](HWND, FolderPrompt&) {
        ++prompts;
        return false;
    };
    InstallUiHooks(hooks);
    const std::string folder = Options().rwxDirectory;
    // An empty folder name stands for a fresh configuration; the fixture normally fills it in to
    // keep this question from arising.
    Options().rwxDirectory.clear();
    // There must be a set to write, otherwise an OK that saved nothing would look the same as one
    // that found its folder.
    auto set = std::make_unique<CResWordSet>();
    set->SetWords({"SELECT"});
    Options().resWordSets.SetAt("sheet-first", std::move(set));
    RunSheet([](CAppPropertySheet& sheet) { PressButton(sheet, IDOK); });
    InstallUiHooks(saved);
    std::string config;
    ASSERT_TRUE(ConfigFolder(config));
    EXPECT_EQ(prompts, 0);
    // The file holds one word per line with CR LF endings, followed by an empty line.
    EXPECT_EQ(ReadFile(config + "/rwx/sheet-first.rwx"), "SELECT\r\n\r\n");
    // Takes the extra set out and gives the folder back, because later tests in the suite also
    // press OK and save with these options.
    Options().resWordSets.RemoveKey("sheet-first");
    Options().rwxDirectory = folder;
}

TEST_F(AppSheet, EveryCheckBoxReachesItsBitAndTheRegistry) {
    CAppOptions& o = Options();
    o.viOptions &= ~0x5000u;  // the two IME bits start alike, as the page shows them
    // Taken after the two IME bits have been made equal and before the sheet opens, so the
    // expected words can be worked out from it.
    const DWORD before[4] = {o.appOptions, o.editOptions, o.viOptions, o.findOptions};
    RunSheet([](CAppPropertySheet& sheet) {
        // Each box gets one click, whatever its state, so the test does not care how the earlier
        // tests left the options.
        for (const BoxRow& row : kBoxes) PressButton(Turn(sheet, row.page), row.id);
        PressButton(sheet, IDOK);
    });
    DWORD expected[4] = {before[0], before[1], before[2], before[3]};
    DWORD CAppOptions::*words[4] = {kA, kE, kV, kF};
    for (const BoxRow& row : kBoxes) {
        for (int i = 0; i < 4; ++i)
            if (words[i] == row.word) expected[i] ^= row.mask;
    }
    EXPECT_EQ(o.appOptions, expected[0]);
    EXPECT_EQ(o.editOptions, expected[1]);
    EXPECT_EQ(o.viOptions, expected[2]);
    EXPECT_EQ(o.findOptions, expected[3]);
    // The live record was right; this adds that the save wrote it in full.
    EXPECT_EQ(StoredOptions(), Describe(o));
}

// Every other control: typed, chosen or picked, and the field it edits afterwards.
struct ValueRow {
    int page;
    // Runs while the sheet is open, on the page the row names. The condition beside it is checked
    // only after OK, when all rows have been carried out.
    std::function<void(CDialog&)> act;
    std::function<bool(const CAppOptions&)> holds;
    const char* what;
};

TEST_F(AppSheet, EveryOtherControlReachesItsFieldAndTheRegistry) {
    // Answers any message box with OK and keeps its text. The list must be empty at the end, which
    // shows that no control complained about the values typed.
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    const char* const kFold = "\x81\x41\x81\x42" /* 、。 */;
    // The rows run in this order on one open sheet and are checked together afterwards. So no row
    // may undo what another one set, and a control that depends on another has to come after it.
    // The periodic backup, for instance, needs a backup kind other than 0 at that point.
    const std::vector<ValueRow> rows = {
        {0, [](CDialog& p) { ChooseItem(p, 1229, 2); }, [](const CAppOptions& o) { return o.windowPos == 2; }, "position"},
        {0, [](CDialog& p) { ChooseItem(p, 1230, 3); }, [](const CAppOptions& o) { return o.windowWidth == 3; }, "width"},
        {0, [](CDialog& p) { ChooseItem(p, 1231, 1); }, [](const CAppOptions& o) { return o.windowHeight == 1; }, "height"},
        {0, [](CDialog& p) { TypeInto(p, 1253, "40"); }, [](const CAppOptions& o) { return o.obwdPercent == 40; }, "outline width"},
        {0, [](CDialog& p) { PressButton(p, 1079); }, [](const CAppOptions& o) { return o.slashOption == 0; }, "slash option"},
        {0, [](CDialog& p) { TypeInto(p, 1136, "/tmp/home"); }, [](const CAppOptions& o) { return o.homeDir == "/tmp/home"; }, "home"},
        {0, [](CDialog& p) { TypeInto(p, 1137, "/tmp/zs"); }, [](const CAppOptions& o) { return o.scriptDir == "/tmp/zs"; }, "scripts"},
        {0, [](CDialog& p) { TypeInto(p, 1138, "start.zks"); }, [](const CAppOptions& o) { return o.startupScript == "start.zks"; }, "start-up script"},
        {0, [](CDialog& p) {
             // The reaction to the palette is prepared before the click, because the click on the
             // colour button runs the palette modally. Swatch 2 gives 0x01000000 + 2: the chosen
             // colour is stored as a palette index, not as RGB.
             WhenInner(RunningSheet(), [](CDialog* palette) { PressButton(*palette, CColorPaletteDlg::kButtonIds[2]); });
             PressButton(p, 1302);
         }, [](const CAppOptions& o) { return o.olTextColor == 0x01000002; }, "outline text colour, third swatch"},
        {0, [](CDialog& p) {
             // The last swatch has index 19, which is 0x13 in the stored colour.
             WhenInner(RunningSheet(), [](CDialog* palette) { PressButton(*palette, CColorPaletteDlg::kButtonIds[19]); });
             PressButton(p, 1062);
         }, [](const CAppOptions& o) { return o.olBgColor == 0x01000013; }, "outline background, last swatch"},
        {1, [](CDialog& p) { PressButton(p, 1074); }, [](const CAppOptions& o) { return o.uuBom == 1; }, "BOM"},
        {1, [](CDialog& p) { TypeInto(p, 1169, "*.txt"); }, [](const CAppOptions& o) { return o.openExt == "*.txt"; }, "open ext"},
        {1, [](CDialog& p) { TypeInto(p, 1170, "*.c"); }, [](const CAppOptions& o) { return o.saveExt == "*.c"; }, "save ext"},
        {1, [](CDialog& p) { TypeInto(p, 1135, "12"); }, [](const CAppOptions& o) { return o.MRUcount == 12; }, "MRU files"},
        {1, [](CDialog& p) { TypeInto(p, 1137, "8"); }, [](const CAppOptions& o) { return o.MRUdirCount == 8; }, "MRU folders"},
        {1, [](CDialog& p) { TypeInto(p, 1079, "20"); }, [](const CAppOptions& o) { return o.delayedRdLimit == 20; }, "delayed read"},
        {2, [](CDialog& p) { TypeInto(p, 1171, "30"); }, [](const CAppOptions& o) { return o.autoSaveInterval == 30; }, "auto-save"},
        {2, [](CDialog& p) { PressButton(p, 1146); }, [](const CAppOptions& o) { return o.backup == 3; }, "backup kind"},
        {2, [](CDialog& p) { TypeInto(p, 1174, "15"); }, [](const CAppOptions& o) { return o.autoBackupInterval == 15; }, "periodic backup"},
        {2, [](CDialog& p) { TypeInto(p, 1147, "/tmp/bk"); }, [](const CAppOptions& o) { return o.backupDir == "/tmp/bk"; }, "backup folder"},
        {3, [](CDialog& p) { PressButton(p, 1158); }, [](const CAppOptions& o) { return (o.editOptions & 0x8) != 0; }, "rule erase"},
        {3, [](CDialog& p) { TypeInto(p, 1260, "3"); }, [](const CAppOptions& o) { return o.scrollMargin == 3; }, "scroll margin"},
        {3, [](CDialog& p) { TypeInto(p, 1226, "50"); }, [](const CAppOptions& o) { return o.undoLevel == 50; }, "undo"},
        {3, [](CDialog& p) { TypeInto(p, 1241, ">> "); }, [](const CAppOptions& o) { return o.quoteStr == ">> "; }, "quote"},
        {4, [](CDialog& p) { PressButton(p, 1169); }, [](const CAppOptions& o) { return o.insSpace == 2; }, "J blanks"},
        {5, [](CDialog& p) { PressButton(p, 1066); }, [](const CAppOptions& o) { return o.dateFormType == 2 && o.dateFormat == "%d-%b-%Y"; }, "date"},
        {5, [](CDialog& p) {
             // The kind is chosen first and its text typed afterwards. The date group on the same
             // page keeps its format box 1068 disabled until 1067 is chosen, as the page rules
             // test shows.
             PressButton(p, 1075);
             TypeInto(p, 1076, "%H.%M");
         }, [](const CAppOptions& o) { return o.timeFormType == 4 && o.timeFormat == "%H.%M"; }, "custom time"},
        {5, [](CDialog& p) { PressButton(p, 1227); }, [](const CAppOptions& o) { return (o.appOptions & 0x400) != 0; }, "JIS Roman"},
        {5, [kFold](CDialog& p) { p.SetDlgItemText(1040, kFold); }, [kFold](const CAppOptions& o) {
             // Besides the string, this asks for the class of one of its characters. The classes
             // are worked out from the strings, so the answer shows that they were brought up to
             // date by the copy.
             return o.burasageChras == kFold && o.GetKinsokuClass("\x81\x42") == KINSOKU_HANG;
         }, "hanging, tables rebuilt"},
        {5, [](CDialog& p) { TypeInto(p, 1037, ")"); }, [](const CAppOptions& o) { return o.gyoutouKinsokuChras == ")"; }, "not at start"},
        {5, [](CDialog& p) { TypeInto(p, 1038, "("); }, [](const CAppOptions& o) { return o.gyoumatsuKinsokuChras == "("; }, "not at end"},
        {6, [](CDialog& p) { ChooseItem(p, kCaseCombo, 2); }, [](const CAppOptions& o) { return (o.findOptions & 0x20010) == 0x10; }, "case mode"},
        {6, [](CDialog& p) { TypeInto(p, 1150, "*.h"); }, [](const CAppOptions& o) { return o.grepExt == "*.h"; }, "grep ext"},
        {6, [](CDialog& p) { TypeInto(p, 1304, "%f:%l"); }, [](const CAppOptions& o) { return o.tagjumpErrFmt == "%f:%l"; }, "tag error"},
        {6, [](CDialog& p) { PressButton(p, 1114); }, [](const CAppOptions& o) { return o.findLoop == 2; }, "find loop"},
        {7, [](CDialog& p) { PressButton(p, 1028); }, [](const CAppOptions& o) { return o.caretType == 3; }, "caret"},
        {7, [](CDialog& p) { PressButton(p, 1031); }, [](const CAppOptions& o) { return o.viCaretType == 3; }, "vi caret"},
        {7, [](CDialog& p) { PressButton(p, 1026); }, [](const CAppOptions& o) { return o.owCaretType == 1; }, "overwrite caret"},
        {7, [](CDialog& p) { PressButton(p, 1029); }, [](const CAppOptions& o) { return o.lineCursor == 2; }, "line cursor"},
        {7, [](CDialog& p) { qobject_cast<QSlider*>(p.GetDlgItem(1158)->GetInputWidget())->setValue(100); },
         [](const CAppOptions& o) { return o.blinkTime == 100; }, "blink slider"},
        {7, [](CDialog& p) { PressButton(p, 1131); }, [](const CAppOptions& o) { return o.curPosAtScroll == 2; }, "scroll caret"},
        {7, [](CDialog& p) { TypeInto(p, 1221, "50"); }, [](const CAppOptions& o) { return o.curTillRepeat == 50; }, "till repeat"},
        {7, [](CDialog& p) { TypeInto(p, 1176, "5"); }, [](const CAppOptions& o) { return o.curRepeatInt == 5; }, "repeat interval"},
        {7, [](CDialog& p) { TypeInto(p, 1223, "20"); }, [](const CAppOptions& o) { return o.startAccelLine == 20; }, "accel start"},
        {7, [](CDialog& p) { TypeInto(p, 1225, "4"); }, [](const CAppOptions& o) { return o.accelCurLine == 4; }, "accel step"},
        {8, [](CDialog& p) { TypeInto(p, 1014, "20"); }, [](const CAppOptions& o) { return o.sbFontHeightPnt == 20; }, "status font size"},
        {8, [](CDialog& p) { PressButton(p, 1020); }, [](const CAppOptions& o) { return o.dumpCodeType == 2; }, "dump code"},
        {8, [](CDialog& p) { TypeInto(p, 1017, "smtp.example"); }, [](const CAppOptions& o) { return o.smtpServer == "smtp.example"; }, "smtp"},
        {8, [](CDialog& p) { TypeInto(p, 1015, "12"); }, [](const CAppOptions& o) { return o.tipsFontHeightPnt == 12; }, "tips size"},
        {8, [](CDialog& p) { TypeInto(p, 1235, "a.tag,b.tag"); }, [](const CAppOptions& o) {
             return o.tagsFiles == "a.tag,b.tag" && o.tagFileList == std::vector<std::string>{"a.tag", "b.tag"};
         }, "tags files, split again"},
        {8, [](CDialog& p) { TypeInto(p, 1236, "x.hlp"); }, [](const CAppOptions& o) { return o.extHelpFile == "x.hlp"; }, "help file"},
    };
    CAppOptions& o = Options();
    // The starting values are the opposite of what the clicks should produce: slashOption goes
    // from 1 to 0 and uuBom from 0 to 1. Kind 1 keeps the periodic backup available, and 0x20000
    // starts the case combo at mode 1, so that choosing mode 2 has to clear that bit as well as
    // set 0x10.
    o.slashOption = 1;
    o.uuBom = 0;
    o.backup = 1;
    o.findOptions |= 0x20000;
    RunSheet([&](CAppPropertySheet& sheet) {
        for (const ValueRow& row : rows) row.act(Turn(sheet, row.page));
        PressButton(sheet, IDOK);
    });
    for (const ValueRow& row : rows) EXPECT_TRUE(row.holds(o)) << row.what;
    EXPECT_TRUE(boxes.texts.empty());
    // Covers the values of this whole table with one fresh load, including the strings and the two
    // colours.
    EXPECT_EQ(StoredOptions(), Describe(o));
}

// A number outside its range keeps the sheet open on its page with the range message; nothing of it
// reaches the options.
TEST_F(AppSheet, OutOfRangeKeepsTheSheetOnItsPage) {
    struct Case {
        int page;
        int id;
        const char* message;
        // The field that must keep its old value, given as a member pointer so that one loop can
        // check all three cases.
        BYTE CAppOptions::*field;
    };
    const Case cases[] = {
        {0, 1253, "1 \x82\xa9\x82\xe7 70 \x82\xdc\x82\xc5", &CAppOptions::obwdPercent},        // 1 から 70 まで
        {2, 1171, "0 \x82\xa9\x82\xe7 255 \x82\xdc\x82\xc5", &CAppOptions::autoSaveInterval},  // 0 から 255 まで
        {8, 1014, "0 \x82\xa9\x82\xe7 64 \x82\xdc\x82\xc5", &CAppOptions::sbFontHeightPnt},
    };
    for (const Case& c : cases) {
        // A new script for each case, so that the first recorded text belongs to the number typed
        // in this round.
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        const BYTE before = Options().*c.field;
        int stayedOn = -1;
        bool stillOpen = false;
        RunSheet([&](CAppPropertySheet& sheet) {
            CPropertyPage& page = Turn(sheet, c.page);
            if (c.page == 2) PressButton(page, 1170);
            // 300 is outside each of the three ranges and also too large for a byte, so one number
            // serves for both checks.
            TypeInto(page, c.id, "300");
            PressButton(sheet, IDOK);
            // PressButton returns although the sheet is still running, so the refusal can be
            // observed here, inside the steps. Afterwards RunSheet has closed the sheet and the
            // information would be gone.
            stillOpen = RunningSheet() == &sheet;
            stayedOn = sheet.GetActiveIndex();
            // Leaving the page runs the same check as OK. The remainder turns page 8 to page 0, so
            // the last case also has another page to go to.
            Turn(sheet, (c.page + 1) % 9);  // refused as well
            EXPECT_EQ(sheet.GetActiveIndex(), c.page);
            // Cancel does not check the numbers, which makes it the way out of a page that refuses
            // its contents.
            PressButton(sheet, IDCANCEL);
        });
        EXPECT_TRUE(stillOpen) << c.id;
        EXPECT_EQ(stayedOn, c.page);
        ASSERT_FALSE(boxes.texts.empty());
        EXPECT_NE(boxes.texts[0].find(c.message), std::string::npos) << boxes.texts[0];
        EXPECT_EQ(Options().*c.field, before);
        // 44 is what remains of 300 in eight bits (300 - 256), so this would show a value stored
        // without the range check.
        EXPECT_NE(Options().*c.field, 44);
    }
}

// Opens the sheet three times, and each run reports the page it starts on before it turns to
// another. The page must be remembered on both ways out, although Cancel throws the edited values
// away.
TEST_F(AppSheet, ReopensOnTheLastPageAfterOkAndCancel) {
    int opened = -1;
    RunSheet([&](CAppPropertySheet& sheet) {
        EXPECT_EQ(Frame()->m_pAppSheet, &sheet) << "the help routing sees the running sheet";
        Turn(sheet, 5);
        // Help must leave the sheet running: the Cancel that follows is what closes it.
        PressButton(sheet, IDHELP);
        PressButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(Frame()->m_pAppSheet, nullptr);
    RunSheet([&](CAppPropertySheet& sheet) {
        opened = sheet.GetActiveIndex();
        Turn(sheet, 7);
        PressButton(sheet, IDOK);
    });
    EXPECT_EQ(opened, 5) << "after Cancel";
    RunSheet([&](CAppPropertySheet& sheet) {
        opened = sheet.GetActiveIndex();
        Turn(sheet, 0);
        PressButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(opened, 7) << "after OK";
}

// Plays through the dependencies between controls while the sheet is open, then checks what OK
// makes of the final state. The starting values below are chosen so that the dependent controls
// begin in their disabled or empty state.
TEST_F(AppSheet, PageRules) {
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    CAppOptions& o = Options();
    o.autoSaveInterval = 0;
    o.autoBackupInterval = 0;
    o.backup = 0;
    // Any value but 0, since 0 is how the record says "unlimited" and would start the box ticked.
    o.undoLevel = 7;
    // Clears 0x1 and 0x10, the bits of the boxes 1029 and 1070, on which the other vi boxes tested
    // here depend.
    o.viOptions &= ~0x11u;
    // Sets 0x40, the box 1020, and clears 0x8 and 0x8000000, the boxes 1021 and 1127. The details
    // button then has two reasons to be disabled, and the steps remove them one at a time.
    o.findOptions = (o.findOptions | 0x40) & ~0x8000008u;
    o.dateFormType = 0;
    o.dateFormat = "%y/%m/%d";
    o.delayedRdLimit = 0;
    RunSheet([&](CAppPropertySheet& sheet) {
        // ﾌｧｲﾙ2: ticking with 0 minutes fills in 5; clearing the minutes unticks; kind 0 greys the backup box.
        CPropertyPage& file2 = Turn(sheet, 2);
        EXPECT_FALSE(IsEnabled(file2, 1173));
        // The interval is 0 at this point, so ticking must supply a usable number; 0 minutes would
        // mean "off" again.
        PressButton(file2, 1170);
        EXPECT_EQ(file2.GetDlgItemInt(1171, nullptr, FALSE), 5u);
        TypeInto(file2, 1171, "0");
        EXPECT_EQ(file2.IsDlgButtonChecked(1170), 0u);
        PressButton(file2, 1144);
        EXPECT_TRUE(IsEnabled(file2, 1173));
        PressButton(file2, 1173);
        EXPECT_EQ(file2.GetDlgItemInt(1174, nullptr, FALSE), 5u);
        // The 40 minutes are left in the edit on purpose. Going back to kind 0 disables the box
        // but the number stays there, and the end of the test shows that 0 is stored nevertheless.
        TypeInto(file2, 1174, "40");
        PressButton(file2, 1143);
        EXPECT_FALSE(IsEnabled(file2, 1173));
        // ﾌｧｲﾙ: the delayed read's box and value.
        CPropertyPage& file = Turn(sheet, 1);
        PressButton(file, 1071);
        EXPECT_EQ(file.GetDlgItemInt(1079, nullptr, FALSE), 1u);
        // Box and number follow each other in both directions: the tick brought a 1, and the 0
        // takes the tick away.
        TypeInto(file, 1079, "0");
        EXPECT_EQ(file.IsDlgButtonChecked(1071), 0u);
        // 編集: 無限 and the count.
        CPropertyPage& edit = Turn(sheet, 3);
        EXPECT_EQ(edit.IsDlgButtonChecked(1023), 0u);
        // "Unlimited" and the count are two views of one value. Ticking shows 0, typing 9 removes
        // the tick, and typing 0 sets it again, which is why the stored level ends up as 0 instead
        // of the 7 it began with.
        PressButton(edit, 1023);
        EXPECT_EQ(edit.GetDlgItemInt(1226, nullptr, FALSE), 0u);
        TypeInto(edit, 1226, "9");
        EXPECT_EQ(edit.IsDlgButtonChecked(1023), 0u);
        TypeInto(edit, 1226, "0");
        EXPECT_EQ(edit.IsDlgButtonChecked(1023), 1u);
        // vi: the boxes that need vi mode, and 1071 under 1070.
        CPropertyPage& vi = Turn(sheet, 4);
        for (int id : {1033, 1036, 1035, 1071}) EXPECT_FALSE(IsEnabled(vi, id)) << id;
        // Box 1029 frees the first three, and 1071 also needs 1070. The four are checked together
        // once both have been clicked.
        PressButton(vi, 1029);
        PressButton(vi, 1070);
        for (int id : {1033, 1036, 1035, 1071}) EXPECT_TRUE(IsEnabled(vi, id)) << id;
        // 検索: with 正規表現 ticked, 高度なあいまい検索 leaves 詳細... greyed; 1127 greys 1126.
        CPropertyPage& find = Turn(sheet, 6);
        EXPECT_FALSE(IsEnabled(find, 1061));
        PressButton(find, 1021);
        EXPECT_FALSE(IsEnabled(find, 1061));
        // This removes the tick that 0x40 had set. With 1021 already ticked, both conditions for
        // the details button are now met.
        PressButton(find, 1020);
        EXPECT_TRUE(IsEnabled(find, 1061));
        EXPECT_TRUE(IsEnabled(find, 1126));
        PressButton(find, 1127);
        EXPECT_FALSE(IsEnabled(find, 1126));
        // 書式: 標準 stores "%x" and shows today's date in the short form.
        CPropertyPage& format = Turn(sheet, 5);
        EXPECT_FALSE(IsEnabled(format, 1068));
        PressButton(format, 1070);
        std::string example;
        format.GetDlgItemText(1024, example);
        // The expected text comes from the system's own date command instead of being written out
        // here. The locale variables are removed before LC_ALL=C is added, so that the environment
        // holds one clear setting.
        std::vector<std::string> env = EnvironmentWithout({"LC_ALL", "LC_TIME", "LANG"});
        env.push_back("LC_ALL=C");
        const ProcessResult date = RunProcess({"/bin/date", "+%x"}, env);
        // The command ends its output with a line break, which the text on the page does not have.
        EXPECT_EQ(example + "\n", date.output);
        PressButton(format, 1067);
        EXPECT_TRUE(IsEnabled(format, 1068));
        // Goes to the other kind and back, so the final choice is again the one that stores kind 3
        // with "%x", replacing the format given at the start.
        PressButton(format, 1070);
        PressButton(sheet, IDOK);
    });
    EXPECT_EQ(o.autoSaveInterval, 0);
    EXPECT_EQ(o.backup, 0);
    EXPECT_EQ(o.autoBackupInterval, 0) << "no periodic backup without a backup file";
    EXPECT_EQ(o.undoLevel, 0);
    EXPECT_EQ(o.delayedRdLimit, 0);
    EXPECT_EQ(o.dateFormType, 3);
    EXPECT_EQ(o.dateFormat, "%x");
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(AppSheet, GrepListAndFuzzyDetailsThroughTheirDialogs) {
    CAppOptions& o = Options();
    o.grepExtList = "*.c;*.h,*.txt";
    // The details button is enabled only with 0x8 set and 0x40 clear, so both are arranged before
    // the sheet opens.
    o.findOptions = (o.findOptions | 0x8) & ~0x40u;
    o.fazyOptions = 0;
    std::string shownList;
    RunSheet([&](CAppPropertySheet& sheet) {
        CPropertyPage& find = Turn(sheet, 6);
        // Each inner dialog gets its reaction before the button that opens it is pressed, because
        // that press returns only after the inner dialog has closed.
        WhenInner(&sheet, [&](CDialog* list) {
            list->GetDlgItemText(kGrepExtListEdit, shownList);
            auto* edit = qobject_cast<QPlainTextEdit*>(list->GetDlgItem(kGrepExtListEdit)->GetInputWidget());
            // The Qt edit takes plain line feeds, while the control's own text uses CR LF; both
            // branches enter the same lines. The blank line and the final line break are there to
            // be dropped.
            if (edit) edit->setPlainText("*.c;*.h\n\n*.txt\n");
            else list->SetDlgItemText(kGrepExtListEdit, "*.c;*.h\r\n\r\n*.txt\r\n");
            PressButton(*list, IDOK);
        });
        PressButton(find, 1259);
        WhenInner(&sheet, [&](CDialog* details) {
            // The first and the last bit box, and ignore case.
            PressButton(*details, g_fuzzyBoxes[1].control);
            PressButton(*details, g_fuzzyBoxes[12].control);
            ChooseItem(*details, kCaseCombo, 2);
            PressButton(*details, IDOK);
        });
        PressButton(find, 1061);
        // The case mode chosen in the details must already show on the page behind them, before
        // OK. Otherwise the page's older choice would be written over it.
        EXPECT_EQ(qobject_cast<QComboBox*>(find.GetDlgItem(kCaseCombo)->GetInputWidget())->currentIndex(), 2);
        PressButton(sheet, IDOK);
    });
    // Two lines (the edit keeps its line breaks in its own form).
    EXPECT_EQ(QString::fromStdString(shownList).remove('\r').toStdString(), "*.c;*.h\n*.txt");
    EXPECT_EQ(o.grepExtList, "*.c;*.h,*.txt");
    // Starting from 0, exactly the two clicked bits may be set, so a box wired to a wrong or
    // additional bit fails here.
    EXPECT_EQ(o.fazyOptions, g_fuzzyBoxes[1].bit | g_fuzzyBoxes[12].bit);
    EXPECT_EQ(CaseModeOfOptions(o.findOptions), 2);
    EXPECT_EQ(StoredOptions(), Describe(o));
}

TEST_F(AppSheet, LoweringTheRecentCountsTrimsTheStoredLists) {
    // Both counts start at the length of the lists written below, so that the numbers typed later
    // are a real reduction.
    Options().MRUcount = 10;
    Options().MRUdirCount = 10;
    for (int n = 1; n <= 10; ++n) {
        WriteProfileString("Recent File List", ("File" + std::to_string(n)).c_str(), ("/tmp/f" + std::to_string(n)).c_str());
        WriteProfileString("MRUdirectory", ("dir" + std::to_string(n)).c_str(), ("/tmp/d" + std::to_string(n)).c_str());
    }
    RunSheet([](CAppPropertySheet& sheet) {
        CPropertyPage& file = Turn(sheet, 1);
        TypeInto(file, 1135, "4");
        TypeInto(file, 1137, "6");
        PressButton(sheet, IDOK);
    });
    for (int n = 1; n <= 10; ++n) {
        // Reading with an empty default makes a removed entry come back empty. With a count of 4,
        // File1 to File4 must still be there and File5 to File10 must be gone; the folders are cut
        // after 6 in the same way.
        EXPECT_EQ(GetProfileString("Recent File List", ("File" + std::to_string(n)).c_str(), "").empty(), n > 4) << n;
        EXPECT_EQ(GetProfileString("MRUdirectory", ("dir" + std::to_string(n)).c_str(), "").empty(), n > 6) << n;
    }
}

TEST_F(AppSheet, CaretBlinkTimerFollowsTheBox) {
    CAppOptions& o = Options();
    o.appOptions &= ~0x800u;
    // The timer is stopped and its stored number cleared together, so that a value other than 0
    // after OK can only mean a newly started timer.
    Frame()->KillTimer(1);
    Frame()->m_blinkTimer = 0;
    RunSheet([](CAppPropertySheet& sheet) {
        CPropertyPage& cursor = Turn(sheet, 7);
        PressButton(cursor, 1123);
        PressButton(sheet, IDOK);
    });
    EXPECT_NE(Frame()->m_blinkTimer, 0u) << "blinking starts at once, the speed unchanged";
    // The second click turns the box off again. The timer must stop as part of OK, as it started,
    // without a restart of the application.
    RunSheet([](CAppPropertySheet& sheet) {
        PressButton(Turn(sheet, 7), 1123);
        PressButton(sheet, IDOK);
    });
    EXPECT_EQ(Frame()->m_blinkTimer, 0u);
    EXPECT_EQ(o.appOptions & 0x800, 0u);
}

TEST_F(AppSheet, ScreenshotsOfThePagesAndTheColourDialogs) {
    RunSheet([](CAppPropertySheet& sheet) {
        for (int i = 0; i < CAppPropertySheet::kPageCount; ++i) {
            // Turning to the page first makes it the one shown, so each picture has its own page
            // in front.
            Turn(sheet, i);
            EXPECT_TRUE(Shot("app_sheet_page" + std::to_string(i), &sheet)) << i;
        }
        PressButton(sheet, IDCANCEL);
    });
    bool palette = false, cube = false;
    // The picture has to be taken inside the callback, while the dialog is on the screen; after
    // DoModal it has closed.
    WhenModal([&](CDialog* dialog) {
        palette = Shot("color_palette", dialog);
        PressButton(*dialog, IDCANCEL);
    });
    CColorPaletteDlg paletteDialog(Frame());
    EXPECT_EQ(paletteDialog.DoModal(), IDCANCEL);
    WhenModal([&](CDialog* dialog) {
        cube = Shot("web_color", dialog);
        PressButton(*dialog, IDCANCEL);
    });
    CWebColorDlg cubeDialog(Frame());
    cubeDialog.m_color = RGB(255, 0, 0);
    cubeDialog.DoModal();
    EXPECT_TRUE(palette);
    EXPECT_TRUE(cube);
}

TEST_F(AppSheet, ColourDialogsChooseAsTheyShould) {
    struct Case {
        COLORREF given;
        int column, row;
    };
    // The place follows from the cell number with twelve columns: red is cell 35 = 2 * 12 + 11,
    // and black is 215 = 17 * 12 + 11. A palette index has no cell, so the dialog starts at the
    // first one.
    const Case cases[] = {{RGB(255, 0, 0), 11, 2}, {RGB(0, 0, 0), 11, 17}, {kPaletteIndexColor + 5, 0, 0}};
    for (const Case& c : cases) {
        CWebColorDlg dialog(Frame());
        dialog.m_color = c.given;
        int column = -1, row = -1;
        WhenModal([&](CDialog*) {
            column = dialog.m_cube.m_column;
            row = dialog.m_cube.m_row;
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
        // Pressing OK without a click returns the colour of the selected cell, not the one passed
        // in. For the palette index this means that cell 0 comes back as an RGB value.
        EXPECT_EQ(dialog.m_color, CColorCubeWnd::CellColor(c.row * 12 + c.column));
    }
    // A click on a cell chooses it.
    CWebColorDlg dialog(Frame());
    WhenModal([&](CDialog*) {
        RECT r;
        dialog.m_cube.GetClientRect(&r);
        // The cube is 12 cells wide and 18 high. The point is two pixels inside the cell at column
        // 3, row 4, away from the border shared with its neighbours; counted row by row that is
        // cell 4 * 12 + 3 = 51.
        Click(&dialog.m_cube, r.right * 3 / 12 + 2, r.bottom * 4 / 18 + 2);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_color, CColorCubeWnd::CellColor(4 * 12 + 3));
    // The third swatch of the palette.
    CColorPaletteDlg palette(Frame());
    WhenModal([&](CDialog*) { PressButton(palette, CColorPaletteDlg::kButtonIds[2]); });
    EXPECT_EQ(palette.DoModal(), IDOK);
    EXPECT_EQ(palette.m_color, 0x01000002u);
}

// ---- Two instances -------------------------------------------------------------------------------------

std::string ReadAll(const std::string& path) {
    // A file that does not exist gives an empty string, so a report that was not written fails its
    // comparison instead of stopping the test.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The second instance: it starts on the first one's folders, says what it read, waits until the first
// one's broadcast has changed its options and says what it has then.
TEST_F(AppSheet, PeerInstance) {
    if (!IsPeer()) GTEST_SKIP() << "only in the second copy the broadcast test starts";
    const std::string report = std::getenv("ZUKA_SHEETS_PEER_REPORT");
    // Remembered before the first report appears. The first copy makes its change only once it has
    // seen that report, so the change cannot slip in before this value is taken.
    const DWORD started = Options().appOptions;
    {
        // The inner block closes the file, and so writes it out, before it is renamed. Since a
        // rename on one file system happens in a single step, the waiting copy cannot see a
        // half-written report under the final name.
        std::ofstream out(report + ".tmp");
        out << Describe(Options());
    }
    std::filesystem::rename(report + ".tmp", report + ".start");
    // Keeps handling messages while it waits, which the broadcast needs to get through. A failure
    // here does not end the test, so the second report is still written and shows the state
    // reached.
    EXPECT_TRUE(PumpUntil([&] { return Options().appOptions != started; }));
    std::ofstream out(report + ".tmp");
    out << Describe(Options());
    // Closed by hand because the stream is still in scope when the file is renamed.
    out.close();
    std::filesystem::rename(report + ".tmp", report + ".after");
}

// Two plain copies side by side: the options of a first start, without the single instance (the
// earlier tests flipped the tray icon, the hand-over to another instance and the like).
void PlainCopies() {
    // Looks up the default of the flag word in the table, so this helper does not hold a second
    // copy of it. Bit 0x40 is then taken out, because with the single instance in force a second
    // copy could not run beside this one.
    for (const AppOptionDwordDef* d = g_appOptionDwordDefs; d->key; ++d)
        if (d->field == &CAppOptions::appOptions) Options().appOptions = d->defaultValue & ~0x40u;
    // No start-up script to look for and no home folder to change to.
    Options().startupScript.clear();
    Options().homeDir.clear();
    // The second copy reads its options from the stored settings, so they have to be written
    // before it starts.
    ASSERT_TRUE(theApp.m_settings.SaveSettings());
    // Called after the option has been changed and saved, so that the running copy also goes by
    // the new setting before the other one is started.
    theApp.UpdateInstanceMutex();
}

// A second copy of this program running one test (`filter`) on this copy's folders; it writes its
// reports beside `report`. `more` adds to its environment.
class PeerCopy {
public:
    // Starts the process at once and returns without waiting for it. A failed start is not
    // reported here; callers ask Started().
    PeerCopy(const std::string& filter, const std::string& report, const std::vector<std::string>& more = {}) {
        // Reports of an earlier run would satisfy the wait for ".start" before the new process has
        // done anything.
        std::filesystem::remove(report + ".start");
        std::filesystem::remove(report + ".after");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back(std::string("ZUKA_SHEETS_PEER_HOME=") + std::getenv("ZUKA_HOME"));
        env.push_back(std::string("ZUKA_SHEETS_PEER_RUN=") + std::getenv("XDG_RUNTIME_DIR"));
        env.push_back("ZUKA_SHEETS_PEER_REPORT=" + report);
        env.insert(env.end(), more.begin(), more.end());
        std::vector<char*> envp;
        // The pointers lead into the strings of env, so they are collected only when that vector
        // is complete: a later push_back could move the strings. posix_spawn expects the list to
        // end with a null pointer.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // The link is resolved to the path of the running program, so the second copy is the same
        // program however this one was called.
        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        std::string option = "--gtest_filter=" + filter;
        char* argv[] = {self.data(), option.data(), nullptr};
        // posix_spawn returns an error number, with 0 for success. The process number is reset on
        // failure so that the destructor and Ended() do not act on a process that was never
        // started.
        if (posix_spawn(&m_pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) m_pid = -1;
    }
    // A failed assertion leaves the test early, with the other process possibly still waiting for
    // its broadcast. It is killed and then waited for, so that neither it nor its entry in the
    // process table stays behind. After a normal end there is nothing left to do.
    ~PeerCopy() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    // Asks without blocking, so it can be used as a condition for PumpUntil. The exit status can
    // be collected only once; m_ended remembers that this has happened, and later calls do not
    // wait for the process again.
    bool Ended() {
        if (!m_ended && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
    }
    // True only after Ended() has collected the status, so it has to be asked after that. Death by
    // a signal counts as failure too.
    bool Succeeded() const { return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }
    // The raw status from waitpid, not the exit code; it is meant for the failure message.
    int Status() const { return m_status; }

private:
    pid_t m_pid = -1;
    int m_status = -1;
    bool m_ended = false;
};

// Runs in step with PeerInstance. The peer's ".start" report shows that it has read what was saved
// here, the change is made only then, and its ".after" report shows what the broadcast brought it.
TEST_F(AppSheet, BroadcastReachesTheOtherInstance) {
    if (IsPeer()) GTEST_SKIP();
    PlainCopies();
    const std::string report = TestFolder("peer") + "/report";
    PeerCopy peer("AppSheet.PeerInstance", report);
    ASSERT_TRUE(peer.Started());
    // The copy has read the registry (a restart on the same folder) and its window is listed.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(report + ".start") || peer.Ended(); }));
    // The wait above also ends when the process does, which saves waiting out the time limit. This
    // line tells the two outcomes apart.
    ASSERT_FALSE(peer.Ended()) << "the second copy ended early";
    EXPECT_EQ(ReadAll(report + ".start"), Describe(Options())) << "what the first copy stored";
    RunSheet([](CAppPropertySheet& sheet) {
        // This box flips 0x4 of appOptions, the word the peer watches. A change in another word
        // would arrive without ending its wait.
        PressButton(Turn(sheet, 8), 1123);  // フルパス表示
        PressButton(sheet, IDOK);
    });
    // The peer writes its second report before it ends, so waiting for its end is enough to be
    // able to read the file. Pumping keeps this copy answering messages in the meantime.
    ASSERT_TRUE(PumpUntil([&] { return peer.Ended(); }));
    EXPECT_TRUE(peer.Succeeded()) << peer.Status();
    EXPECT_EQ(ReadAll(report + ".after"), Describe(Options())) << "the second copy reloaded the change";
}

// What the second copy's document of a type holds, as it reports it.
std::string DescribeType(const CTypeProp& t) {
    // The byte fields are converted to int because a stream would print them as characters. The
    // fields beside the tab stop are included to show that a reload leaves them as they were.
    std::ostringstream s;
    s << t.GetName() << " tabStop " << int(t.tabStop) << " lineSpace " << int(t.lineSpace) << " option " << t.option
      << " jFontFace " << t.jFontFace;
    return s.str();
}

// The second instance of the type case: it opens a document of the type named by the first copy, says
// what its record holds, waits until the first one's broadcast has changed the tab stop and says it again.
TEST_F(AppSheet, PeerTypeInstance) {
    if (!IsPeer()) GTEST_SKIP() << "only in the second copy the type broadcast test starts";
    const std::string report = std::getenv("ZUKA_SHEETS_PEER_REPORT");
    // The path comes through the extra environment entries that the type test gives to PeerCopy;
    // the options test does not set it.
    CZukaDoc* doc = theApp.OpenDocumentFile(std::getenv("ZUKA_SHEETS_PEER_DOC"));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetTypeProp(), nullptr);
    const BYTE started = doc->GetTypeProp()->tabStop;
    {
        std::ofstream out(report + ".tmp");
        out << DescribeType(*doc->GetTypeProp());
    }
    std::filesystem::rename(report + ".tmp", report + ".start");
    // Asks the document for its record on every pass instead of keeping a pointer, so the
    // condition also holds if reading the types again gives the document another record.
    EXPECT_TRUE(PumpUntil([&] { return doc->GetTypeProp()->tabStop != started; }));
    std::ofstream out(report + ".tmp");
    out << DescribeType(*doc->GetTypeProp());
    out.close();
    std::filesystem::rename(report + ".tmp", report + ".after");
    doc->SetModifiedFlag(FALSE);
    // Closing comes last, since the reports above read the record through the document, and doc is
    // not used afterwards.
    doc->OnCloseDocument();
}

// The type sheet's OK with every stored type as its scope: the other copy, holding a document of that
// type, reads the types again and its document's record has the new tab stop (and kept the rest).
TEST_F(AppSheet, TypeBroadcastReachesTheOtherInstance) {
    if (IsPeer()) GTEST_SKIP();
    PlainCopies();
    const std::string folder = TestFolder("peertype");
    // Two files with the same extension, so that each copy has its own document while both belong
    // to the type under test.
    WriteFile(folder + "/a.tbc", "a\tb\r\n");
    WriteFile(folder + "/b.tbc", "c\td\r\n");
    std::string name = "tbc";
    CTypeProp* record = theApp.m_settingArray.GetTypeProp(name, true);
    ASSERT_NE(record, nullptr);
    // Saved before the peer starts, so that it begins with 4. The test later stores 8, and the
    // peer notices the change by the difference.
    record->tabStop = 4;
    ASSERT_TRUE(record->SaveToRegistry());
    CZukaDoc* doc = theApp.OpenDocumentFile((folder + "/a.tbc").c_str());
    ASSERT_NE(doc, nullptr);
    // The document must use this very record. The change is later read from it and compared with
    // the peer's report, which would mean nothing for a separate copy.
    ASSERT_EQ(doc->GetTypeProp(), record);

    const std::string report = TestFolder("peer") + "/typereport";
    PeerCopy peer("AppSheet.PeerTypeInstance", report, {"ZUKA_SHEETS_PEER_DOC=" + folder + "/b.tbc"});
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(report + ".start") || peer.Ended(); }));
    ASSERT_FALSE(peer.Ended()) << "the second copy ended early";
    EXPECT_EQ(ReadAll(report + ".start"), DescribeType(*record)) << "what the first copy stored";

    // The sheet as OK leaves it, with the tab stop changed on ﾋﾞｭｰ, applied to every stored type.
    CTypeProp edited(name);
    // The edit is made on a separate record, so the live one still has its 4 until ApplyTypeSheet
    // writes to it. Without that, the check for 8 below would prove nothing.
    edited.SetDefaults();
    edited.CopyFrom(*record);
    edited.tabStop = 8;
    CZukaPropertySheet sheet;
    CopyTypeToSheet(edited, sheet);
    // Stands in for pressing OK with the scope of all stored types. The one call has to update the
    // live record, store it and tell the other copy; the checks that follow take these in turn.
    ApplyTypeSheet(sheet, kScopeAll, *record, doc, nullptr);
    EXPECT_EQ(record->tabStop, 8);
    CTypeProp stored(name);
    // The defaults are set before loading, so the 8 checked below comes from the stored type and
    // not from the records edited above.
    stored.SetDefaults();
    ASSERT_TRUE(stored.LoadFromRegistry(name));
    EXPECT_EQ(stored.tabStop, 8);

    ASSERT_TRUE(PumpUntil([&] { return peer.Ended(); }));
    EXPECT_TRUE(peer.Succeeded()) << peer.Status();
    // Both sides are described after the change, so this compares the new tab stop and also the
    // line space, option word and font face, which must have come through the reload unchanged.
    EXPECT_EQ(ReadAll(report + ".after"), DescribeType(*record)) << "the second copy reloaded the type";
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
}

}  // namespace
