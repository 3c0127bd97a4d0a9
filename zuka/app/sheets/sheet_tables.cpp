// The copy tables between the settings records and the pages of the settings sheets (sheet_tables.h),
// one section per page, and the copies of a file type's record into the sheet and back.
#include "zuka/app/sheets/sheet_tables.h"

#include <tuple>
#include <type_traits>

namespace {

using O = CAppOptions;
// Pointers to members let a bit row name its flag word as well as its mask, so one table can mix
// flags of several words and the copying code needs no case for each word.
constexpr DWORD O::*kApp = &O::appOptions;
constexpr DWORD O::*kEdit = &O::editOptions;
constexpr DWORD O::*kVi = &O::viOptions;
constexpr DWORD O::*kFind = &O::findOptions;

template <class Page>
using Bit = SheetBitRow<O, Page>;
// A byte row has two places for the page's field and fills exactly one of them, leaving the other
// null. A new row must do the same, choosing the place that fits the field's type.
template <class Page>
using Byte = SheetByteRow<O, Page>;
template <class Page>
using Str = SheetStringRow<O, Page>;

// ---- 起動 ----
using Startup = CAppPropertyPageStartup;
// Each row ties one mask of a flag word to one field of the page. The word appOptions is shared by
// the tables of the startup, file, cursor and last pages, and no two of their rows use the same
// mask. A new row needs a mask free in all four, or two controls would overwrite each other.
constexpr Bit<Startup> kStartupBits[] = {
    {kApp, 0x40, &Startup::m_singleInstance}, {kApp, 0x20, &Startup::m_trayIcon},
    {kApp, 0x20000, &Startup::m_imeOn},       {kApp, 0x800000, &Startup::m_restoreFiles},
    {kApp, 0x100000, &Startup::m_hScrollBar}, {kApp, 0x10000, &Startup::m_topMost},
};
constexpr Byte<Startup> kStartupBytes[] = {
    {&O::windowPos, &Startup::m_windowPos, nullptr},
    {&O::windowWidth, &Startup::m_windowWidth, nullptr},
    {&O::windowHeight, &Startup::m_windowHeight, nullptr},
    {&O::obwdPercent, nullptr, &Startup::m_obwdPercent},
};
constexpr Str<Startup> kStartupStrings[] = {
    {&O::homeDir, &Startup::m_homeDir},
    {&O::scriptDir, &Startup::m_scriptDir},
    {&O::startupScript, &Startup::m_startupScript},
};

// ---- ﾌｧｲﾙ ----
using File = CAppPropertyPageFile;
// These flags lie in the same word as the startup page's. The byte-order-mark choice and the
// delayed-read limit are not in the tables, as they need more than a plain copy; the two copy
// functions below handle them.
constexpr Bit<File> kFileBits[] = {
    {kApp, 0x200, &File::m_otherInstance},      {kApp, 0x40000, &File::m_deleteEmpty},
    {kApp, 0x400000, &File::m_jumpToEof},       {kApp, 0x2, &File::m_chdirOnOpen},
    {kApp, 0x80000, &File::m_chdirActive},      {kApp, 0x40000000, &File::m_retypeOnRename},
    {kApp, 0x8, &File::m_longNames},            {kApp, 0x4000, &File::m_tempOnSave},
    {kApp, 0x8000000, &File::m_trimOnSave},     {kApp, 0x100, &File::m_newOnLastClose},
    {kApp, 0x1000000, &File::m_ctrlZEof},       {kApp, 0x8000, &File::m_lockFiles},
    {kApp, 0x4000000, &File::m_askReload},      {kApp, 0x80000000, &File::m_saveUnmodified},
};
constexpr Byte<File> kFileBytes[] = {
    {&O::MRUcount, &File::m_MRUcount, nullptr},
    {&O::MRUdirCount, &File::m_MRUdirCount, nullptr},
};
constexpr Str<File> kFileStrings[] = {
    {&O::openExt, &File::m_openExt},
    {&O::saveExt, &File::m_saveExt},
};

// ---- ﾌｧｲﾙ2 ----
using File2 = CAppPropertyPageFile2;
// The backup kind is read from the page through this row before CopyAppSheetToOptions decides on
// the periodic backup, which depends on it.
constexpr Byte<File2> kFile2Bytes[] = {{&O::backup, &File2::m_backup, nullptr}};
constexpr Str<File2> kFile2Strings[] = {{&O::backupDir, &File2::m_backupDir}};

// ---- 編集 ----
using Edit = CAppPropertyPageEdit;
// Mask 0x8 is left out on purpose: m_ruleErase is copied by hand, because a negative value there
// must leave the stored bit as it is.
constexpr Bit<Edit> kEditBits[] = {
    {kEdit, 0x40, &Edit::m_cutToBlanks},       {kEdit, 0x80, &Edit::m_pasteOverwrites},
    {kEdit, 0x100, &Edit::m_moveOnly},         {kEdit, 0x200, &Edit::m_overwriteEach},
    {kEdit, 0x400, &Edit::m_boxExclusive},     {kEdit, 0x2, &Edit::m_undoTyping},
    {kEdit, 0x20, &Edit::m_clipboardHistory},  {kEdit, 0x4, &Edit::m_ruleProtectOff},
    {kEdit, 0x1, &Edit::m_pasteCaretAtStart},  {kEdit, 0x10, &Edit::m_showMatch},
    {kEdit, 0x800, &Edit::m_blankDeleteRules}, {kEdit, 0x1000, &Edit::m_copyWrapAsBreak},
    {kEdit, 0x2000, &Edit::m_readOnlyLocked},  {kEdit, 0x4000, &Edit::m_bsJoinsLines},
    {kEdit, 0x8000, &Edit::m_escCancelsBox},   {kEdit, 0x10000, &Edit::m_escBeforeVi},
    {kEdit, 0x20000, &Edit::m_boxPasteFormat}, {kEdit, 0x40000, &Edit::m_logicalLineJump},
};
constexpr Byte<Edit> kEditBytes[] = {{&O::scrollMargin, &Edit::m_scrollMargin, nullptr}};
constexpr Str<Edit> kEditStrings[] = {{&O::quoteStr, &Edit::m_quoteStr}};

// ---- vi ----
using Vi = CAppPropertyPageVi;
// The rows cover the masks 0x1 to 0x80000 without a gap, though not in numeric order: 0x4000
// stands before 0x2000. Each row carries its own mask, so its place in the table has no meaning.
constexpr Bit<Vi> kViBits[] = {
    {kVi, 0x1, &Vi::m_viEnabled},          {kVi, 0x2, &Vi::m_viAtStart},
    {kVi, 0x4, &Vi::m_imeInsert},          {kVi, 0x8, &Vi::m_viOnOpen},
    {kVi, 0x10, &Vi::m_bsLimit},           {kVi, 0x20, &Vi::m_bsBlanks},
    {kVi, 0x40, &Vi::m_zzExits},           {kVi, 0x80, &Vi::m_qExits},
    {kVi, 0x100, &Vi::m_selectMatch},      {kVi, 0x200, &Vi::m_viFirst},
    {kVi, 0x400, &Vi::m_showCommand},      {kVi, 0x800, &Vi::m_escBeep},
    {kVi, 0x1000, &Vi::m_imeFindRepeat},   {kVi, 0x4000, &Vi::m_imeFind},
    {kVi, 0x2000, &Vi::m_pageCursor},      {kVi, 0x8000, &Vi::m_imeSearch},
    {kVi, 0x10000, &Vi::m_vimVisual},      {kVi, 0x20000, &Vi::m_selectChange},
    {kVi, 0x40000, &Vi::m_matchPunctuation}, {kVi, 0x80000, &Vi::m_noScriptHistory},
};
constexpr Byte<Vi> kViBytes[] = {{&O::insSpace, &Vi::m_insSpace, nullptr}};

// ---- 書式 ----
using Format = CAppPropertyPageFormat;
constexpr Byte<Format> kFormatBytes[] = {
    {&O::dateFormType, &Format::m_dateFormType, nullptr},
    {&O::timeFormType, &Format::m_timeFormType, nullptr},
};
constexpr Str<Format> kFormatStrings[] = {
    {&O::dateFormat, &Format::m_dateFormat},
    {&O::timeFormat, &Format::m_timeFormat},
    {&O::burasageChras, &Format::m_burasageChras},
    {&O::gyoutouKinsokuChras, &Format::m_gyoutouKinsokuChras},
    {&O::gyoumatsuKinsokuChras, &Format::m_gyoumatsuKinsokuChras},
};

// ---- 検索 ----
using Find = CAppPropertyPageFind;
// Masks 0x10 and 0x20000 of findOptions are missing here because together they hold one three-way
// choice, which CaseModeOfOptions and ApplyCaseMode translate. A row for either bit would compete
// with them.
constexpr Bit<Find> kFindBits[] = {
    {kFind, 0x20, &Find::m_foldWidth},        {kFind, 0x8, &Find::m_fuzzy},
    {kFind, 0x40, &Find::m_regexp},           {kFind, 0x400, &Find::m_escapeInReplace},
    {kFind, 0x200, &Find::m_updateOnReplace}, {kFind, 0x1000, &Find::m_clearOutput},
    {kFind, 0x1, &Find::m_grepCurrentDir},    {kFind, 0x2, &Find::m_sharedHistory},
    {kFind, 0x4000, &Find::m_wholeWord},      {kFind, 0x8000, &Find::m_viRegexp},
    {kFind, 0x80000000, &Find::m_skipMismatch}, {kFind, 0x40000000, &Find::m_syncCarets},
    {kFind, 0x20000000, &Find::m_compareNoCase}, {kFind, 0x8000000, &Find::m_ignoreBlanks},
    {kFind, 0x10000000, &Find::m_blankRuns},  {kFind, 0x10000, &Find::m_fixedPitchInput},
};
constexpr Byte<Find> kFindBytes[] = {{&O::findLoop, &Find::m_findLoop, nullptr}};
constexpr Str<Find> kFindStrings[] = {
    {&O::tagjumpErrFmt, &Find::m_tagjumpErrFmt},
    {&O::grepExt, &Find::m_grepExt},
    {&O::grepExtList, &Find::m_grepExtList},
};

// ---- ｶｰｿﾙ ----
using Cursor = CAppPropertyPageCursor;
// The cursor page has no flag word of its own; its two flags are in appOptions.
constexpr Bit<Cursor> kCursorBits[] = {
    {kApp, 0x800, &Cursor::m_blink},
    {kApp, 0x2000, &Cursor::m_ownRepeat},
};
constexpr Byte<Cursor> kCursorBytes[] = {
    {&O::lineCursor, &Cursor::m_lineCursor, nullptr},         {&O::caretType, &Cursor::m_caretType, nullptr},
    {&O::owCaretType, &Cursor::m_owCaretType, nullptr},       {&O::viCaretType, &Cursor::m_viCaretType, nullptr},
    {&O::blinkTime, &Cursor::m_blinkTime, nullptr},           {&O::curPosAtScroll, &Cursor::m_curPosAtScroll, nullptr},
    {&O::curTillRepeat, &Cursor::m_curTillRepeat, nullptr},   {&O::curRepeatInt, &Cursor::m_curRepeatInt, nullptr},
    {&O::startAccelLine, &Cursor::m_startAccelLine, nullptr}, {&O::accelCurLine, &Cursor::m_accelCurLine, nullptr},
};

// ---- その他 ----
using Other = CAppPropertyPageOther;
constexpr Bit<Other> kOtherBits[] = {
    {kApp, 0x4, &Other::m_fullPath},          {kApp, 0x80, &Other::m_nameFirst},
    {kApp, 0x10, &Other::m_showCode},         {kApp, 0x10000000, &Other::m_hiraganaWord},
    {kApp, 0x20000000, &Other::m_symbolWord}, {kApp, 0x200000, &Other::m_tekiBreaks},
};
constexpr Byte<Other> kOtherBytes[] = {
    {&O::dumpCodeType, &Other::m_dumpCodeType, nullptr},
    {&O::sbFontHeightPnt, nullptr, &Other::m_sbFontHeightPnt},
    {&O::tipsFontHeightPnt, nullptr, &Other::m_tipsFontHeightPnt},
};
constexpr Str<Other> kOtherStrings[] = {
    {&O::sbFontFace, &Other::m_sbFontFace},
    {&O::tagsFiles, &Other::m_tagsFiles},
    {&O::extHelpFile, &Other::m_extHelpFile},
    {&O::smtpServer, &Other::m_smtpServer},
};

// Each page's row set has a type of its own, so they are held in a tuple rather than an array.
// Empty braces stand for a kind of row the page does not have. The first value is the page's
// index, which CopyAppSheetToOptions compares with the page asked for.
constexpr std::tuple kAppSheetRows{
    SheetPageRows<O, Startup>{Startup::kIndex, kStartupBits, kStartupBytes, kStartupStrings},
    SheetPageRows<O, File>{File::kIndex, kFileBits, kFileBytes, kFileStrings},
    SheetPageRows<O, File2>{File2::kIndex, {}, kFile2Bytes, kFile2Strings},
    SheetPageRows<O, Edit>{Edit::kIndex, kEditBits, kEditBytes, kEditStrings},
    SheetPageRows<O, Vi>{Vi::kIndex, kViBits, kViBytes, {}},
    SheetPageRows<O, Format>{Format::kIndex, {}, kFormatBytes, kFormatStrings},
    SheetPageRows<O, Find>{Find::kIndex, kFindBits, kFindBytes, kFindStrings},
    SheetPageRows<O, Cursor>{Cursor::kIndex, kCursorBits, kCursorBytes, {}},
    SheetPageRows<O, Other>{Other::kIndex, kOtherBits, kOtherBytes, kOtherStrings},
};

// The page of the sheet that a row set belongs to (const or not as the sheet is).
template <class Page, class Sheet>
auto& PageOf(Sheet& s) {
    // The discarded branches of if constexpr do not take part in deducing the return type, so each
    // page type yields a reference to its own member. A page type without a branch falls through
    // to m_other, so a new page needs its branch before the last else.
    if constexpr (std::is_same_v<Page, Startup>) return s.m_startup;
    else if constexpr (std::is_same_v<Page, File>) return s.m_file;
    else if constexpr (std::is_same_v<Page, File2>) return s.m_file2;
    else if constexpr (std::is_same_v<Page, Edit>) return s.m_edit;
    else if constexpr (std::is_same_v<Page, Vi>) return s.m_vi;
    else if constexpr (std::is_same_v<Page, Format>) return s.m_format;
    else if constexpr (std::is_same_v<Page, Find>) return s.m_find;
    else if constexpr (std::is_same_v<Page, Cursor>) return s.m_cursor;
    else return s.m_other;
}

// Unpacks the tuple and calls f once for each row set, in tuple order, through a fold over the
// comma operator. The argument's type differs from call to call, so f must be generic, as the
// lambdas below are.
template <class F>
void ForEachPage(F f) {
    std::apply([&](const auto&... rows) { (f(rows), ...); }, kAppSheetRows);
}

// Stores a check box and its number in one byte, with 0 as the off state. With the box cleared and
// 30 in the field the result is 0, so the number beside a cleared box is not kept.
BYTE ValueOrZero(int enabled, UINT value, BYTE keep) { return enabled ? ClampToByte(value, keep) : 0; }

}  // namespace

