// Dialog bar 220, the bar of the print preview: its buttons in template order. The one-or-two-pages
// button's text is set while the preview runs.
#include "zuka/view/print/preview_view.h"

namespace {

constexpr DlgControl kPreviewBarControls[] = {
    {58116, CtlKind::Button, "\x88\xf3\x8d\xfc(&P)..." /* 印刷(&P)... */, 0, 0},
    {58114, CtlKind::Button, "\x8e\x9f\xcd\xdf\xb0\xbc\xde(&N)" /* 次ﾍﾟｰｼﾞ(&N) */, 0, 0},
    {58115, CtlKind::Button, "\x91\x4f\xcd\xdf\xb0\xbc\xde(&V)" /* 前ﾍﾟｰｼﾞ(&V) */, 0, 0},
    {58113, CtlKind::Button, "", 0, 0},
    {58117, CtlKind::Button, "\x8a\x67\x91\xe5(&I)" /* 拡大(&I) */, 0, 0},
    {58118, CtlKind::Button, "\x8f\x6b\x8f\xac(&O)" /* 縮小(&O) */, 0, 0},
    {58112, CtlKind::Button, "\x95\xc2\x82\xb6\x82\xe9(&C)" /* 閉じる(&C) */, 0, 0},
    {58119, CtlKind::Button, "\x90\xdd\x92\xe8(&S F8).." /* 設定(&S F8).. */, 0, 0},
};

}  // namespace

const DlgTemplate kPreviewBarTemplate{kPreviewBarId, nullptr, kPreviewBarControls};
