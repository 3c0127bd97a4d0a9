// The document information dialog (doc_info_dialog.h): the facts of the document shown, the choices of
// how it is saved, and the command that runs the dialog and applies them after OK.
#include "zuka/app/dialogs/doc_info_dialog.h"

#include <ctime>

#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/frames/view.h"
#include "zkutil/zkutil.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"

namespace {

constexpr int kCodeRadios[] = {kDocInfoCodeSjis, kDocInfoCodeEuc, kDocInfoCodeJis, kDocInfoCodeUnicode,
                               kDocInfoCodeUtf8};
constexpr int kLineEndRadios[] = {kDocInfoLineEndCrLf, kDocInfoLineEndLf, kDocInfoLineEndCrCrLf, kDocInfoLineEndCr};
// The radio index of Unicode; it and UTF-8 are the codes that may carry a byte-order mark.
constexpr int kUnicodeIndex = 3;

// The access pane's states.
constexpr int kAccessEditable = 0;
constexpr int kAccessWriteProtected = 1;

// Characters of a line: a lead byte with a byte after it is one character.
int CountChars(std::string_view text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
        i += isDBCSLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    return count;
}

}  // namespace

CDocumentInfoDlg::CDocumentInfoDlg(CWnd* parent) : CDialog(g_docInfoDialogTemplate, parent) {}

void CDocumentInfoDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kDocInfoFileName, m_fileName);
    DDX_Text(dx, kDocInfoFullPath, m_fullPath);
    DDX_Text(dx, kDocInfoLineCount, m_lineCount);
    DDX_Radio(dx, kDocInfoCodeSjis, m_charCode);
    DDX_Text(dx, kDocInfoCharCount, m_charCount);
    DDX_Text(dx, kDocInfoTypeName, m_typeName);
    DDX_Radio(dx, kDocInfoLineEndCrLf, m_lineEnd);
    DDX_Check(dx, kDocInfoWriteProtect, m_bWriteProtected);
    DDX_Check(dx, kDocInfoChangeLineEnd, m_bChangeLineEnd);
    DDX_Text(dx, kDocInfoModifiedTime, m_modifiedTime);
    DDX_Check(dx, kDocInfoBom, m_bBom);
    DDX_Text(dx, kDocInfoByteCount, m_byteCount);
}

BOOL CDocumentInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A document the user opened read-only stays so: its protection is not the dialog's to lift.
    if (m_bProtectedAtOpen)
        if (CDlgCtrl* box = GetDlgItem(kDocInfoWriteProtect)) box->EnableWindow(FALSE);
    EnableLineEnds();
    EnableBom();
    return TRUE;
}

BOOL CDocumentInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id == kDocInfoChangeLineEnd) {
            UpdateData(TRUE);
            EnableLineEnds();
            return TRUE;
        }
        for (int radio : kCodeRadios)
            if (id == radio) {
                UpdateData(TRUE);
                EnableBom();
                return TRUE;
            }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDocumentInfoDlg::EnableLineEnds() {
    for (int id : kLineEndRadios)
        if (CDlgCtrl* radio = GetDlgItem(id)) radio->EnableWindow(m_bChangeLineEnd ? TRUE : FALSE);
}

void CDocumentInfoDlg::EnableBom() {
    // Disabling keeps the box's state, so a return to a Unicode form finds it as it was.
    if (CDlgCtrl* box = GetDlgItem(kDocInfoBom))
        box->EnableWindow(m_charCode == kUnicodeIndex || m_charCode == kUnicodeIndex + 1 ? TRUE : FALSE);
}

