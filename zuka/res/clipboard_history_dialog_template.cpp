// Dialog template 215, the clipboard history.
#include "zuka/app/commands/clipboard_history.h"

namespace {

// Describes a dialog of one list with OK and Cancel; OK carries CTL_DEFAULT.
constexpr DlgControl kClipboardHistoryControls[] = {
    {kClipboardHistoryList, CtlKind::List, "", 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// In the title's half-width part, voiced marks are separate bytes, so ﾌﾟ takes two.
const DlgTemplate g_clipboardHistoryDialogTemplate{
    kClipboardHistoryDialogTemplate, "\xb8\xd8\xaf\xcc\xdf\xce\xde\xb0\xc4\xde\x97\x9a\x97\xf0" /* ｸﾘｯﾌﾟﾎﾞｰﾄﾞ履歴 */,
    kClipboardHistoryControls};
