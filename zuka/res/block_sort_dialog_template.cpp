// Dialog template 177, the block sort dialog.
#include "zuka/view/rules/block_sort_dialog.h"

namespace {

// The box of the two order buttons; nothing addresses it.
constexpr int kBlockSortOrderBox = 1144;

constexpr DlgControl kBlockSortControls[] = {
    {-1, CtlKind::Static, "\x8e\xaf\x95\xca\x95\xb6\x8e\x9a\x97\xf1(&K)\x81\x46" /* 識別文字列(&K)： */, 0, 0},
    {kBlockSortPatternEdit, CtlKind::Edit, nullptr, 0, 0},
    {kBlockSortRegexCheck, CtlKind::Check, "\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb(&R)" /* 正規表現(&R) */, 0, 0},
    {kBlockSortOrderBox, CtlKind::GroupBox, "\x83\x5c\x81\x5b\x83\x67" /* ソート */, 0, 0},
    {kBlockSortAscendingRadio, CtlKind::Radio, "\x8f\xb8\x8f\x87(&A)" /* 昇順(&A) */, kBlockSortOrderBox, CTL_GROUP},
    {kBlockSortDescendingRadio, CtlKind::Radio, "\x8d\x7e\x8f\x87(&D)" /* 降順(&D) */, kBlockSortOrderBox, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

const DlgTemplate g_blockSortDialogTemplate{kBlockSortDialogTemplate,
                                            "\xcc\xde\xdb\xaf\xb8\xbf\xb0\xc4" /* ﾌﾞﾛｯｸｿｰﾄ */, kBlockSortControls};
