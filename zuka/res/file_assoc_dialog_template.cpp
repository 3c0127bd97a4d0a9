// Dialog template 218, the file association dialog: a group of three verbs for each extension.
#include "zuka/app/dialogs/file_assoc.h"

namespace {

// Lays out a form of checks, six extensions by three verbs, under a prompt of five lines that
// explains the choice. The verb labels are macros, so that each group can repeat them as plain
// literals inside a constant table. Because the labels are the same in each group, only the ids
// tell one check from another. The template at the end joins the rows to the title.
#define ZK_OPEN "\x8a\x4a\x82\xad(open)" /* 開く(open) */
// The bracket also ends the hex escape before it. With "edit" directly after \x57, the letters e
// and d would be read as further hex digits of the same escape.
#define ZK_EDIT "\x95\xd2\x8f\x57(edit)" /* 編集(edit) */
#define ZK_PRINT "\x88\xf3\x8d\xfc(print)" /* 印刷(print) */

// The check ids run in threes, in the order open, edit, print: 1123 + 3 * group + verb, counting
// both from 0. For .h, group 3, that gives 1132, 1133 and 1134, inside box 2004, which is 2001 +
// 3. A new extension or verb has to keep to this pattern or be handled apart. CTL_SAMEROW puts
// edit and print beside the open check before them, so open must come first.
constexpr DlgControl kFileAssocControls[] = {
    {-1, CtlKind::Static,
     "\xc3\xde\xbd\xb8\xc4\xaf\xcc\xdf\x82\xcc\xcc\xa7\xb2\xd9\x8a\xd6\x98\x41\x95t\x82\xaf\x82\xc5\x81\x41\x8a\x65\x8ag\x92\xa3\x8eq\x82\xf0 Zuka \x82\xc9\x8a\xd6\x98\x41\x95t\x82\xaf\x82\xdc\x82\xb7\x81\x42\n" /* ﾃﾞｽｸﾄｯﾌﾟのﾌｧｲﾙ関連付けで、各拡張子を Zuka に関連付けます。 */
     "\x8aJ\x82\xad(open) \x82\xf0\x91I\x82\xf1\x82\xbe\x8ag\x92\xa3\x8eq\x82\xcd Zuka \x82\xaa\x8a\xf9\x92\xe8\x82\xcc\xb1\xcc\xdf\xd8\xb9\xb0\xbc\xae\xdd\x82\xc9\x82\xc8\x82\xe8\x82\xdc\x82\xb7\x81\x42\n" /* 開く(open) を選んだ拡張子は Zuka が既定のｱﾌﾟﾘｹｰｼｮﾝになります。 */
     "\x89\xba\x8bL\x88\xc8\x8aO\x82\xcc\x8ag\x92\xa3\x8eq\x82\xcd\xcc\xa7\xb2\xd9\xcf\xc8\xb0\xbc\xde\xac\x82\xa9\x82\xe7\xcc\xa7\xb2\xd9\x82\xf0\x89\x45\xce\xde\xc0\xdd\xc4\xde\xdb\xaf\xcc\xdf\x82\xb5\x82\xc4\n" /* 下記以外の拡張子はﾌｧｲﾙﾏﾈｰｼﾞｬからﾌｧｲﾙを右ﾎﾞﾀﾝﾄﾞﾛｯﾌﾟして */
     "\x95\x5c\x8e\xa6\x82\xb3\x82\xea\x82\xe9\xd2\xc6\xad\xb0\x82\xc5\x8a\xd6\x98\x41\x95t\x82\xaf\x82\xf0\x8ds\x82\xc1\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\n" /* 表示されるﾒﾆｭｰで関連付けを行ってください。 */
     "\x8a\xd6\x98\x41\x95t\x82\xaf\x82\xf0\x95\xcf\x8dX\x82\xb5\x82\xc8\x82\xa2\x8f\xea\x8d\x87\x82\xcd \x81y\xb7\xac\xdd\xbe\xd9\x81z \x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42" /* 関連付けを変更しない場合は 【ｷｬﾝｾﾙ】 を押してください。 */,
     0, 0},
    {2001, CtlKind::GroupBox, ".&txt", 0, 0},
    {1123, CtlKind::Check, ZK_OPEN, 2001, 0},
    {1124, CtlKind::Check, ZK_EDIT, 2001, CTL_SAMEROW},
    {1125, CtlKind::Check, ZK_PRINT, 2001, CTL_SAMEROW},
    {2002, CtlKind::GroupBox, ".c&pp", 0, 0},
    {1126, CtlKind::Check, ZK_OPEN, 2002, 0},
    {1127, CtlKind::Check, ZK_EDIT, 2002, CTL_SAMEROW},
    {1128, CtlKind::Check, ZK_PRINT, 2002, CTL_SAMEROW},
    {2003, CtlKind::GroupBox, ".&c", 0, 0},
    {1129, CtlKind::Check, ZK_OPEN, 2003, 0},
    {1130, CtlKind::Check, ZK_EDIT, 2003, CTL_SAMEROW},
    {1131, CtlKind::Check, ZK_PRINT, 2003, CTL_SAMEROW},
    {2004, CtlKind::GroupBox, ".&h", 0, 0},
    {1132, CtlKind::Check, ZK_OPEN, 2004, 0},
    {1133, CtlKind::Check, ZK_EDIT, 2004, CTL_SAMEROW},
    {1134, CtlKind::Check, ZK_PRINT, 2004, CTL_SAMEROW},
    {2005, CtlKind::GroupBox, ".htm&l", 0, 0},
    {1135, CtlKind::Check, ZK_OPEN, 2005, 0},
    {1136, CtlKind::Check, ZK_EDIT, 2005, CTL_SAMEROW},
    {1137, CtlKind::Check, ZK_PRINT, 2005, CTL_SAMEROW},
    {2006, CtlKind::GroupBox, ".ht&m", 0, 0},
    {1138, CtlKind::Check, ZK_OPEN, 2006, 0},
    {1139, CtlKind::Check, ZK_EDIT, 2006, CTL_SAMEROW},
    {1140, CtlKind::Check, ZK_PRINT, 2006, CTL_SAMEROW},
    {kFileAssocIconBox, CtlKind::Check, "\xcc\xa7\xb2\xd9\xb1\xb2\xba\xdd\x82\xf0\x95\xcf\x8d\x58(&F)" /* ﾌｧｲﾙｱｲｺﾝを変更(&F) */, 0, 0},
    // Enter changes nothing: what the desktop opens its files with changes only on a click of OK.
    {IDOK, CtlKind::Button, "OK", 0, 0},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, CTL_DEFAULT},
};

#undef ZK_OPEN
#undef ZK_EDIT
#undef ZK_PRINT

}  // namespace

// \x95\x74 here and \x95t in the prompt above are the same two bytes, as t is 0x74 and no hex
// digit.
const DlgTemplate g_fileAssocDialogTemplate{
    kFileAssocDialogTemplate, "Zuka \x82\xd6\x82\xcc\xcc\xa7\xb2\xd9\x8a\xd6\x98\x41\x95\x74\x82\xaf" /* Zuka へのﾌｧｲﾙ関連付け */,
    kFileAssocControls};
