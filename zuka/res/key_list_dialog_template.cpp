// Template 146, the key list.
#include "zuka/app/customise/key_list_dialog.h"

namespace {

// Lays out a report list with two buttons. IDOK is labelled as close and is the default, so Enter
// leaves without deleting.
constexpr DlgControl kKeyListControls[] = {
    {kKeyListReport, CtlKind::Report, nullptr, 0, 0},
    {IDOK, CtlKind::Button, "\x95\xc2\x82\xb6\x82\xe9" /* 閉じる */, 0, CTL_DEFAULT},
    {kKeyListDelete, CtlKind::Button, "\x8d\xed\x8f\x9c" /* 削除 */, 0, 0},
};

}  // namespace

const DlgTemplate g_keyListTemplate{kKeyListTemplate, "\xb7\xb0\xb1\xbb\xb2\xdd" /* ｷｰｱｻｲﾝ */, kKeyListControls};
