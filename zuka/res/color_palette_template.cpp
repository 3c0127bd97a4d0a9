// Dialog template 141, the 20-colour palette.
#include "zuka/app/sheets/color_buttons.h"

namespace {

// Describes twenty owner-drawn swatches and a Cancel button, with no OK row. The swatch ids are
// not one run: 1061 comes first, then 1068 to 1086, which makes 1 + 19 = 20. Swatch n, counted
// from 0, is therefore 1067 + n except for the first.
constexpr DlgControl kColorPaletteControls[] = {
    {1061, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1068, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1069, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1070, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1071, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1072, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1073, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1074, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1075, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1076, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1077, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1078, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1079, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1080, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1081, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1082, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1083, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1084, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1085, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1086, CtlKind::OwnerDraw, nullptr, 0, 0},
    {2, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// The startup page uses 1062, an id inside the gap, for a colour control, so do not treat 1061 to
// 1086 as one range.
const DlgTemplate g_colorPaletteTemplate{kColorPaletteTemplate, "\x90\x46\x82\xcc\x91I\x91\xf0" /* 色の選択 */, kColorPaletteControls};
