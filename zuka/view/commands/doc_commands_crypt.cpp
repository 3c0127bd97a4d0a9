// The cipher commands 33214 and 33215 and their password dialog. The password lives in the dialog's
// strings for the command's duration, the key only inside the cipher module; the plain text of a
// deciphered document is marked so that the crash file never holds it.
#include <sodium.h>

#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "platform/base/hooks.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/dialogs/ddx.h"
#include "zuka/document/cipher.h"
#include "zuka/document/alloc_seam.h"
#include "zuka/document/doc.h"
#include "zuka/document/file_reader.h"
#include "zuka/text/line_list.h"
#include "zuka/text/line_list_owner.h"
#include "zuka/text/sjis.h"
#include "zuka/view/commands/doc_commands_crypt.h"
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

// Refused as a file too large for the memory is refused by the reader, and by its rule (the limit set
// for reading files, else the memory the system reports free): before anything changes, with the
// message, never by running out half way. `need` is what the command takes besides the document as it
// is: the new lines. The undo step takes over the old lines as they are, which costs nothing more.
bool EnoughMemoryFor(std::uint64_t need) {
    const std::uint64_t limit = ZukaApp().memoryLimit ? ZukaApp().memoryLimit : AvailableMemory();
    if (limit != 0 && need > limit) return false;
    try {
        NoteAllocation(static_cast<std::size_t>(std::min<std::uint64_t>(need, SIZE_MAX)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The document's whole text, each line with its stored line end, and its length.
std::uint64_t StoredLength(const CLineList& lines) {
    std::uint64_t length = 0;
    for (auto it = lines.RecordsBegin(); it != lines.RecordsEnd(); ++it) length += it->Length();
    return length;
}

void PutStoredLines(const CLineList& lines, const CipherSink& take) {
    for (auto it = lines.RecordsBegin(); it != lines.RecordsEnd(); ++it) take(it->Text());
}

// The text as the form's reader reads it: the lines joined by LF.
void PutJoinedLines(const CLineList& lines, const CipherSink& take) {
    bool first = true;
    for (auto it = lines.RecordsBegin(); it != lines.RecordsEnd(); ++it) {
        if (!first) take("\n");
        first = false;
        take(it->TextWithoutNewline());
    }
}

std::string_view DocumentNewline(const CLineList& lines) {
    const CLineListOwner* owner = lines.GetOwner();
    return NewlineBytesOf(owner ? owner->GetNewlineCode() : kNewlineCrLf);
}

// Cuts a text handed over in pieces into lines as the line list's insertion cuts an inserted text
// (CR CR LF, CR LF, a lone CR or LF is one break), each ended by the document's line end but the last.
class CLineCutter {
public:
    CLineCutter(CLineList& lines, std::string_view newline) : m_lines(lines), m_newline(newline) {}
    ~CLineCutter() {
        WipeString(m_carry);
        WipeString(m_line);
    }
    CLineCutter(const CLineCutter&) = delete;
    CLineCutter& operator=(const CLineCutter&) = delete;

    void Put(std::string_view piece) {
        m_carry.append(piece);
        Cut(false);
    }
    void Finish() {
        Cut(true);
        Append(m_carry);
    }

private:
    void Cut(bool last) {
        const std::string_view text = m_carry;
        std::size_t from = 0;
        std::size_t i = m_scanned;
        // A long line is scanned once, not again with each piece that adds to it.
        m_scanned = text.size();
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c != '\r' && c != '\n') continue;
            // What a CR begins depends on the two bytes after it.
            if (c == '\r' && !last && i + 2 >= text.size()) {
                m_scanned = i;
                break;
            }
            std::size_t length = 1;
            if (c == '\r' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') length = 3;
            else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') length = 2;
            if (text.substr(i, length) == m_newline) {
                Append(text.substr(from, i + length - from));
            } else {
                m_line.assign(text.substr(from, i - from));
                m_line.append(m_newline);
                Append(m_line);
            }
            i += length - 1;
            from = i + 1;
        }
        m_carry.erase(0, from);
        m_scanned -= from;
    }
    // A line past the list's limit is refused as memory is.
    void Append(std::string_view line) {
        if (!m_lines.AppendLine(line)) throw std::bad_alloc();
    }

    CLineList& m_lines;
    std::string_view m_newline;
    std::string m_carry;
    std::size_t m_scanned = 0;  // the carry's bytes before this hold no break left to cut
    std::string m_line;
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

void WipePasswordEdit(QLineEdit* edit) {
    if (!edit) return;
    // The edit hands out its own characters, shared: emptied, it lets them go to this copy, whose
    // buffer is then overwritten for every holder (an empty or literal text has none to overwrite).
    QString held = edit->text();
    edit->setText(QString());  // which also drops the edit's undo steps, the characters typed
    if (!held.isEmpty() && held.data_ptr().isMutable())
        sodium_memzero(const_cast<QChar*>(held.constData()), static_cast<std::size_t>(held.size()) * sizeof(QChar));
}

void CCryptPasswordDlg::EmptyEdits() {
    for (int id : {kCryptPasswordEdit, kCryptConfirmEdit})
        if (CDlgCtrl* control = GetDlgItem(id)) {
            if (auto* edit = qobject_cast<QLineEdit*>(control->GetInputWidget())) WipePasswordEdit(edit);
            else control->SetWindowText("");
        }
}

void CCryptPasswordDlg::OnOK() {
    // The strings of a refused try go before the edits are read again (a new text would free them as
    // they are).
    WipeString(m_password);
    WipeString(m_confirmPassword);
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
    // The prompt's loop closes neither the document nor this view under the command.
    CDocument::CInUse use(doc);
    CSecretHold secret;
    CCryptPasswordDlg dialog(this);
    dialog.m_bConfirm = 1;
    if (dialog.DoModal() != IDOK) return;
    // From the password's OK until the form has replaced the text, which is most of the wait.
    CWaitCursor waitCursor;
    const int last = std::max(m_displayLineCount, 1) - 1;
    const DisplayPos start{0, 0}, end{last, GetDisplayLineLength(last)};
    const CLineList& lines = doc->m_lines;
    const std::uint64_t length = StoredLength(lines);
    // The form's lines, three digits to two bytes, 72 digits a line, each with its line end, length
    // prefix and zero byte.
    const std::uint64_t bodyBytes = length + kCipherBodyOverhead + 1;
    const std::uint64_t formLines = bodyBytes / 48 + 6;
    const std::uint64_t formBytes = bodyBytes / 2 * 3 + formLines * 4 + 2 * 80;
    CLineList form;
    form.RemoveAll();
    CipherResult result = CipherResult::kNoMemory;
    try {
        if (EnoughMemoryFor(ReadMemoryCost(static_cast<std::int64_t>(formBytes), formLines))) {
            form.ReserveLines(static_cast<std::size_t>(formLines));
            form.ReserveText(static_cast<std::size_t>(formBytes));
            const std::string_view newline = DocumentNewline(lines);
            result = EncipherPieces([&](const CipherSink& take) { PutStoredLines(lines, take); }, length,
                                    dialog.m_password, GetCipherLimits(),
                                    [&](std::string_view line) {
                                        if (!form.AppendLine(line)) throw std::bad_alloc();
                                    },
                                    newline);
            // The empty last line after the closing ruler's line end.
            if (result == CipherResult::kOk) form.AppendLine({});
        }
    } catch (const std::bad_alloc&) {
        result = CipherResult::kNoMemory;
    }
    // The key is made and used: the password goes before the long replacement.
    WipeString(dialog.m_password);
    if (result == CipherResult::kOk) {
        m_state &= ~(kViewSelection | kViewLineSelection);
        m_bBoxSelection = 0;
        try {
            if (!ReplaceTextWithLines(form, start, end, 1, 1, 0)) result = CipherResult::kNoMemory;
        } catch (const std::bad_alloc&) {
            result = CipherResult::kNoMemory;
        }
    }
    if (result != CipherResult::kOk) AfxMessageBox(MessageOf(result), MB_OK | MB_ICONEXCLAMATION);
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
    CDocument::CInUse use(doc);
    CSecretHold secret;
    CCryptPasswordDlg dialog(this);
    dialog.m_bConfirm = 0;
    if (dialog.DoModal() != IDOK) return;
    CWaitCursor waitCursor;
    const int last = std::max(m_displayLineCount, 1) - 1;
    const DisplayPos start{0, 0}, end{last, GetDisplayLineLength(last)};
    const CLineList& lines = doc->m_lines;
    const std::uint64_t formBytes = StoredLength(lines);
    // The text takes two bytes of three digits and its lines as a read of it would.
    const std::uint64_t textBytes = formBytes / 3 * 2;
    CLineList text;
    text.RemoveAll();
    CipherResult result = CipherResult::kNoMemory;
    bool deciphered = false;
    try {
        if (EnoughMemoryFor(ReadMemoryCost(static_cast<std::int64_t>(textBytes), textBytes / 64 + 1))) {
            CLineCutter cutter(text, DocumentNewline(lines));
            result = DecipherPieces([&](const CipherSink& take) { PutJoinedLines(lines, take); }, dialog.m_password,
                                    [&](std::string_view piece) { cutter.Put(piece); });
            deciphered = result == CipherResult::kOk;
            if (deciphered) cutter.Finish();
        }
    } catch (const std::bad_alloc&) {
        result = CipherResult::kNoMemory;
    }
    WipeString(dialog.m_password);
    // From now on the crash file, the unattended saves and the clipboard history leave this text out
    // (also while it replaces the form), and no core dump holds it (nor the memory it lay in, when the
    // replacement was refused).
    if (deciphered) HoldSecretsUntilExit();
    if (result == CipherResult::kOk) {
        const std::uint8_t wasDeciphered = doc->m_bDeciphered;
        doc->m_bDeciphered = 1;
        m_state &= ~(kViewSelection | kViewLineSelection);
        m_bBoxSelection = 0;
        try {
            if (!ReplaceTextWithLines(text, start, end, 0, 1, 0)) result = CipherResult::kNoMemory;
        } catch (const std::bad_alloc&) {
            result = CipherResult::kNoMemory;
        }
        if (result != CipherResult::kOk) doc->m_bDeciphered = wasDeciphered;
    }
    if (result != CipherResult::kOk) {
        // The text stays as it was, and no undo step is made.
        text.Reset();
        AfxMessageBox(MessageOf(result), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ++doc->m_generation;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}
