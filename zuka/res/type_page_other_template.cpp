// Dialog template 189, the その他 page of the per-type property sheet.
#include "zuka/app/sheets/type_sheet.h"

namespace {

// Lays out the page of remaining per-type settings: file-handling check boxes, the two boundary
// strings with their regular-expression switch, the scripts run at certain events, and three
// buttons that tie the type to the program. The fourth field places a row in a group box, 1900 for
// the boundary and 1901 for the scripts. The script edits are not in id order: new document is
// 1227, open is 1223 and save is 1224, so an index taken from the id does not match the row.
constexpr DlgControl kTypePageOtherControls[] = {
    {1066, CtlKind::Check, "\x83I\x81[\x83v\x83\x93\x8e\x9e&EOF\x82\xc9\x83W\x83\x83\x83\x93\x83v" /* オープン時&EOFにジャンプ */, 0, 0},
    {1125, CtlKind::Check, "\x95\xdb\x91\xb6\x8e\x9e\x82\xc9\x8ds\x96\x96\x82\xcc\x8b\xf3\x94\x92\x81\x41\x83^\x83u\x82\xf0\x8f\xc1\x8b\x8e(&X)" /* 保存時に行末の空白、タブを消去(&X) */, 0, 0},
    {1126, CtlKind::Check, "\xcc\xdf\xdb\xbc\xde\xaa\xb8\xc4\xcc\xa7\xb2\xd9\x82\xc6\x82\xdd\x82\xc8\x82\xb7(&J)" /* ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙとみなす(&J) */, 0, 0},
    {1127, CtlKind::Check, "\x81u\xcc\xde\xd7\xb3\xbb\xde\x82\xc5\x95\\\x8e\xa6\x81v\x97L\x8c\xf8(&B)" /* 「ﾌﾞﾗｳｻﾞで表示」有効(&B) */, 0, 0},
    {1900, CtlKind::GroupBox, "\x8b\xab\x8a\x45" /* 境界 */, 0, 0},
    {-1, CtlKind::Static, "&1\x8ds\x96\xda\x95\xb6\x8e\x9a\x97\xf1\x81\x46" /* &1行目文字列： */, 1900, 0},
    {1225, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "&2\x8ds\x96\xda\x95\xb6\x8e\x9a\x97\xf1\x81\x46" /* &2行目文字列： */, 1900, 0},
    {1226, CtlKind::Edit, nullptr, 1900, 0},
    {1049, CtlKind::Check, "\x90\xb3\x8bK\x95\\\x8c\xbb(&R)" /* 正規表現(&R) */, 1900, 0},
    {1901, CtlKind::GroupBox, "\x83X\x83N\x83\x8a\x83v\x83g" /* スクリプト */, 0, 0},
    {-1, CtlKind::Static, "\x90V\x8bK\x8d\xec\x90\xac\x8e\x9e(&N)\x81\x46" /* 新規作成時(&N)： */, 1901, 0},
    {1227, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "\x83I\x81[\x83v\x83\x93\x8e\x9e(&O)\x81\x46" /* オープン時(&O)： */, 1901, 0},
    {1223, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "\x83Z\x81[\x83u\x8e\x9e(&S)\x81\x46" /* セーブ時(&S)： */, 1901, 0},
    {1224, CtlKind::Edit, nullptr, 1901, 0},
    {1240, CtlKind::Button, "\x8c\xbb\xc0\xb2\xcc\xdf\x82\xf0Zuka\x82\xc9\x8a\xd6\x98\x41\x95t\x82\xaf\x82\xe9(&C)" /* 現ﾀｲﾌﾟをZukaに関連付ける(&C) */, 0, 0},
    {1241, CtlKind::Button, "\x8c\xbb\xc0\xb2\xcc\xdf\x82\xf0Zuka\x82\xc5 e&dit \x82\xb7\x82\xe9" /* 現ﾀｲﾌﾟをZukaで e&dit する */, 0, 0},
    {1242, CtlKind::Button, "\x8c\xbb\xc0\xb2\xcc\xdf\x82\xf0Zuka\x82\xc5\x88\xf3\x8d\xfc\x82\xb7\x82\xe9(&P)" /* 現ﾀｲﾌﾟをZukaで印刷する(&P) */, 0, 0},
};

}  // namespace

// Ids repeat between the pages: 1125 is trailing-blank removal here, a C++ class check on the
// outline page and Unicode on the view page. Look a control up on its own page.
const DlgTemplate g_typePageOtherTemplate{kTypePageOtherTemplate, "\x82\xbb\x82\xcc\x91\xbc" /* その他 */, kTypePageOtherControls};
