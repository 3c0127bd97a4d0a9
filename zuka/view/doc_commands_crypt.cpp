// The cipher commands 33214 and 33215 and their password dialog. The password lives in the dialog's
// strings for the command's duration, the key only inside the cipher module; the plain text of a
// deciphered document is marked so that the crash file never holds it.
#include <QLineEdit>

#include <new>
#include <string>

#include "platform/base/hooks.h"
#include "platform/ui/cmdtarget.h"
#include "platform/ui/dc.h"
#include "platform/ui/ddx.h"
#include "zuka/document/cipher.h"
#include "zuka/document/alloc_seam.h"
#include "zuka/document/doc.h"
#include "zuka/document/file_reader.h"
#include "zuka/text/sjis.h"
#include "zuka/view/doc_commands_crypt.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

constexpr const char* kNotEnciphered =
    "\x82\xb1\x82\xcc\x95\xb6\x8f\x91\x82\xcd Zuka \x82\xc9\x82\xe6\x82\xe8\x88\xc3\x8d\x86\x89\xbb\x82\xb3\x82"
    "\xea\x82\xbd\x82\xe0\x82\xcc\x82\xc5\x82\xcd\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x81\x42"
    /* この文書は Zuka により暗号化されたものではないようです。 */;
constexpr const char* kDamaged =
    "\x88\xc3\x8d\x86\x89\xbb\x82\xb3\x82\xea\x82\xbd\x95\xb6\x8f\x91\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb7\x81\x42" /* 暗号化された文書が壊れています。 */;
constexpr const char* kWrongPassword =
    "\x83p\x83X\x83\x8f\x81[\x83h\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7\x81\x42" /* パスワードが違います。 */;
constexpr const char* kNoMemory =
    "\x83\x81\x83\x82\x83\x8a\x82\xaa\x95s\x91\xab\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"
    /* メモリが不足しています。 */;
constexpr const char* kTooShort =
    "\x92\xb7\x82\xb3\x82\xaa\x82U\x95\xb6\x8e\x9a\x88\xc8\x8f\xe3\x82\xcc\x83p\x83X\x83\x8f\x81[\x83h\x82\xf0"
    "\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"
    /* 長さが６文字以上のパスワードを入力してください。 */;
constexpr const char* kNotConfirmed =
    "\x8am\x94\x46\x82\xcc\x8c\xc2\x8f\x8a\x82\xc9\x93\xaf\x82\xb6\x83p\x83X\x83\x8f\x81[\x83h\x82\xf0\x93\xfc"
    "\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"
    /* 確認の個所に同じパスワードを入力してください。 */;

constexpr std::size_t kMinPasswordBytes = 6;

const char* MessageOf(CipherResult result) {
    switch (result) {
    case CipherResult::kNotEnciphered: return kNotEnciphered;
    case CipherResult::kDamaged: return kDamaged;
    case CipherResult::kWrongPassword: return kWrongPassword;
    case CipherResult::kNoMemory: return kNoMemory;
    case CipherResult::kOk: break;
    }
    return nullptr;
}

// The memory a command takes besides the text it has read: the form or the plain text, the bytes it
// is made from, and the lines and the undo step of the replacement. Refused as a read too large for
// the memory is: before anything changes, with the message, never by running out half way.
bool EnoughMemoryFor(std::size_t textBytes) {
    const std::uint64_t need = static_cast<std::uint64_t>(textBytes) * 5;
    const std::uint64_t available = AvailableMemory();
    if (available != 0 && need > available) return false;
    try {
        NoteAllocation(static_cast<std::size_t>(need));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Wipes the strings however the command ends.
struct WipeOnExit {
    std::string* a;
    std::string* b;
    ~WipeOnExit() {
        WipeString(*a);
        WipeString(*b);
    }
};

}  // namespace

CCryptPasswordDlg::CCryptPasswordDlg(CWnd* parent) : CDialog(g_cryptPasswordDialogTemplate, parent) {}

CCryptPasswordDlg::~CCryptPasswordDlg() {
    WipeString(m_password);
    WipeString(m_confirmPassword);
}

BOOL CCryptPasswordDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int id : {kCryptPasswordEdit, kCryptConfirmEdit}) {
        CDlgCtrl* control = GetDlgItem(id);
        if (!control) continue;
        if (auto* edit = qobject_cast<QLineEdit*>(control->GetInputWidget())) {
            edit->setEchoMode(QLineEdit::Password);
            // A password never goes through the input method's history or candidates.
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        }
    }
    if (!m_bConfirm)
        if (CDlgCtrl* confirm = GetDlgItem(kCryptConfirmEdit)) confirm->EnableWindow(FALSE);
    return TRUE;
}

void CCryptPasswordDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kCryptPasswordEdit, m_password);
    DDX_Text(dx, kCryptConfirmEdit, m_confirmPassword);
}

void CCryptPasswordDlg::EmptyEdits() {
    for (int id : {kCryptPasswordEdit, kCryptConfirmEdit})
        if (CDlgCtrl* control = GetDlgItem(id)) control->SetWindowText("");
}

void CCryptPasswordDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    if (m_bConfirm) {
        if (m_password.size() < kMinPasswordBytes) {
            AfxMessageBox(kTooShort, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (m_confirmPassword != m_password) {
            AfxMessageBox(kNotConfirmed, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    WipeString(m_confirmPassword);
    EmptyEdits();
    EndDialog(IDOK);
}

void CCryptPasswordDlg::OnCancel() {
    WipeString(m_password);
    WipeString(m_confirmPassword);
    EmptyEdits();
    CDialog::OnCancel();
}

// ---- The commands ------------------------------------------------------------------------------------

void CZukaView::OnUpdateCipherCommand(CCmdUI* cmdUI) {
    const CZukaDoc* doc = GetDocument();
    cmdUI->Enable(doc && CanEdit() && doc->m_delayState.load() == kDelayNone);
}

void CZukaView::OnEncryptText() {
    CZukaDoc* doc = GetDocument();
    // A write-protected document or one still being read is not replaced by its enciphered form.
    if (!doc || !CanEdit() || doc->m_delayState.load() != kDelayNone) return;
    // No core dump holds the password from its first key on.
    CSecretHold secret;
    CCryptPasswordDlg dialog(this);
    dialog.m_bConfirm = 1;
    if (dialog.DoModal() != IDOK) return;
    std::string text, form;
    WipeOnExit wipe{&text, &dialog.m_password};
    const int last = std::max(m_displayLineCount, 1) - 1;
    const TextPos start{0, 0}, end{last, GetDisplayLineLength(last)};
    CWaitCursor waitCursor;
    CipherResult result = CipherResult::kNoMemory;
    try {
        GetRangeText(start, end, text, 1);
        if (EnoughMemoryFor(text.size())) result = EncipherText(&form, text, dialog.m_password, GetCipherLimits());
    } catch (const std::bad_alloc&) {
        WipeString(form);
    }
    // The key is made and used: the password goes before the long replacement.
    WipeString(dialog.m_password);
    WipeString(text);
    if (result != CipherResult::kOk) {
        AfxMessageBox(MessageOf(result), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_state &= ~(kViewSelection | kViewLineSelection);
    m_bBoxSelection = 0;
    ReplaceText(form.data(), static_cast<int>(form.size()), start, end, 1, 1, 0);
}

void CZukaView::OnDecryptText() {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit() || doc->m_delayState.load() != kDelayNone) return;
    int firstLength = 0;
    const char* first = GetDisplayLineTextLen(0, firstLength);
    if (!first || static_cast<std::size_t>(firstLength) < kCipherHeaderPrefix.size() ||
        std::string_view(first, kCipherHeaderPrefix.size()) != kCipherHeaderPrefix) {
        AfxMessageBox(kNotEnciphered, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CSecretHold secret;
    CCryptPasswordDlg dialog(this);
    dialog.m_bConfirm = 0;
    if (dialog.DoModal() != IDOK) return;
    std::string form, plain;
    WipeOnExit wipe{&plain, &dialog.m_password};
    const int last = std::max(m_displayLineCount, 1) - 1;
    const TextPos start{0, 0}, end{last, GetDisplayLineLength(last)};
    CipherResult result;
    {
        CWaitCursor waitCursor;
        result = CipherResult::kNoMemory;
        try {
            GetRangeText(start, end, form, 0);
            if (EnoughMemoryFor(form.size())) result = DecipherText(&plain, form, dialog.m_password);
        } catch (const std::bad_alloc&) {
            WipeString(plain);
        }
        WipeString(dialog.m_password);
    }
    if (result != CipherResult::kOk) {
        // The text stays as it was, and no undo step is made.
        AfxMessageBox(MessageOf(result), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // From now on the crash file, the unattended saves and the clipboard history leave this text out,
    // and no core dump holds it.
    doc->m_bDeciphered = 1;
    HoldSecretsUntilExit();
    m_state &= ~(kViewSelection | kViewLineSelection);
    m_bBoxSelection = 0;
    ReplaceText(plain.data(), static_cast<int>(plain.size()), start, end, 0, 1, 0);
    ++doc->m_generation;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}