void FillDocumentInfo(CDocumentInfoDlg& dialog, const CZukaDoc& doc) {
    std::string title = doc.GetTitle();
    if (title.size() > 2 && title.ends_with(" *")) title.erase(title.size() - 2);
    dialog.m_fileName = title;
    dialog.m_fullPath = doc.GetPathName();
    dialog.m_typeName = doc.m_typeName;
    const CLineList& lines = doc.m_lines;
    const int count = lines.GetLineCount();
    // Characters without the line ends; bytes with the line ends each line holds.
    long long chars = 0, bytes = 0;
    for (int i = 0; i < count; ++i) {
        const CLineRecord* line = lines.GetLineNode(i);
        if (!line) continue;
        chars += CountChars(line->TextWithoutNewline());
        bytes += static_cast<long long>(line->Length());
    }
    dialog.m_lineCount = count;
    dialog.m_charCount = static_cast<int>(chars);
    dialog.m_byteCount = static_cast<int>(bytes);
    const std::uint8_t code = doc.m_file.m_charCode;
    dialog.m_charCode = code < std::size(g_choiceOfCharCode) ? g_choiceOfCharCode[code] : 0;
    dialog.m_lineEnd = doc.m_file.m_lineEnd < 4 ? doc.m_file.m_lineEnd : kNewlineCrLf;
    const std::uint8_t protect = doc.m_file.m_protect;
    dialog.m_bProtectedAtOpen = (protect & kProtectReadOnlyRequest) ? TRUE : FALSE;
    dialog.m_bWriteProtected = (protect & (kProtectReadOnlyRequest | kProtectNotWritable)) ? TRUE : FALSE;
    dialog.m_bBom = doc.m_file.m_bBom ? TRUE : FALSE;
    dialog.m_bChangeLineEnd = doc.m_file.m_bRewriteLineEnds ? TRUE : FALSE;
    dialog.m_modifiedTime.clear();
    if (doc.m_file.m_bFileTimeKnown) {
        const std::time_t when = static_cast<std::time_t>(doc.m_file.m_modTime);
        std::tm local{};
        char text[64];
        if (localtime_r(&when, &local) && std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local))
            dialog.m_modifiedTime = text;
    }
}

void ApplyDocumentInfo(const CDocumentInfoDlg& dialog, CZukaDoc& doc, CEditorView* view) {
    CDocFileState& file = doc.m_file;
    // A new document's line end, never read, counts as the CR LF the dialog showed.
    if (file.m_lineEnd == kNewlineUnknown) file.m_lineEnd = kNewlineCrLf;
    const std::uint8_t lineEnd =
        dialog.m_lineEnd >= 0 && dialog.m_lineEnd < 4 ? static_cast<std::uint8_t>(dialog.m_lineEnd) : file.m_lineEnd;
    const std::uint8_t code = dialog.m_charCode >= 0 && dialog.m_charCode < 5 ? g_charCodeOfChoice[dialog.m_charCode]
                                                                             : file.m_charCode;
    if (lineEnd != file.m_lineEnd || code != file.m_charCode) {
        file.m_lineEnd = lineEnd;
        file.m_charCode = code;
        if (view)
            view->SetModified(true);
        else
            doc.SetModifiedFlag(TRUE);
        doc.RedrawOtherFrames(view);
    }
    const std::uint8_t protect = file.m_protect & (kProtectReadOnlyRequest | kProtectNotWritable);
    if ((dialog.m_bWriteProtected != 0) != (protect != 0)) {
        // The user's read-only request (bit 0x1) stays; only the dialog's own protection toggles.
        file.m_protect ^= kProtectNotWritable;
        theApp.UpdateAccessIndicator(protect == kProtectNotWritable ? kAccessEditable : kAccessWriteProtected);
    }
    file.m_bRewriteLineEnds = dialog.m_bChangeLineEnd ? 1 : 0;
    file.m_bBom = dialog.m_bBom ? 1 : 0;
}

// ---- The command ----------------------------------------------------------------------------------------

namespace {

CZukaDoc* ActiveZukaDocument(CMainFrame* frame) {
    return frame && frame->GetSafeHwnd() ? dynamic_cast<CZukaDoc*>(frame->GetActiveDocument()) : nullptr;
}

}  // namespace

void CZukaApp::OnDocumentInfo() {
    CMainFrame* frame = GetMainFrame();
    CZukaDoc* doc = ActiveZukaDocument(frame);
    if (!doc) return;
    CMDIChildWnd* child = frame->MDIGetActive();
    CEditorView* view = child ? dynamic_cast<CEditorView*>(child->GetActiveView()) : nullptr;
    CDocumentInfoDlg dialog(frame);
    FillDocumentInfo(dialog, *doc);
    if (dialog.DoModal() == IDOK) ApplyDocumentInfo(dialog, *doc, view);
}

void CZukaApp::OnUpdateDocumentInfo(CCmdUI* pCmdUI) { pCmdUI->Enable(ActiveZukaDocument(GetMainFrame()) ? TRUE : FALSE); }