// Bit 0x20000 means mode 1 and wins over 0x10. Otherwise the shift moves 0x10 down to 2: 0x10 >> 3
// is 2, giving mode 2, while 0x28 >> 3 is 5, and 5 & 2 gives mode 0.
int CaseModeOfOptions(DWORD findOptions) {
    if (findOptions & 0x20000) return 1;
    return static_cast<int>((findOptions >> 3) & 2);
}

// The inverse of CaseModeOfOptions. Mode 1 may leave 0x10 set, as 0x20000 is tested first: 0x10
// becomes 0x20010, which reads back as 1. Mode 2 must therefore clear 0x20000, and mode 0 must
// clear both. A mode outside 0 to 2, such as -1 for no choice, changes nothing.
void ApplyCaseMode(DWORD& findOptions, int mode) {
    switch (mode) {
    case 0: findOptions &= ~DWORD{0x10 | 0x20000}; break;
    case 1: findOptions |= 0x20000; break;
    case 2: findOptions = (findOptions | 0x10) & ~DWORD{0x20000}; break;
    default: break;
    }
}

// Fills every page: first the fields the tables describe, then those whose page form differs from
// the stored one. Each field set by hand here that can be edited needs its counterpart in
// CopyAppSheetToOptions.
void CopyOptionsToAppSheet(const CAppOptions& o, CAppPropertySheet& sheet) {
    // The row set names its page type, and PageOf turns that type into the matching member of the
    // sheet, so this one lambda serves all the pages.
    ForEachPage([&](const auto& rows) {
        using Page = typename std::remove_cvref_t<decltype(rows)>::PageType;
        FillPageFromRows(rows, o, PageOf<Page>(sheet));
    });
    // The fields outside the tables.
    sheet.m_startup.m_slashOption = o.slashOption ? 1 : 0;
    sheet.m_startup.m_olTextColor.m_color = o.olTextColor;
    sheet.m_startup.m_olBgColor.m_color = o.olBgColor;
    sheet.m_file.m_uuBom = o.uuBom ? 1 : 0;
    // One stored byte feeds two fields: 0 shows a cleared box, and anything else a checked box
    // with that number. The two intervals of the second file page work the same way, and
    // ValueOrZero joins each pair again.
    sheet.m_file.m_delayedRead = o.delayedRdLimit != 0;
    sheet.m_file.m_delayedRdLimit = o.delayedRdLimit;
    sheet.m_file2.m_autoSave = o.autoSaveInterval != 0;
    sheet.m_file2.m_autoSaveInterval = o.autoSaveInterval;
    sheet.m_file2.m_autoBackup = o.autoBackupInterval != 0;
    sheet.m_file2.m_autoBackupInterval = o.autoBackupInterval;
    // Level 0 is the stored form of unlimited undo; any higher level leaves this flag off.
    sheet.m_edit.m_undoUnlimited = o.undoLevel == 0;
    sheet.m_edit.m_undoLevel = o.undoLevel;
    sheet.m_edit.m_ruleErase = (o.editOptions & 0x8) ? 1 : 0;
    // The first choice of the pair is JIS-Roman, the option's bit set.
    sheet.m_format.m_jisEscape = (o.appOptions & kAppOptionJisRomanEscape) ? 0 : 1;
    sheet.m_find.m_caseMode = CaseModeOfOptions(o.findOptions);
    sheet.m_find.m_fazyOptions = o.fazyOptions;
}

