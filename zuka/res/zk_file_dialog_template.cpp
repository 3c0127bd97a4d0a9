// Template 194, the code and line-end choices under the list of the program's save dialog.
#include "zuka/app/dialogs/zk_file_dialog.h"

namespace {

constexpr ZkFileDlgRow kRows[] = {
    {0, FileDlgCtl::Group, "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68" /* 文字コード */},
    {kZkCodeSjis, FileDlgCtl::Radio, "SJIS(&M)"},
    {kZkCodeEuc, FileDlgCtl::Radio, "&EUC"},
    {kZkCodeJis, FileDlgCtl::Radio, "&JIS"},
    {kZkCodeUnicode, FileDlgCtl::Radio, "&Unicode"},
    {kZkCodeUtf8, FileDlgCtl::Radio, "UTF-&8"},
    {0, FileDlgCtl::Group, "\x89\xfc\x8d\x73\x83\x52\x81\x5b\x83\x68(&L)" /* 改行コード(&L) */},
    // The labels show the escapes as the characters backslash and letter.
    {kZkLineEndCrLf, FileDlgCtl::Radio, "\\r\\n"},
    {kZkLineEndLf, FileDlgCtl::Radio, "\\n"},
    {kZkLineEndCrCrLf, FileDlgCtl::Radio, "\\r\\r\\n"},
    {kZkLineEndCr, FileDlgCtl::Radio, "\\r"},
    {kZkChangeLineEnd, FileDlgCtl::Check, "\x89\xfc\x8d\x73\xba\xb0\xc4\xde\x95\xcf\x8d\x58" /* 改行ｺｰﾄﾞ変更 */},
    {kZkFileDialogNote, FileDlgCtl::Static, ""},
};

}  // namespace

const std::span<const ZkFileDlgRow> g_zkFileDialogTemplate{kRows};
