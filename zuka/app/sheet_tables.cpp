/*
 * Copies the application's options to the pages of the settings sheet and back again. Most fields
 * are described once, as rows that pair an option member with a page member, and both directions
 * walk the same rows, so a plain field needs one row and no copy code. Fields that need a
 * conversion, such as a number where zero means off or a mode spread over two bits, are copied by
 * hand after the walk. The way back can be limited to one page, and the row tables can also be
 * counted.
 */
#include "zuka/app/sheet_tables.h"

#include <tuple>
#include <type_traits>

namespace {

using O = CAppOptions;
// These member pointers tell a bit row which DWORD of the options holds its mask. A mask has a
// meaning only together with its word: 0x40 is one setting under kApp and another under kEdit.
constexpr DWORD O::*kApp = &O::appOptions;
constexpr DWORD O::*kEdit = &O::editOptions;
constexpr DWORD O::*kVi = &O::viOptions;
constexpr DWORD O::*kFind = &O::findOptions;

template <class Page>
using Bit = SheetBitRow<O, Page>;
// A byte row has two slots for the page member, and each row below fills one and leaves the other
// nullptr. Most use the first; m_obwdPercent and the two font heights use the second.
template <class Page>
using Byte = SheetByteRow<O, Page>;
template <class Page>
using Str = SheetStringRow<O, Page>;

// ---- 起動 ----
using Startup = CAppPropertyPageStartup;
// appOptions is shared by the bit tables of several pages, here Startup, File, Cursor and Other. A
// new kApp row needs a mask that none of them uses, or two controls on different pages would drive
// the same bit.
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
// CopyAppSheetToOptions tests o.backup after the rows have been read, so this row has to stay
// among those of the File2 page.
constexpr Byte<File2> kFile2Bytes[] = {{&O::backup, &File2::m_backup, nullptr}};
constexpr Str<File2> kFile2Strings[] = {{&O::backupDir, &File2::m_backupDir}};

// ---- 編集 ----
using Edit = CAppPropertyPageEdit;
// Mask 0x8 of editOptions has no row here because m_ruleErase is copied by hand, with a negative
// value meaning no change.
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
// Masks 0x10 and 0x20000 are left out on purpose: together they hold m_caseMode, which
// CaseModeOfOptions and ApplyCaseMode translate. A row for either would compete with that pair.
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

// The tuple joins each page's tables to its index, and {} stands for a kind of row the page lacks.
// A table not listed here is neither copied nor counted. A tuple is used because every element has
// its own type, one per page class.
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
    // The branches must be if constexpr: the pages have different types, and auto& can deduce only
    // one return type per instantiation. The last branch takes every type not matched above it, so
    // a new page needs its own test before it.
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

// Calls f once per page, in the order of kAppSheetRows. The fold passes each row set with its own
// type, so f has to be a generic callable, and results have to leave through its captures because
// return values are dropped.
template <class F>
void ForEachPage(F f) {
    std::apply([&](const auto&... rows) { (f(rows), ...); }, kAppSheetRows);
}

// Joins a check box and its number into one byte where 0 means off. With enabled 0 and value 30
// the result is 0, so the number is not kept while the box is clear. The callers pass the option's
// present value as keep, which goes on to ClampToByte.
BYTE ValueOrZero(int enabled, UINT value, BYTE keep) { return enabled ? ClampToByte(value, keep) : 0; }

}  // namespace

// Turns two bits of findOptions into a mode of 0, 1 or 2. Bit 0x20000 is tested first and wins, so
// 0x20010 gives 1 even though 0x10 is also set.
int CaseModeOfOptions(DWORD findOptions) {
    if (findOptions & 0x20000) return 1;
    // Moves bit 0x10 down to the value 2 without a branch: 0x10 >> 3 is 2, and the mask drops the
    // neighbouring bits. With 0x10 clear the result is 0.
    return static_cast<int>((findOptions >> 3) & 2);
}

// The inverse of CaseModeOfOptions, changing only the two mode bits. A mode outside 0 to 2 leaves
// findOptions as it was.
void ApplyCaseMode(DWORD& findOptions, int mode) {
    switch (mode) {
    // Both bits have to go: if 0x10 stayed behind after mode 1, the word would read back as mode
    // 2.
    case 0: findOptions &= ~DWORD{0x10 | 0x20000}; break;
    // Bit 0x10 may stay set, since 0x20000 outranks it when the mode is read.
    case 1: findOptions |= 0x20000; break;
    // Clearing 0x20000 is essential here, as otherwise the word would still read back as mode 1.
    case 2: findOptions = (findOptions | 0x10) & ~DWORD{0x20000}; break;
    default: break;
    }
}