// A negative page copies every page, otherwise only the one with that index; the other pages'
// options keep their values. The table rows are read first and the fields outside the tables after
// them, an order the periodic backup relies on.
void CopyAppSheetToOptions(const CAppPropertySheet& sheet, CAppOptions& o, int page) {
    ForEachPage([&](const auto& rows) {
        using Page = typename std::remove_cvref_t<decltype(rows)>::PageType;
        if (page < 0 || page == rows.page) ReadPageIntoRows(rows, PageOf<Page>(sheet), o);
    });
    // Repeats for the fields outside the tables the same page test that the rows pass above.
    auto mine = [page](int index) { return page < 0 || page == index; };
    if (mine(Startup::kIndex)) {
        o.slashOption = sheet.m_startup.m_slashOption ? 1 : 0;
        o.olTextColor = sheet.m_startup.m_olTextColor.m_color;
        o.olBgColor = sheet.m_startup.m_olBgColor.m_color;
    }
    if (mine(File::kIndex)) {
        o.uuBom = sheet.m_file.m_uuBom ? 1 : 0;
        // The limit now stored goes along as the value to keep, for ClampToByte to use when the
        // page's number does not serve.
        o.delayedRdLimit = ValueOrZero(sheet.m_file.m_delayedRead, sheet.m_file.m_delayedRdLimit, o.delayedRdLimit);
    }
    if (mine(File2::kIndex)) {
        // The rows have already run, so o.backup holds the kind just chosen on this page, not the
        // earlier one. Choosing kind 0 with the box checked and an interval of 10 therefore stores
        // 0.
        const CAppPropertyPageFile2& p = sheet.m_file2;
        o.autoSaveInterval = ValueOrZero(p.m_autoSave, p.m_autoSaveInterval, o.autoSaveInterval);
        // No periodic backup without a kind of backup file to make.
        o.autoBackupInterval = ValueOrZero(p.m_autoBackup && o.backup != 0, p.m_autoBackupInterval, o.autoBackupInterval);
    }
    if (mine(Edit::kIndex)) {
        o.undoLevel = ClampToByte(sheet.m_edit.m_undoLevel, o.undoLevel);
        // Three states: negative leaves bit 0x8 as it was, 0 clears it and any other value sets
        // it.
        if (sheet.m_edit.m_ruleErase >= 0) {
            if (sheet.m_edit.m_ruleErase) o.editOptions |= 0x8;
            else o.editOptions &= ~DWORD{0x8};
        }
    }
    // The sense is inverted, as when the page was filled: choice 0 sets the JIS-Roman bit and a
    // higher choice clears it. A negative value, no choice made, leaves the bit alone.
    if (mine(Format::kIndex) && sheet.m_format.m_jisEscape >= 0) {
        if (sheet.m_format.m_jisEscape) o.appOptions &= ~kAppOptionJisRomanEscape;
        else o.appOptions |= kAppOptionJisRomanEscape;
    }
    if (mine(Find::kIndex)) {
        // Changes only bits 0x10 and 0x20000, so the flags that the rows have just written into
        // the same word stay.
        ApplyCaseMode(o.findOptions, sheet.m_find.m_caseMode);
        o.fazyOptions = sheet.m_find.m_fazyOptions;
    }
}

