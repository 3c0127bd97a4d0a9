// Dialog template 174, the yank-buffer dialog.
#include "zuka/vi/yank_buffer_dialog.h"

namespace {

constexpr DlgControl kYankBufferControls[] = {
    {kYankBufferList, CtlKind::Report, nullptr, 0, 0},
    {kYankBufferPutBefore, CtlKind::Button, "\x92\xbc\x91\x4f &Paste" /* 直前 &Paste */, 0, 0},
    {kYankBufferPutAfter, CtlKind::Button, "\x92\xbc\x8c\xe3 past&e" /* 直後 past&e */, 0, 0},
    {IDOK, CtlKind::Button, "\x95\xc2\x82\xb6\x82\xe9" /* 閉じる */, 0, CTL_DEFAULT},
};

}  // namespace

const DlgTemplate g_yankBufferDialogTemplate{kYankBufferDialogTemplate, "yank buffer", kYankBufferControls};
