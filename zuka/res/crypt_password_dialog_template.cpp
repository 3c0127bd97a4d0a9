// Dialog template 210, the password of the cipher commands.
#include "zuka/view/commands/doc_commands_crypt.h"

namespace {

// Describes a password edit and a second one for confirmation, with OK and Cancel. The
// six-character minimum appears here as label text and the edit row carries no length, so a change
// to the rule must change this caption too.
constexpr DlgControl kCryptPasswordControls[] = {
    {-1, CtlKind::Static,
     "\xca\xdf\xbd\xdc\xb0\xc4\xde\x81i6\x95\xb6\x8e\x9a\x88\xc8\x8f\xe3\x81j\x81\x46" /* ﾊﾟｽﾜｰﾄﾞ（6文字以上）： */, 0, 0},
    {kCryptPasswordEdit, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "\x8am\x94\x46\x81\x46" /* 確認： */, 0, 0},
    {kCryptConfirmEdit, CtlKind::Edit, nullptr, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

const DlgTemplate g_cryptPasswordDialogTemplate{
    kCryptPasswordDialogTemplate,
    "\x88\xc3\x8d\x86\x89\xbb/\x95\x9c\x8d\x86\x89\xbb \xca\xdf\xbd\xdc\xb0\xc4\xde" /* 暗号化/復号化 ﾊﾟｽﾜｰﾄﾞ */,
    kCryptPasswordControls};