// Adds up the table rows of all the pages by kind. Fields copied by hand are not counted, so
// moving a field between a table and the code changes the totals.
SheetRowCounts AppSheetRowCounts() {
    SheetRowCounts counts;
    ForEachPage([&](const auto& rows) {
        counts.bits += static_cast<int>(rows.bits.size());
        counts.bytes += static_cast<int>(rows.bytes.size());
        counts.strings += static_cast<int>(rows.strings.size());
    });
    return counts;
}

// ---- The per-type sheet ------------------------------------------------------------------------------

#include "zuka/app/sheets/type_sheet.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"

namespace {

using T = CTypeProp;
// A type's flags are spread over four words. The word option serves the tables of five pages,
// view, input, layout, colour and the last one, and no mask occurs twice among them. Its bit 0x4
// is also taken: the colour page's escape choice is copied by hand.
constexpr DWORD T::*kOpt = &T::option;
constexpr DWORD T::*kOl = &T::olOption;
constexpr DWORD T::*kPrt = &T::prtOption;
constexpr DWORD T::*kEd = &T::editOption;
template <class Page>
using TBit = SheetBitRow<T, Page>;
template <class Page>
using TByte = SheetByteRow<T, Page>;
template <class Page>
using TStr = SheetStringRow<T, Page>;

// ---- ﾋﾞｭｰ ----
using TView = CZukaPropertyPageView;
constexpr TBit<TView> kTViewBits[] = {
    {kOpt, 0x1, &TView::m_ruler},           {kOpt, 0x2, &TView::m_lineNumbers},
    {kOpt, 0x400000, &TView::m_logicalNumbers}, {kOpt, 0x1000, &TView::m_showTabs},
    {kOpt, 0x2000, &TView::m_showNewlines}, {kOpt, 0x100000, &TView::m_showWideSpace},
    {kOpt, 0x40000, &TView::m_boldUnderline}, {kOpt, 0x800000, &TView::m_markText},
};
// Line spacing and font height also determine two fields that no page shows, fontWidthPnt and
// lineHeight. CopyFromSheet works those out once these rows have been read.
constexpr TByte<TView> kTViewBytes[] = {
    {&T::lineSpace, nullptr, &TView::m_lineSpace},
    {&T::fontHeightPnt, nullptr, &TView::m_fontHeightPnt},
    {&T::maxLineLength, nullptr, &TView::m_maxLineLength},
};
constexpr TStr<TView> kTViewStrings[] = {{&T::jFontFace, &TView::m_jFontFace}, {&T::eFontFace, &TView::m_eFontFace}};

// ---- 入力 ----
using TInput = CZukaPropertyPageInput;
constexpr TBit<TInput> kTInputBits[] = {
    {kOpt, 0x8, &TInput::m_autoIndent},      {kOpt, 0x200, &TInput::m_hangingIndent},
    {kOpt, 0x400, &TInput::m_imeHistory},    {kOpt, 0x10, &TInput::m_autoText},
    {kOpt, 0x800, &TInput::m_referenceInput}, {kOpt, 0x8000000, &TInput::m_ruleArrows},
    {kOpt, 0x20000000, &TInput::m_padBlank}, {kOpt, 0x80000000, &TInput::m_softTab},
};
constexpr TByte<TInput> kTInputBytes[] = {
    {&T::blsSpaceCount, nullptr, &TInput::m_blsSpaceCount},
    {&T::seqnumIndent, nullptr, &TInput::m_seqnumIndent},
};
constexpr TStr<TInput> kTInputStrings[] = {
    {&T::blsString, &TInput::m_blsString}, {&T::numPrefix, &TInput::m_numPrefix},
    {&T::numSuffix, &TInput::m_numSuffix}, {&T::keyWords, &TInput::m_keyWords},
};

// ---- ﾚｲｱｳﾄ ----
using TLayout = CZukaPropertyPageLayout;
// The only table here that mixes two words: the first five rows are flags of option, the rest of
// editOption. The masks 0x1 to 0x10 in the second group therefore do not clash with equal masks of
// option in other tables.
constexpr TBit<TLayout> kTLayoutBits[] = {
    {kOpt, 0x10000, &TLayout::m_layout},     {kOpt, 0x80, &TLayout::m_widthFromView},
    {kOpt, 0x8000, &TLayout::m_wordWrap},    {kOpt, 0x10000000, &TLayout::m_hangBlanks},
    {kOpt, 0x20000, &TLayout::m_hangIndent}, {kEd, 0x1, &TLayout::m_braceIndent},
    {kEd, 0x2, &TLayout::m_hashDeletesBlanks}, {kEd, 0x4, &TLayout::m_controlIndent},
    {kEd, 0x8, &TLayout::m_caseIndent},      {kEd, 0x10, &TLayout::m_labelIndent},
};

// ---- ｶﾗｰ ----
using TColor = CZukaPropertyPageColor;
constexpr TBit<TColor> kTColorBits[] = {
    {kOpt, 0x4000000, &TColor::m_colorCarried},
    {kOpt, 0x100, &TColor::m_htmlTags},
    {kOpt, 0x80000, &TColor::m_htmlIgnoreCase},
};
constexpr TStr<TColor> kTColorStrings[] = {
    {&T::openCmntStr, &TColor::m_openCmntStr},
    {&T::closeCmntStr, &TColor::m_closeCmntStr},
    {&T::lineCmntStr, &TColor::m_lineCmntStr},
    {&T::lineCmntStr2, &TColor::m_lineCmntStr2},
    {&T::openCmntStrInBlock, &TColor::m_openCmntStrInBlock},
    {&T::closeCmntStrInBlock, &TColor::m_closeCmntStrInBlock},
    {&T::lineCmntStrInBlock, &TColor::m_lineCmntStrInBlock},
    {&T::rwSetName, &TColor::m_rwSetName},
    {&T::rwSetName2, &TColor::m_rwSetName2},
    {&T::rwSetName3, &TColor::m_rwSetName3},
};

// ---- ｱｳﾄﾗｲﾝ ----
using TOutline = CZukaPropertyPageOutline;
// All these flags are in olOption, so their masks are independent of those of the other pages. The
// icon number is not a plain copy, as the page shows it one higher, and is handled in the copy
// functions.
constexpr TBit<TOutline> kTOutlineBits[] = {
    {kOl, 0x1, &TOutline::m_bullets},          {kOl, 0x2, &TOutline::m_numbers},
    {kOl, 0x4, &TOutline::m_cFunctions},       {kOl, 0x8, &TOutline::m_cppClasses},
    {kOl, 0x10, &TOutline::m_labels},          {kOl, 0x20, &TOutline::m_javaClasses},
    {kOl, 0x40, &TOutline::m_javaMethods},     {kOl, 0x80, &TOutline::m_htmlHead},
    {kOl, 0x100, &TOutline::m_htmlList},       {kOl, 0x200, &TOutline::m_htmlDt},
    {kOl, 0x400, &TOutline::m_showBullets},    {kOl, 0x800, &TOutline::m_htmlName},
    {kOl, 0x1000, &TOutline::m_regexp},        {kOl, 0x8000000, &TOutline::m_namesOnly},
    {kOl, 0x10000000, &TOutline::m_autoFold},  {kOl, 0x20000000, &TOutline::m_analyzeOnOpen},
    {kOl, 0x40000000, &TOutline::m_cursorToItem}, {kOl, 0x80000000, &TOutline::m_itemAtCursor},
};
constexpr TStr<TOutline> kTOutlineStrings[] = {{&T::olRegexpPat, &TOutline::m_olRegexpPat}};

// ---- 印刷 ----
using TPrint = CZukaPropertyPagePrint;
// Masks 0x1 and 0x2 of prtOption are not listed: they hold the orientation and the column choice,
// which the page keeps as numbered choices that may also be negative for none.
constexpr TBit<TPrint> kTPrintBits[] = {
    {kPrt, 0x10, &TPrint::m_ansiFont},   {kPrt, 0x8, &TPrint::m_lineNumbers},
    {kPrt, 0x200, &TPrint::m_logicalNumbers}, {kPrt, 0x4, &TPrint::m_wrap},
    {kPrt, 0x20, &TPrint::m_formFeed},   {kPrt, 0x80, &TPrint::m_columnRule},
    {kPrt, 0x100, &TPrint::m_joinRules},
};
constexpr TByte<TPrint> kTPrintBytes[] = {
    {&T::fs_lc_cc, &TPrint::m_sizeBy, nullptr},
    {&T::printFontSize, nullptr, &TPrint::m_fontSize},
    {&T::printLineCount, nullptr, &TPrint::m_lineCount},
    {&T::printLineSpace, nullptr, &TPrint::m_lineSpace},
    {&T::printCharCount, nullptr, &TPrint::m_charCount},
    {&T::printHeadLines, nullptr, &TPrint::m_headLines},
    {&T::printFootLines, nullptr, &TPrint::m_footLines},
    {&T::printCenterMargin, nullptr, &TPrint::m_centerMargin},
    {&T::printTopMargin, nullptr, &TPrint::m_topMargin},
    {&T::printBottomMargin, nullptr, &TPrint::m_bottomMargin},
    {&T::printLeftMargin, nullptr, &TPrint::m_leftMargin},
    {&T::printRightMargin, nullptr, &TPrint::m_rightMargin},
};
constexpr TStr<TPrint> kTPrintStrings[] = {
    {&T::print_jFontFace, &TPrint::m_jFontFace}, {&T::print_eFontFace, &TPrint::m_eFontFace},
    {&T::printHeader, &TPrint::m_header},        {&T::printFooter, &TPrint::m_footer},
};

// ---- その他 ----
using TOther = CZukaPropertyPageOther;
constexpr TBit<TOther> kTOtherBits[] = {
    {kOpt, 0x20, &TOther::m_jumpToEof}, {kOpt, 0x1000000, &TOther::m_trimOnSave},
    {kOpt, 0x4000, &TOther::m_project}, {kOpt, 0x40, &TOther::m_browser},
    {kOpt, 0x200000, &TOther::m_boundaryRegexp},
};
constexpr TStr<TOther> kTOtherStrings[] = {
    {&T::scriptAtNew, &TOther::m_scriptAtNew},       {&T::scriptAtOpen, &TOther::m_scriptAtOpen},
    {&T::scriptAtSave, &TOther::m_scriptAtSave},     {&T::boudaryString1, &TOther::m_boudaryString1},
    {&T::boudaryString2, &TOther::m_boudaryString2},
};

// The sentence page and the second colour page have no entry, because nothing on them fits a row.
// CopyTypeToSheet and CopyFromSheet handle them entirely by hand.
constexpr std::tuple kTypeSheetRows{
    SheetPageRows<T, TView>{TView::kIndex, kTViewBits, kTViewBytes, kTViewStrings},
    SheetPageRows<T, TInput>{TInput::kIndex, kTInputBits, kTInputBytes, kTInputStrings},
    SheetPageRows<T, TLayout>{TLayout::kIndex, kTLayoutBits, {}, {}},
    SheetPageRows<T, TColor>{TColor::kIndex, kTColorBits, {}, kTColorStrings},
    SheetPageRows<T, TOutline>{TOutline::kIndex, kTOutlineBits, {}, kTOutlineStrings},
    SheetPageRows<T, TPrint>{TPrint::kIndex, kTPrintBits, kTPrintBytes, kTPrintStrings},
    SheetPageRows<T, TOther>{TOther::kIndex, kTOtherBits, {}, kTOtherStrings},
};

// Works as PageOf does for the application sheet, with the same rule: a page type without a branch
// ends at m_other.
template <class Page, class Sheet>
auto& TypePageOf(Sheet& s) {
    if constexpr (std::is_same_v<Page, TView>) return s.m_view;
    else if constexpr (std::is_same_v<Page, TInput>) return s.m_input;
    else if constexpr (std::is_same_v<Page, TLayout>) return s.m_layout;
    else if constexpr (std::is_same_v<Page, TColor>) return s.m_color;
    else if constexpr (std::is_same_v<Page, TOutline>) return s.m_outline;
    else if constexpr (std::is_same_v<Page, TPrint>) return s.m_print;
    else return s.m_other;
}

template <class F>
void ForEachTypePage(F f) {
    std::apply([&](const auto&... rows) { (f(rows), ...); }, kTypeSheetRows);
}

// Radio index → stored character code.
constexpr BYTE kCharCodes[] = {0, 1, 2, 4, 5, 3};
// The place in this list is the radio index. Index 3, one past its end, stands for explicitly
// listed tab positions.
constexpr BYTE kTabStops[] = {2, 4, 8};

// Changes only the bits of mask, so the neighbouring flags in the word are kept.
void SetBit(DWORD& word, DWORD mask, bool on) {
    if (on) word |= mask;
    else word &= ~mask;
}

}  // namespace

