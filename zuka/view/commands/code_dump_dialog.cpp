// The character-code dump: the dialog, and command 32783 that fills it from the selection.
#include "zuka/view/commands/code_dump_dialog.h"

#include <cstdio>
#include <cstring>

#include "platform/ui/bars/statusbar.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/dialogs/ddx.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/sjis.h"
#include "zuka/view/view.h"

namespace {

// Dumps the start of the selected text as hexadecimal bytes and shows it in a modal dialog.
// OnCharCodeDump reads the selection and the option, MakeCharCodeDump builds the three strings
// without touching a window, and they are stored in the dialog's members before DoModal, because
// DoDataExchange ties those members to the controls. The displayed text stays Shift-JIS; only the
// dumped bytes are converted.
constexpr std::size_t kDumpBytes = 64;

constexpr const char* kLabelHead = "\x95\xb6\x8e\x9a\xba\xb0\xc4\xde\x81\x69";  // 文字ｺｰﾄﾞ（
constexpr const char* kLabelTail = "\x81\x6a\x81\x46";                          // ）：

}  // namespace

CCharCodeDumpDlg::CCharCodeDumpDlg(CWnd* parent) : CDialog(g_codeDumpDialogTemplate, parent) {}

void CCharCodeDumpDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kCodeDumpEdit, m_dump);
    DDX_Text(dx, kCodeDumpTextEdit, m_text);
    DDX_Text(dx, kCodeDumpLabel, m_codeLabel);
}

BOOL CCharCodeDumpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LOGFONT font{};
    font.lfHeight = 14;
    font.lfWidth = 7;
    font.lfWeight = 400;
    font.lfCharSet = 1;  // DEFAULT_CHARSET
    std::strncpy(font.lfFaceName, "Courier New", LF_FACESIZE - 1);
    // WM_SETFONT passes no ownership to the control, so the font is a member and lives as long as
    // the dialog object.
    if (m_dumpFont.CreateFontIndirect(&font))
        if (CWnd* dump = GetDlgItem(kCodeDumpEdit)) dump->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&m_dumpFont), TRUE);
    return TRUE;
}

CharCodeDump MakeCharCodeDump(const std::string& selected, int dumpCodeType, int docCode) {
    CharCodeDump out;
    // The cut falls on a character boundary: a lead byte whose trail byte lies beyond it stays out.
    std::size_t cut = std::min(selected.size(), kDumpBytes);
    // With 70 bytes selected and a lead byte at index 63, cut drops from 64 to 63. A selection of
    // 64 bytes or fewer is taken whole.
    if (cut < selected.size() && cut > 0 && GetByteKind(selected.data(), static_cast<int>(cut - 1)) == kByteLead)
        --cut;
    out.text = selected.substr(0, cut);
    int code = kCharCodeSjis;
    if (dumpCodeType == 0) {
        // Any other document code leaves Shift-JIS in force, for the bytes and the label alike.
        if (docCode == kCharCodeEuc || docCode == kCharCodeJis || docCode == kCharCodeUtf16Le || docCode == kCharCodeUtf8)
            code = docCode;
    } else if (dumpCodeType == 2) {
        code = kCharCodeEuc;
    }
    std::string bytes = out.text;
    const char* name = "SJIS";
    switch (code) {
    case kCharCodeEuc: trans_SJIS_EUC(bytes); name = "EUC"; break;
    case kCharCodeJis: trans_SJIS_JIS(bytes); name = "JIS"; break;
    case kCharCodeUtf16Le: trans_SJIS_Unicode(bytes); name = "Unicode"; break;
    case kCharCodeUtf8: zk::sjisToUtf8(out.text.data(), out.text.size(), bytes); name = "UTF-8"; break;
    default: break;
    }
    // The 64-byte limit applies before conversion: 64 half-width kana grow to 192 bytes in UTF-8,
    // which makes twelve rows.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Two digits, a blank and the NUL fill the buffer exactly. Without the unsigned cast a
        // byte such as 0x95 could be sign-extended to ffffff95 and cut to "fff".
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(bytes[i]));
        out.dump += hex;
        if ((i + 1) % 16 == 0) out.dump += "\r\n";
    }
    out.label = std::string(kLabelHead) + name + kLabelTail;
    return out;
}

void CZukaView::OnUpdateCharCodeDump(CCmdUI* cmdUI) { cmdUI->Enable(HasSelection() ? TRUE : FALSE); }

void CZukaView::OnCharCodeDump() {
    CZukaDoc* doc = GetDocument();
    if (!doc || !HasSelection()) return;
    std::string selected;
    GetSelectionText(&doc->m_lines, GetLayout(), selected, 1);
    const CAppOptions* options = ZukaApp().options;
    // Without options the type is 0, so the dump follows the document's code.
    const CharCodeDump dump = MakeCharCodeDump(selected, options ? options->dumpCodeType : 0, doc->m_file.m_charCode);
    CCharCodeDumpDlg dlg(this);
    dlg.m_text = dump.text;
    dlg.m_dump = dump.dump;
    dlg.m_codeLabel = dump.label;
    dlg.DoModal();
}
