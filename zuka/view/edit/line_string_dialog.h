// The line-head and line-end string dialog (template 140 "行頭・行末文字列入力"): the text and whether it
// goes at the start or at the end of each line.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kLineStringDialogTemplate = 140;
inline constexpr int kLineStringEdit = 1052;
inline constexpr int kLineStringHeadRadio = 1050;
inline constexpr int kLineStringEndRadio = 1051;

extern const DlgTemplate g_lineStringDialogTemplate;
void RegisterLineStringDialogTemplate();

class CLineStringDlg : public CDialog {
public:
    explicit CLineStringDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    std::string m_text;
    int m_position = 0;  // 0 the line's start, 1 its end
};
