// The copy tables between the settings records and the settings sheets' pages. A row names a field of
// the record and a member of a page: bit rows {flag word, mask, member} (the member is 1 when any bit of
// the mask is set; writing back sets or clears the mask), byte rows {field, member} (an int or unsigned
// member holding the byte) and string rows {field, member}. Each page's rows stand together with the
// page's index in its sheet, so that one page can be copied alone. The fields the tables cannot carry
// (two controls for one value, conversions) are copied beside them, page by page.
#pragma once

#include <span>
#include <string>

#include "zuka/app/sheets/app_sheet.h"
#include "zuka/settings/app_options.h"
#include "zuka/app/sheets/type_sheet.h"

template <class Record, class Page>
struct SheetBitRow {
    DWORD Record::*word;
    DWORD mask;
    int Page::*member;
};

// One of the two members is set: an int member (check box, radio group, combo, signed edit) or an
// unsigned one (unsigned edit).
template <class Record, class Page>
struct SheetByteRow {
    BYTE Record::*field;
    int Page::*member;
    UINT Page::*unsignedMember;
};

template <class Record, class Page>
struct SheetStringRow {
    std::string Record::*field;
    std::string Page::*member;
};

template <class Record, class Page>
struct SheetPageRows {
    using PageType = Page;
    int page;  // the page's index in its sheet
    std::span<const SheetBitRow<Record, Page>> bits;
    std::span<const SheetByteRow<Record, Page>> bytes;
    std::span<const SheetStringRow<Record, Page>> strings;
};

// Filling a page from a record, and writing it back. A byte value outside 0..255 is stored as the
// nearest byte (never cut to its low byte); a negative one (a radio group with nothing chosen) leaves
// the field as it was.
template <class Record, class Page>
void FillPageFromRows(const SheetPageRows<Record, Page>& rows, const Record& record, Page& page) {
    for (const auto& r : rows.bits) page.*r.member = (record.*r.word & r.mask) ? 1 : 0;
    for (const auto& r : rows.bytes) {
        if (r.member) page.*r.member = record.*r.field;
        else page.*r.unsignedMember = record.*r.field;
    }
    for (const auto& r : rows.strings) page.*r.member = record.*r.field;
}

inline BYTE ClampToByte(long long value, BYTE keep) {
    if (value < 0) return keep;
    return static_cast<BYTE>(value > 255 ? 255 : value);
}

template <class Record, class Page>
void ReadPageIntoRows(const SheetPageRows<Record, Page>& rows, const Page& page, Record& record) {
    for (const auto& r : rows.bits) {
        if (page.*r.member) record.*r.word |= r.mask;
        else record.*r.word &= ~r.mask;
    }
    for (const auto& r : rows.bytes) {
        const long long value = r.member ? page.*r.member : static_cast<long long>(page.*r.unsignedMember);
        record.*r.field = ClampToByte(value, record.*r.field);
    }
    for (const auto& r : rows.strings) record.*r.field = page.*r.member;
}

// ---- The application sheet ----

// Every row and every field outside the rows from the options into the pages.
void CopyOptionsToAppSheet(const CAppOptions& options, CAppPropertySheet& sheet);
// Back into the options: every page (page -1), or only the rows and fields of that page.
void CopyAppSheetToOptions(const CAppPropertySheet& sheet, CAppOptions& options, int page = -1);
// The case mode the find options stand for (0 match case, 1 the lower-case rule, 2 ignore case), and
// its writing back: 0 clears both bits, 1 sets the rule and leaves ignore-case, 2 sets ignore-case and
// clears the rule.
int CaseModeOfOptions(DWORD findOptions);
void ApplyCaseMode(DWORD& findOptions, int mode);
// The number of rows of each kind over the nine pages (for the tables' own checks).
struct SheetRowCounts {
    int bits = 0, bytes = 0, strings = 0;
};
SheetRowCounts AppSheetRowCounts();

// ---- The per-type sheet ----

class CTypeProp;
class CZukaDoc;
class CZukaPropertySheet;
class CPropertyPage;

// The radio index of a stored character code (0 SJIS, 1 EUC, 2 JIS, 3 Unicode, 4 UTF-8, 5 自動) and
// back; an unknown code shows nothing chosen and is kept.
int CharCodeIndex(BYTE charCode);
BYTE CharCodeOfIndex(int index, BYTE keep);
// The tab-stop radio (2, 4, 8, 指定位置): any other stored value is 指定位置, written back as 255.
int TabStopIndex(BYTE tabStop);
BYTE TabStopOfIndex(int index, BYTE keep);


// Every row and every field outside the rows from the record into the pages.
void CopyTypeToSheet(const CTypeProp& record, CZukaPropertySheet& sheet);
// The sheet's pages back into the record: every page (page null) or only that page's rows and fields;
// then the font and the outline pattern are rebuilt. With a document, its type record is saved
// afterwards, unless that record is the document's own private copy, which has no key of its own.
void CopyFromSheet(CTypeProp& record, const CZukaPropertySheet& sheet, const CPropertyPage* page, CZukaDoc* document);
// The row counts of the per-type tables (for the tables' own checks).
SheetRowCounts TypeSheetRowCounts();
