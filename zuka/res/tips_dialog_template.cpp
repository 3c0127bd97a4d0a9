// Dialog template 200, the One Point Tips dialog.
#include "zuka/app/dialogs/tips_dialog.h"

namespace {

// Lays out the tips dialog: the tip's header and text, the check boxes, a search box with its two
// buttons, and the buttons that move between tips. The group id is named here because the search
// rows repeat it as their enclosing box, and it must match the box's own id.
constexpr int kSearchGroup = 1283;

// The visible Close button carries IDCANCEL, so a click and Esc arrive as the same command. That
// leaves IDOK free for the hidden default button, which is what Enter presses.
constexpr DlgControl kTipsControls[] = {
    {kTipsHeader, CtlKind::OwnerDraw, nullptr, 0, 0},
    {kTipsText, CtlKind::Edit, nullptr, 0, CTL_MULTILINE | CTL_READONLY},
    {kTipsShare, CtlKind::Static, "", 0, 0},
    {kTipsMasteredBox, CtlKind::Check, "\xcf\xbd\xc0\xb0\x8d\xcf\x82\xdd(&M)" /* ﾏｽﾀｰ済み(&M) */, 0, 0},
    {kTipsShowMasteredBox, CtlKind::Check, "\xcf\xbd\xc0\xb0\x8d\xcf\x82\xddTips\x82\xf0\x95\x5c\x8e\xa6(&D)" /* ﾏｽﾀｰ済みTipsを表示(&D) */, 0, 0},
    {kTipsStartupBox, CtlKind::Check, "\x8b\x4e\x93\xae\x8e\x9e\x82\xc9\xdc\xdd\xce\xdf\xb2\xdd\xc4\x82\xf0\x95\x5c\x8e\xa6(&S)" /* 起動時にﾜﾝﾎﾟｲﾝﾄを表示(&S) */, 0, 0},
    {kSearchGroup, CtlKind::GroupBox, "\x8c\x9f\x8d\xf5(&K)" /* 検索(&K) */, 0, 0},
    {kTipsSearchText, CtlKind::Edit, nullptr, kSearchGroup, 0},
    {kTipsSearchBackward, CtlKind::Button, "\x91\x4f\x8c\x9f\x8d\xf5(&B)" /* 前検索(&B) */, kSearchGroup, 0},
    {kTipsSearchForward, CtlKind::Button, "\x8e\x9f\x8c\x9f\x8d\xf5(&F)" /* 次検索(&F) */, kSearchGroup, 0},
    {kTipsPrevious, CtlKind::Button, "\x91\x4f\x82\xf0\x95\x5c\x8e\xa6(&P)" /* 前を表示(&P) */, 0, 0},
    {kTipsNext, CtlKind::Button, "\x8e\x9f\x82\xf0\x95\x5c\x8e\xa6(&N)" /* 次を表示(&N) */, 0, 0},
    {kTipsRandom, CtlKind::Button, "\x83\x89\x83\x93\x83\x5f\x83\x80(&R)" /* ランダム(&R) */, 0, 0},
    {IDCANCEL, CtlKind::Button, "\x95\xc2\x82\xb6\x82\xe9(&C)" /* 閉じる(&C) */, 0, 0},
    // Enter searches forward, as OK does.
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT | CTL_HIDDEN},
};

}  // namespace

// The caption is plain ASCII, so unlike the control texts it needs no Shift-JIS bytes.
const DlgTemplate g_tipsDialogTemplate{kTipsDialogTemplate, "Zuka One Point Tips", kTipsControls};
