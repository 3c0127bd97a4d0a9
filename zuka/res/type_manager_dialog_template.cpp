// Dialog template 196, the type management dialog.
#include "zuka/app/sheets/type_manager_dialog.h"

namespace {

// Lays out the type management dialog: a tree of types, an edit and a list for extensions, and
// between them the buttons that register, alias and remove. Close carries IDOK and is the default,
// so Enter closes the dialog. No control carries IDCANCEL, yet Windows still sends that command
// when Esc is pressed.
constexpr DlgControl kTypeManagerControls[] = {
    {-1, CtlKind::Static, "\x83\x5e\x83\x43\x83\x76" /* タイプ */, 0, 0},
    {kTmTypeTree, CtlKind::Tree, nullptr, 0, 0},
    {kTmRegister, CtlKind::Button, "\x93\x6f\x98\x5e(&<<)" /* 登録(&<<) */, 0, 0},
    {kTmAlias, CtlKind::Button, "\xb4\xb2\xd8\xb1\xbd(&A)" /* ｴｲﾘｱｽ(&A) */, 0, 0},
    {kTmDelete, CtlKind::Button, "\x93\x6f\x98\x5e\x8d\xed\x8f\x9c(&>>)" /* 登録削除(&>>) */, 0, 0},
    {-1, CtlKind::Static, "\x8a\x67\x92\xa3\x8e\x71" /* 拡張子 */, 0, 0},
    {kTmExtEdit, CtlKind::Edit, nullptr, 0, 0},
    {kTmExtList, CtlKind::List, nullptr, 0, 0},
    {kTmCopy, CtlKind::Button, "\x83\x52\x83\x73\x81\x5b(&C)" /* コピー(&C) */, 0, 0},
    {kTmPaste, CtlKind::Button, "\x83\x79\x81\x5b\x83\x58\x83\x67(&P)" /* ペースト(&P) */, 0, 0},
    {kTmChangeSettings, CtlKind::Button, "\x90\xdd\x92\xe8\x95\xcf\x8d\x58(&M)" /* 設定変更(&M) */, 0, 0},
    {IDOK, CtlKind::Button, "\x95\xc2\x82\xb6\x82\xe9" /* 閉じる */, 0, CTL_DEFAULT},
};

}  // namespace

// The control table is a constant at namespace scope, so it is still there whenever the dialog is
// opened.
const DlgTemplate g_typeManagerDialogTemplate{
    kTypeManagerTemplate,
    "\x83\x5e\x83\x43\x83\x76\x95\xca\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42\x8a\xc7\x97\x9d" /* タイプ別プロパティ管理 */,
    kTypeManagerControls};
