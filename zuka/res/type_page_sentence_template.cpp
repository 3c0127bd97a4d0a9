// Dialog template 211, the 短文 page of the per-type property sheet.
#include "zuka/app/sheets/type_sheet.h"

namespace {

// Lays out two sets of ten short texts, one general and one for use while text is selected. In the
// first set the ids are not one run: text 1 is 1038, and texts 2 to 10 are 1050 plus their number,
// so text 2 is 1052 - 1 = 1051 and text 10 is 1059. The second set is regular, 1059 plus the
// number, from 1060 to 1069.
constexpr DlgControl kTypePageSentenceControls[] = {
    {1900, CtlKind::GroupBox, "\x92Z\x95\xb6" /* 短文 */, 0, 0},
    {-1, CtlKind::Static, "&1:", 1900, 0},
    {1038, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&2:", 1900, 0},
    {1051, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&3:", 1900, 0},
    {1052, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&4:", 1900, 0},
    {1053, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&5:", 1900, 0},
    {1054, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&6:", 1900, 0},
    {1055, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&7:", 1900, 0},
    {1056, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&8:", 1900, 0},
    {1057, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&9:", 1900, 0},
    {1058, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "1&0:", 1900, 0},
    {1059, CtlKind::Edit, nullptr, 1900, 0},
    {1901, CtlKind::GroupBox, "\x91I\x91\xf0\x8e\x9e" /* 選択時 */, 0, 0},
    {-1, CtlKind::Static, "1(&A):", 1901, 0},
    {1060, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "2(&B):", 1901, 0},
    {1061, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "3(&C):", 1901, 0},
    {1062, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "4(&D):", 1901, 0},
    {1063, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "5(&E):", 1901, 0},
    {1064, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "6(&F):", 1901, 0},
    {1065, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "7(&G):", 1901, 0},
    {1066, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "8(&H):", 1901, 0},
    {1067, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "9(&I):", 1901, 0},
    {1068, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "10(&J):", 1901, 0},
    {1069, CtlKind::Edit, nullptr, 1901, 0},
};

}  // namespace

// The digits serve as mnemonics for the first set, so the second takes the letters A to J. Each
// label must stay directly ahead of its edit, since Alt with the mnemonic moves the focus to the
// next control that accepts it.
const DlgTemplate g_typePageSentenceTemplate{kTypePageSentenceTemplate, "\x92Z\x95\xb6" /* 短文 */, kTypePageSentenceControls};
