// Dialog template 186, the script registration.
#include "zuka/app/run/script_register_dialog.h"

namespace {

// Lays out ten script rows, each a numbered label followed by two edits, under two headings: the
// title first, then a file name or a # with a vi command. The edit ids come in two runs, not one.
// Rows 1 to 5 use 1175 + 2 * (row - 1) and the id after it, rows 6 to 10 use 1197 + 2 * (row - 6)
// and the id after it. Row 5 is therefore 1183 and 1184, while row 6 jumps to 1197 and 1198, and a
// loop over the rows must allow for that.
constexpr DlgControl kScriptRegisterControls[] = {
    {-1, CtlKind::Static, "\x83^\x83\x43\x83g\x83\x8b\x81\x46" /* タイトル： */, 0, 0},
    {-1, CtlKind::Static, "{\x83t\x83@\x83\x43\x83\x8b\x96\xbc | #<vi command>}\x81\x46" /* {ファイル名 | #<vi command>}： */, 0, 0},
    {-1, CtlKind::Static, "Script&1:", 0, 0},
    {1175, CtlKind::Edit, nullptr, 0, 0},
    {1176, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script&2:", 0, 0},
    {1177, CtlKind::Edit, nullptr, 0, 0},
    {1178, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script&3:", 0, 0},
    {1179, CtlKind::Edit, nullptr, 0, 0},
    {1180, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script&4:", 0, 0},
    {1181, CtlKind::Edit, nullptr, 0, 0},
    {1182, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script&5:", 0, 0},
    {1183, CtlKind::Edit, nullptr, 0, 0},
    {1184, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script&6:", 0, 0},
    {1197, CtlKind::Edit, nullptr, 0, 0},
    {1198, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script&7:", 0, 0},
    {1199, CtlKind::Edit, nullptr, 0, 0},
    {1200, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script&8:", 0, 0},
    {1201, CtlKind::Edit, nullptr, 0, 0},
    {1202, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script&9:", 0, 0},
    {1203, CtlKind::Edit, nullptr, 0, 0},
    {1204, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Script1&0:", 0, 0},
    {1205, CtlKind::Edit, nullptr, 0, 0},
    {1206, CtlKind::Edit, nullptr, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// The tenth label puts its mnemonic on the 0, since Alt+1 already belongs to the first row.
const DlgTemplate g_scriptRegisterDialogTemplate{
    kScriptRegisterTemplate, "\x83X\x83N\x83\x8a\x83v\x83g\x93\x6f\x98\x5e" /* スクリプト登録 */, kScriptRegisterControls};