// Fills every page of the sheet, whichever one is shown, first from the rows and then field by
// field for values that need converting.
void CopyOptionsToAppSheet(const CAppOptions& o, CAppPropertySheet& sheet) {
    ForEachPage([&](const auto& rows) {
        using Page = typename std::remove_cvref_t<decltype(rows)>::PageType;
        // PageType, carried by the row set, picks the matching page at compile time, so rows
        // cannot be applied to another page's object.
        FillPageFromRows(rows, o, PageOf<Page>(sheet));
    });
    // The fields outside the tables.
    sheet.m_startup.m_slashOption = o.slashOption ? 1 : 0;
    sheet.m_startup.m_olTextColor.m_color = o.olTextColor;
    sheet.m_startup.m_olBgColor.m_color = o.olBgColor;
    sheet.m_file.m_uuBom = o.uuBom ? 1 : 0;
    // One byte feeds two controls: a limit of 0 clears the box, and 5 sets it and shows 5. The two
    // intervals of the File2 page work the same way, and ValueOrZero folds each pair back into a
    // byte.
    sheet.m_file.m_delayedRead = o.delayedRdLimit != 0;
    sheet.m_file.m_delayedRdLimit = o.delayedRdLimit;
    sheet.m_file2.m_autoSave = o.autoSaveInterval != 0;
    sheet.m_file2.m_autoSaveInterval = o.autoSaveInterval;
    sheet.m_file2.m_autoBackup = o.autoBackupInterval != 0;
    sheet.m_file2.m_autoBackupInterval = o.autoBackupInterval;
    // Here zero stands for no limit rather than off, so the box is set when the stored level is 0.
    sheet.m_edit.m_undoUnlimited = o.undoLevel == 0;
    sheet.m_edit.m_undoLevel = o.undoLevel;
    sheet.m_edit.m_ruleErase = (o.editOptions & 0x8) ? 1 : 0;
    sheet.m_format.m_jisEscape = (o.appOptions & kAppOptionJisAsciiEscape) ? 1 : 0;
    sheet.m_find.m_caseMode = CaseModeOfOptions(o.findOptions);
    sheet.m_find.m_fazyOptions = o.fazyOptions;
}

// Writes the sheet back into o. A negative page takes all pages; otherwise only the page with that
// index is read, and the options of the others keep their values. An index that matches no page
// changes nothing.
void CopyAppSheetToOptions(const CAppPropertySheet& sheet, CAppOptions& o, int page) {
    // The rows have to be read before the hand-copied fields, because the File2 block below
    // depends on the backup value that its row brings in.
    ForEachPage([&](const auto& rows) {
        using Page = typename std::remove_cvref_t<decltype(rows)>::PageType;
        if (page < 0 || page == rows.page) ReadPageIntoRows(rows, PageOf<Page>(sheet), o);
    });
    // Applies the same page filter as the row loop, so that the hand-copied fields of a page
    // travel together with its rows.
    auto mine = [page](int index) { return page < 0 || page == index; };
    if (mine(Startup::kIndex)) {
        o.slashOption = sheet.m_startup.m_slashOption ? 1 : 0;
        o.olTextColor = sheet.m_startup.m_olTextColor.m_color;
        o.olBgColor = sheet.m_startup.m_olBgColor.m_color;
    }
    if (mine(File::kIndex)) {
        o.uuBom = sheet.m_file.m_uuBom ? 1 : 0;
        o.delayedRdLimit = ValueOrZero(sheet.m_file.m_delayedRead, sheet.m_file.m_delayedRdLimit, o.delayedRdLimit);
    }
    if (mine(File2::kIndex)) {
        const CAppPropertyPageFile2& p = sheet.m_file2;
        // Choosing backup 0 with the periodic box set and an interval of 10 stores 0, so the box
        // will appear clear the next time the sheet is filled.
        o.autoSaveInterval = ValueOrZero(p.m_autoSave, p.m_autoSaveInterval, o.autoSaveInterval);
        // No periodic backup without a kind of backup file to make.
        o.autoBackupInterval = ValueOrZero(p.m_autoBackup && o.backup != 0, p.m_autoBackupInterval, o.autoBackupInterval);
    }
    if (mine(Edit::kIndex)) {
        o.undoLevel = ClampToByte(sheet.m_edit.m_undoLevel, o.undoLevel);
        // A negative m_ruleErase leaves bit 0x8 alone, zero clears it and a positive value sets
        // it.
        if (sheet.m_edit.m_ruleErase >= 0) {
            if (sheet.m_edit.m_ruleErase) o.editOptions |= 0x8;
            else o.editOptions &= ~DWORD{0x8};
        }
    }
    // The Format page has no bit rows; its one flag lives in appOptions and is handled here, again
    // with a negative value meaning no change.
    if (mine(Format::kIndex) && sheet.m_format.m_jisEscape >= 0) {
        if (sheet.m_format.m_jisEscape) o.appOptions |= kAppOptionJisAsciiEscape;
        else o.appOptions &= ~kAppOptionJisAsciiEscape;
    }
    if (mine(Find::kIndex)) {
        // ApplyCaseMode edits findOptions in place, so the bits just stored from kFindBits
        // survive.
        ApplyCaseMode(o.findOptions, sheet.m_find.m_caseMode);
        o.fazyOptions = sheet.m_find.m_fazyOptions;
    }
}

// Adds up the table rows of all pages by kind; File2, for example, adds no bits, one byte and one
// string. Fields copied by hand are not included. The sums rely on SheetRowCounts starting at
// zero.
SheetRowCounts AppSheetRowCounts() {
    SheetRowCounts counts;
    ForEachPage([&](const auto& rows) {
        counts.bits += static_cast<int>(rows.bits.size());
        counts.bytes += static_cast<int>(rows.bytes.size());
        counts.strings += static_cast<int>(rows.strings.size());
    });
    return counts;
}
