// Dialog template 198, the word picker.
#include "zuka/app/frame/word_select_dialog.h"

namespace {

// Lays out the word picker as an edit box over a list, with two key hints and the usual pair of
// buttons. Both hints carry the id -1, so a lookup by id cannot tell them apart.
constexpr DlgControl kWordSelectControls[] = {
    {kWordSelectEdit, CtlKind::Edit, nullptr, 0, 0},
    {kWordSelectList, CtlKind::List, nullptr, 0, 0},
    {-1, CtlKind::Static, "\x81\xaa ^P" /* ↑ ^P */, 0, 0},
    {-1, CtlKind::Static, "\x81\xab ^N" /* ↓ ^N */, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

const DlgTemplate g_wordSelectDialogTemplate{kWordSelectTemplate,
                                             "\x97\x5c\x96\xf1\x8c\xea\x91\x49\x91\xf0" /* 予約語選択 */,
                                             kWordSelectControls};
