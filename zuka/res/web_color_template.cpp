// Dialog template 185, the 216-colour cube.
#include "zuka/app/sheets/color_buttons.h"

namespace {

constexpr DlgControl kWebColorControls[] = {
    {1174, CtlKind::Static, nullptr, 0, 0},
    {1, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {2, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

const DlgTemplate g_webColorTemplate{kWebColorTemplate, "Web \x83J\x83\x89\x81[" /* Web カラー */, kWebColorControls};
