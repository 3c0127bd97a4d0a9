// Template 112, the keys page of the customise sheet. The trees are windows of their own that the page
// puts inside the place-holders 1082 and 1083, in the room the template gives them; the three
// modifiers of the key share a row.
#include "zuka/app/customise/key_customize_page.h"

namespace {

// The room of each tree and of the list of a command's keys (a few lines: a command has few keys), in
// dialog units.
constexpr int kKeyTreeWidth = 131, kKeyTreeHeight = 122, kKeyListHeight = 56;

constexpr DlgControl kKeyPageControls[] = {
    {-1, CtlKind::Static, "\x83\x52\x83\x7d\x83\x93\x83\x68" /* コマンド */, 0, 0},
    {kKeyCmdTree, CtlKind::Static, nullptr, 0, 0, kKeyTreeWidth, kKeyTreeHeight},
    {-1, CtlKind::Static, "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcc\x8a\x54\x97\x76" /* コマンドの概要 */, 0, 0},
    {kKeyCmdPrompt, CtlKind::Edit, nullptr, 0, CTL_READONLY},
    {-1, CtlKind::Static, "\x83\x4c\x81\x5b" /* キー */, 0, 0},
    {kKeyKeyTree, CtlKind::Static, nullptr, 0, 0, kKeyTreeWidth, kKeyTreeHeight},
    {kKeyCtrlCheck, CtlKind::Check, "&Ctrl+", 0, 0},
    {kKeyShiftCheck, CtlKind::Check, "&Shift+", 0, CTL_SAMEROW},
    {kKeyAltCheck, CtlKind::Check, "&Alt+", 0, CTL_SAMEROW},
    {-1, CtlKind::Static, "\x91\xce\x89\x9e\x82\xb7\x82\xe9\x83\x4c\x81\x5b\x81\x46" /* 対応するキー： */, 0, 0},
    {kKeyBoundList, CtlKind::List, nullptr, 0, 0, kKeyTreeWidth, kKeyListHeight},
    {kKeyAssign, CtlKind::Button, "\x83\x41\x83\x54\x83\x43\x83\x93" /* アサイン */, 0, 0},
    {kKeyRemove, CtlKind::Button, "\x89\xf0\x8f\x9c" /* 解除 */, 0, 0},
    {kKeyReset, CtlKind::Button, "\x83\x8a\x83\x5a\x83\x62\x83\x67" /* リセット */, 0, 0},
    {kKeyListButton, CtlKind::Button, "\x88\xea\x97\x97" /* 一覧 */, 0, 0},
    {kKeySaveFile, CtlKind::Button, "\xcc\xa7\xb2\xd9\x95\xdb\x91\xb6" /* ﾌｧｲﾙ保存 */, 0, 0},
    {kKeyLoadFile, CtlKind::Button, "\xcc\xa7\xb2\xd9\x93\xc7\x8d\x9e" /* ﾌｧｲﾙ読込 */, 0, 0},
};

}  // namespace

const DlgTemplate g_keyCustomizePageTemplate{kKeyCustomizePageTemplate, "\xb7\xb0" /* ｷｰ */, kKeyPageControls};
