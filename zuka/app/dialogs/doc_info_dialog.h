// The document information dialog (template 171 "ドキュメント情報"): the facts of one document and
// how it is saved (character code, line end, byte-order mark, write protection). The document
// information command fills it, runs it and applies the choices after OK.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

class CZukaDoc;
class CEditorView;

// The controls of template 171.
inline constexpr UINT kDocInfoDialogTemplate = 171;
inline constexpr int kDocInfoFileName = 1116;
inline constexpr int kDocInfoFullPath = 1117;
inline constexpr int kDocInfoLineCount = 1118;
inline constexpr int kDocInfoCharCount = 1119;
inline constexpr int kDocInfoCodeSjis = 1121;
inline constexpr int kDocInfoCodeEuc = 1122;
inline constexpr int kDocInfoCodeJis = 1123;
inline constexpr int kDocInfoTypeName = 1124;
inline constexpr int kDocInfoCodeUnicode = 1125;
inline constexpr int kDocInfoCodeUtf8 = 1126;
inline constexpr int kDocInfoByteCount = 1127;
inline constexpr int kDocInfoModifiedTime = 1128;
inline constexpr int kDocInfoLineEndCrLf = 1129;
inline constexpr int kDocInfoLineEndLf = 1130;
inline constexpr int kDocInfoLineEndCrCrLf = 1131;
inline constexpr int kDocInfoLineEndCr = 1132;
inline constexpr int kDocInfoWriteProtect = 1164;
inline constexpr int kDocInfoBom = 1165;
inline constexpr int kDocInfoChangeLineEnd = 1277;

// The table of template 171; the dialog is built from it directly.
extern const DlgTemplate g_docInfoDialogTemplate;

// The document information command's number.
inline constexpr UINT kIdDocumentInfo = 33022;

class CDocumentInfoDlg : public CDialog {
public:
    explicit CDocumentInfoDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    BOOL m_bProtectedAtOpen;  // set by the caller: the document was opened read-only
    std::string m_fileName;
    std::string m_fullPath;
    int m_lineCount = 0;
    int m_charCode = -1;       // radio index: 0 SJIS, 1 EUC, 2 JIS, 3 Unicode, 4 UTF-8
    int m_charCount = 0;
    std::string m_typeName;
    int m_lineEnd = -1;        // radio index: 0 CR LF, 1 LF, 2 CR CR LF, 3 CR
    int m_bWriteProtected = FALSE;
    int m_bChangeLineEnd = FALSE;
    std::string m_modifiedTime;
    int m_bBom = FALSE;
    int m_byteCount = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void EnableLineEnds();
    void EnableBom();
};

// The command's two halves, apart so that each can be checked alone: the dialog filled from a document,
// and the choices of a dialog closed with OK applied to it (`view` is the active view, whose own
// window is not redrawn again; may be null).
void FillDocumentInfo(CDocumentInfoDlg& dialog, const CZukaDoc& doc);
void ApplyDocumentInfo(const CDocumentInfoDlg& dialog, CZukaDoc& doc, CEditorView* view);