// The list is not in numeric order, so code and index differ from the fourth place on: code 4 is
// index 3 and code 3 is index 5. A code not in the list, such as 6, gives -1, which checks no
// radio.
int CharCodeIndex(BYTE charCode) {
    for (int i = 0; i < 6; ++i)
        if (kCharCodes[i] == charCode) return i;
    return -1;
}

// The inverse of CharCodeIndex. An index outside 0 to 5 returns keep, so a code the page cannot
// show comes back unchanged: 6 is shown as -1, and -1 returns the stored 6.
BYTE CharCodeOfIndex(int index, BYTE keep) { return index >= 0 && index < 6 ? kCharCodes[index] : keep; }

// Widths 2, 4 and 8 give 0, 1 and 2. Any other width gives 3, the choice for explicit positions,
// so unlike CharCodeIndex there is no result for an unknown value.
int TabStopIndex(BYTE tabStop) {
    for (int i = 0; i < 3; ++i)
        if (kTabStops[i] == tabStop) return i;
    return 3;
}

// Index 3 always returns kTabStopExplicit, whatever width was stored before; keep is used only for
// an index outside 0 to 3.
BYTE TabStopOfIndex(int index, BYTE keep) {
    if (index >= 0 && index < 3) return kTabStops[index];
    return index == 3 ? kTabStopExplicit : keep;
}

