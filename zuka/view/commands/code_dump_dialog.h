// The character-code dump dialog (template 217 "文字ｺｰﾄﾞﾀﾞﾝﾌﾟ"): a piece of text and the hexadecimal
// dump of its bytes in a chosen character code, the dump in a fixed-pitch font.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"

inline constexpr UINT kCodeDumpDialogTemplate = 217;
inline constexpr int kCodeDumpTextEdit = 1284;
inline constexpr int kCodeDumpEdit = 1285;
inline constexpr int kCodeDumpLabel = 1286;

extern const DlgTemplate g_codeDumpDialogTemplate;

class CCharCodeDumpDlg : public CDialog {
public:
    explicit CCharCodeDumpDlg(CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    CFont m_dumpFont;         // of the dump field, made when the dialog opens
    std::string m_dump;       // 1285
    std::string m_text;       // 1284
    std::string m_codeLabel;  // 1286
};

// What command 32783 shows for a selected text (Shift-JIS, its stored line ends kept): the text cut to
// its first 64 bytes on a character boundary, that text in the code `dumpCodeType` chooses (0 the
// document's code `docCode`, 2 EUC-JP, any other value Shift-JIS) as "%02x " per byte with CR LF after
// every sixteenth, and the label naming the code.
struct CharCodeDump {
    std::string text;
    std::string dump;
    std::string label;
};
CharCodeDump MakeCharCodeDump(const std::string& selected, int dumpCodeType, int docCode);
