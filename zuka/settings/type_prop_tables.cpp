// The row tables of the file-type record: name, mask or default, and field of every stored value, and the
// default colours.
#include "zuka/settings/type_prop.h"

// The masks apply on reading; a value is written whole.
constexpr TypePropDwordDef g_typePropDwordDefs[kTypePropDwordCount + 1] = {
    {"option", 0xffffffff, &CTypeProp::option},
    {"olOption", 0xf8001fff, &CTypeProp::olOption},
    {"prtOption", 0x3ff, &CTypeProp::prtOption},
    {"editOption", 0x1f, &CTypeProp::editOption},
    {"lineLength", 0xffffffff, &CTypeProp::lineLength},
    {"lineCmntColumn", 0xffffffff, &CTypeProp::lineCmntColumn},
    {nullptr, 0, nullptr},
};

// Stored files keep this order: the icon family comes last although its field lies before keisenType.
constexpr TypePropByteDef g_typePropByteDefs[kTypePropByteCount + 1] = {
    {"charCode", 0, &CTypeProp::charCode},
    {"lineNumWidth", 0, &CTypeProp::lineNumWidth},
    {"fontHeightPnt", 0, &CTypeProp::fontHeightPnt},
    {"fontWidthPnt", 0, &CTypeProp::fontWidthPnt},
    {"lineSpace", 0, &CTypeProp::lineSpace},
    {"lineHeight", 0, &CTypeProp::lineHeight},
    {"tabStop", 0, &CTypeProp::tabStop},
    {"keisenType", 0, &CTypeProp::keisenType},
    {"fs_lc_cc", 1, &CTypeProp::fs_lc_cc},
    {"printFontSize", 10, &CTypeProp::printFontSize},
    {"printLineSpace", 0, &CTypeProp::printLineSpace},
    {"printLineCount", 0, &CTypeProp::printLineCount},
    {"printCharCount", 0, &CTypeProp::printCharCount},
    {"printHeadLines", 0, &CTypeProp::printHeadLines},
    {"printFootLines", 0, &CTypeProp::printFootLines},
    {"printCenterMargin", 0, &CTypeProp::printCenterMargin},
    {"printTopMargin", 0, &CTypeProp::printTopMargin},
    {"printBottomMargin", 0, &CTypeProp::printBottomMargin},
    {"printLeftMargin", 0, &CTypeProp::printLeftMargin},
    {"printRightMargin", 0, &CTypeProp::printRightMargin},
    {"blsSpaceCount", 0, &CTypeProp::blsSpaceCount},
    {"seqnumIndent", 0, &CTypeProp::seqnumIndent},
    {"kinsoku", 0, &CTypeProp::kinsoku},
    {"maxLineLength", 0, &CTypeProp::maxLineLength},
    {"olIconType", 0, &CTypeProp::olIconType},
    {nullptr, 0, nullptr},
};

// Each row ties a stored name to its default and, through a member pointer, to the field that
// holds it, so a new string setting needs a row here and a matching kTypePropStringCount. Too many
// rows for that count do not compile, but too few do: the missing ones become rows with a null
// name, just like the end row. The end row is the one extra element in the array size, and its
// null name must be tested before its field pointer is used. The three InBlock rows are the ones
// with a default that is not empty.
constexpr TypePropStringDef g_typePropStringDefs[kTypePropStringCount + 1] = {
    {"olRegexpPat", "", &CTypeProp::olRegexpPat},
    {"openCmntStr", "", &CTypeProp::openCmntStr},
    {"closeCmntStr", "", &CTypeProp::closeCmntStr},
    {"lineCmntStr", "", &CTypeProp::lineCmntStr},
    {"lineCmntStr2", "", &CTypeProp::lineCmntStr2},
    {"openCmntStrInBlock", "/*", &CTypeProp::openCmntStrInBlock},
    {"closeCmntStrInBlock", "*/", &CTypeProp::closeCmntStrInBlock},
    {"lineCmntStrInBlock", "//", &CTypeProp::lineCmntStrInBlock},
    {"jFontFace", "", &CTypeProp::jFontFace},
    {"eFontFace", "", &CTypeProp::eFontFace},
    {"print_jFontFace", "", &CTypeProp::print_jFontFace},
    {"print_eFontFace", "", &CTypeProp::print_eFontFace},
    {"blsString", "", &CTypeProp::blsString},
    {"numPrefix", "", &CTypeProp::numPrefix},
    {"numSuffix", "", &CTypeProp::numSuffix},
    {"keyWords", "", &CTypeProp::keyWords},
    {"printHeader", "", &CTypeProp::printHeader},
    {"printFooter", "", &CTypeProp::printFooter},
    {"rwSetName", "", &CTypeProp::rwSetName},
    {"rwSetName2", "", &CTypeProp::rwSetName2},
    {"rwSetName3", "", &CTypeProp::rwSetName3},
    {"scriptAtNew", "", &CTypeProp::scriptAtNew},
    {"scriptAtOpen", "", &CTypeProp::scriptAtOpen},
    {"scriptAtSave", "", &CTypeProp::scriptAtSave},
    {"boudaryString1", "", &CTypeProp::boudaryString1},
    {"boudaryString2", "", &CTypeProp::boudaryString2},
    {nullptr, "", nullptr},
};

// Entries have no names, so a colour is known by its position alone: inserting one in the middle
// shifts the default of every later colour. There is no end row, and a loop must stop at
// kTypePropColorCount. An initializer left out would compile and become 0, which is black. The
// first 23 values carry 0x01 in the top byte and must keep it: cut to 24 bits, 0x0100000a would
// turn into a nearly black red of 10. The last four have a zero top byte, the plain RGB form of
// COLORREF, so 0x00c0c0c0 is a light grey with 192 in each channel.
constexpr COLORREF g_typePropDefaultColors[kTypePropColorCount] = {
    0x01000000, 0x01000000, 0x0100000a, 0x01000008, 0x01000009, 0x01000002,
    0x01000009, 0x01000004, 0x01000004, 0x01000009, 0x01000005, 0x01000005,
    0x01000002, 0x0100000d, 0x0100000d, 0x01000000, 0x01000002, 0x01000010,
    0x01000008, 0x01000008, 0x01000008, 0x01000008, 0x01000005, 0x00c0c0c0,
    0x00000000, 0x00000000, 0x00000000,
};