// Fills all the pages from one type record: the table rows first, then the fields that need
// translating. CopyFromSheet undoes each translation, so a change to one must be matched in the
// other.
void CopyTypeToSheet(const CTypeProp& r, CZukaPropertySheet& sheet) {
    ForEachTypePage([&](const auto& rows) {
        using Page = typename std::remove_cvref_t<decltype(rows)>::PageType;
        FillPageFromRows(rows, r, TypePageOf<Page>(sheet));
    });
    sheet.m_view.m_charCode = CharCodeIndex(r.charCode);
    sheet.m_view.m_tabStop = TabStopIndex(r.tabStop);
    r.FormatTabPositions(sheet.m_view.m_tabPositions);
    for (int i = 0; i < CZukaPropertyPageSentence::kCount; ++i) {
        sheet.m_sentence.m_shortText[static_cast<size_t>(i)] = r.shortText[static_cast<size_t>(i)];
        sheet.m_sentence.m_shortTextSel[static_cast<size_t>(i)] = r.shortTextSel[static_cast<size_t>(i)];
    }
    // Orientation is inverted, a set bit being choice 0, while the column choice follows its bit
    // directly. CopyFromSheet uses the same two senses.
    sheet.m_print.m_orientation = (r.prtOption & 0x1) ? 0 : 1;
    sheet.m_print.m_columns = (r.prtOption & 0x2) ? 1 : 0;
    sheet.m_layout.m_lineLength = r.lineLength;
    sheet.m_layout.m_kinsoku = r.kinsoku ? 1 : 0;
    for (int slot = 0; slot < kTypeColorSlots; ++slot) sheet.m_color.m_colors[static_cast<size_t>(slot)] = r.colors[static_cast<size_t>(slot)];
    // A stored column above 0x7FFFFFFF turns negative here: 0xFFFFFFFF becomes -1. CopyFromSheet
    // skips negative columns, so such a value is left as stored.
    sheet.m_color.m_lineCmntColumn = static_cast<int>(r.lineCmntColumn);
    sheet.m_color.m_escape = (r.option & 0x4) ? 1 : 0;
    // The page counts icons from 1, so the stored 0 to 255 appears as 1 to 256. The addition is
    // done in UINT, where 255 + 1 does not wrap to 0.
    sheet.m_outline.m_iconType = static_cast<UINT>(r.olIconType) + 1;
    // Emptied first so that no rule of a type shown earlier can remain in the list.
    sheet.m_color2.m_rules.clear();
    r.GetKeywordRuleTexts(sheet.m_color2.m_rules);
}

