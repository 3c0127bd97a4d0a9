// The save dialog of the program: the file dialog with the character-code choice, the line-end choice
// and the box that lets the line ends be rewritten (template 194 under the file list). The caller sets
// the three bytes before DoModal and reads them back after OK; the dialog reads them from its controls
// whenever it closes, OK or Cancel alike.
#pragma once

#include <span>

#include "platform/ui/common_dialogs/filedlg.h"

// The controls of template 194.
inline constexpr UINT kZkFileDialogTemplate = 194;
inline constexpr int kZkCodeSjis = 1243;
inline constexpr int kZkCodeEuc = 1244;
inline constexpr int kZkCodeJis = 1245;
inline constexpr int kZkCodeUnicode = 1250;
inline constexpr int kZkCodeUtf8 = 1251;
inline constexpr int kZkLineEndCrLf = 1246;
inline constexpr int kZkLineEndLf = 1247;
inline constexpr int kZkLineEndCrCrLf = 1249;
inline constexpr int kZkLineEndCr = 1248;
inline constexpr int kZkChangeLineEnd = 1277;
inline constexpr int kZkFileDialogNote = 1119;

// The code radio buttons by code index (Shift-JIS, EUC-JP, JIS, UTF-16LE, UTF-8) and the line-end
// buttons by line-end index (CR LF, LF, CR CR LF, CR).
inline constexpr int g_zkCodeButtons[5] = {kZkCodeSjis, kZkCodeEuc, kZkCodeJis, kZkCodeUnicode, kZkCodeUtf8};
inline constexpr int g_zkLineEndButtons[4] = {kZkLineEndCrLf, kZkLineEndLf, kZkLineEndCrCrLf, kZkLineEndCr};

// One row of the child template: a control under the file list.
struct ZkFileDlgRow {
    int id;
    FileDlgCtl kind;
    const char* label;  // Shift-JIS
};
// Template 194, in the order the controls appear.
extern const std::span<const ZkFileDlgRow> g_zkFileDialogTemplate;

class CZkFileDialog : public CFileDialog {
public:
    CZkFileDialog(BOOL openFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
                  DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                  CWnd* parent = nullptr);

    // Adds the controls of template 194 under the file list.
    void UseCodeTemplate();

    BYTE m_codeIndex = 0;       // 0 .. 4: the code button chosen
    BYTE m_lineEndIndex = 0;    // 0 .. 3: the line-end button chosen (4 or more shows CR LF)
    BYTE m_bChangeLineEnd = 0;  // the box "改行ｺｰﾄﾞ変更"

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    void EnableLineEnds(BOOL enable);
};

// The read-only box that the program's open dialog adds under its list (the number the window
// system's own open dialog gives it).
inline constexpr ZkFileDlgRow g_readOnlyBoxRow{
    1040, FileDlgCtl::Check, "\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x90\xea\x97\x70(&R)" /* 読み取り専用(&R) */};