// Without a page the whole sheet is copied into r, otherwise only that page's fields. The derived
// font and outline pattern are then rebuilt in either case. A document that shares its type record
// also has that record written to the registry.
void CopyFromSheet(CTypeProp& r, const CZukaPropertySheet& sheet, const CPropertyPage* page, CZukaDoc* document) {
    const int only = page ? sheet.GetPageIndex(page) : -1;
    ForEachTypePage([&](const auto& rows) {
        using Page = typename std::remove_cvref_t<decltype(rows)>::PageType;
        if (only < 0 || only == rows.page) ReadPageIntoRows(rows, TypePageOf<Page>(sheet), r);
    });
    auto mine = [only](int index) { return only < 0 || only == index; };
    if (mine(TView::kIndex)) {
        r.charCode = CharCodeOfIndex(sheet.m_view.m_charCode, r.charCode);
        r.tabStop = TabStopOfIndex(sheet.m_view.m_tabStop, r.tabStop);
        r.SetTabPositions(sheet.m_view.m_tabPositions);
        // The rows have already stored the new font height and line spacing, which both lines
        // depend on. The width is half the height, rounded down: 21 gives 10.
        r.fontWidthPnt = static_cast<BYTE>(r.fontHeightPnt / 2);
        // The sum is formed in long long and narrowed only by ClampToByte. A spacing of 200 and a
        // height of 100 arrive there as 300, not as the 44 a byte would hold.
        r.lineHeight = ClampToByte(static_cast<long long>(r.lineSpace) + r.fontHeightPnt, r.lineHeight);
        r.SetupLogFont();
    }
    if (mine(CZukaPropertyPageSentence::kIndex)) {
        for (int i = 0; i < CZukaPropertyPageSentence::kCount; ++i) {
            r.shortText[static_cast<size_t>(i)] = sheet.m_sentence.m_shortText[static_cast<size_t>(i)];
            r.shortTextSel[static_cast<size_t>(i)] = sheet.m_sentence.m_shortTextSel[static_cast<size_t>(i)];
        }
    }
    if (mine(TPrint::kIndex)) {
        // A negative value means that no radio is checked, and the stored bit is then kept.
        if (sheet.m_print.m_orientation >= 0) SetBit(r.prtOption, 0x1, sheet.m_print.m_orientation == 0);
        if (sheet.m_print.m_columns >= 0) SetBit(r.prtOption, 0x2, sheet.m_print.m_columns == 1);
    }
    if (mine(TLayout::kIndex)) {
        r.lineLength = sheet.m_layout.m_lineLength;
        r.kinsoku = sheet.m_layout.m_kinsoku ? 1 : 0;
    }
    if (mine(TOutline::kIndex)) {
        // Takes back the 1 added for display, so 256 gives 255. Anything outside 1 to 256, such as
        // 0 from an empty field, is ignored and the stored icon stays, since the subtraction would
        // otherwise wrap.
        const UINT shown = sheet.m_outline.m_iconType;
        if (shown >= 1 && shown <= 256) r.olIconType = static_cast<BYTE>(shown - 1);
    }
    if (mine(TColor::kIndex)) {
        for (int slot = 0; slot < kTypeColorSlots; ++slot) r.colors[static_cast<size_t>(slot)] = sheet.m_color.m_colors[static_cast<size_t>(slot)];
        if (sheet.m_color.m_lineCmntColumn >= 0) r.lineCmntColumn = static_cast<DWORD>(sheet.m_color.m_lineCmntColumn);
        SetBit(r.option, 0x4, sheet.m_color.m_escape != 0);
    }
    if (mine(CZukaPropertyPageColor2::kIndex)) r.SetKeywordRuleTexts(sheet.m_color2.m_rules);
    // Both calls come after all the copies so that they work from the new font fields and the new
    // outline pattern. They run whichever page was asked for.
    r.SetupLogFont();
    r.CompileOutlinePattern();
    // A private copy carries its type's name: saving it would overwrite the type everyone shares.
    if (document && document->GetTypeProp() && !document->m_bOwnsTypeProp) document->GetTypeProp()->SaveToRegistry();
}

// The counterpart of AppSheetRowCounts for the type sheet. The sentence page and the second colour
// page add nothing, having no rows.
SheetRowCounts TypeSheetRowCounts() {
    SheetRowCounts counts;
    ForEachTypePage([&](const auto& rows) {
        counts.bits += static_cast<int>(rows.bits.size());
        counts.bytes += static_cast<int>(rows.bytes.size());
        counts.strings += static_cast<int>(rows.strings.size());
    });
    return counts;
}
