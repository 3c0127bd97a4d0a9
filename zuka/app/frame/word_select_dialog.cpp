// The word picker (word_select_dialog.h): the candidates filtered as the user types, and the word chosen.
#include "zuka/app/frame/word_select_dialog.h"

#include "zuka/app/app.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/view/view.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/window/uitypes.h"
#include "zkutil/zkutil.h"

namespace {

using app_internal::IsLead;

// The word begins with the prefix; single-byte letters compare without case, a double-byte character
// byte for byte.
bool StartsWithIgnoringCase(const std::string& word, const std::string& prefix) {
    // With this check, no index below reads past the word, since i and i + 1 stay under the
    // prefix's size. An empty prefix matches every word.
    if (word.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // A trail byte can have the value of an ASCII letter, so folding its case would make two
        // different characters equal. A lead byte that ends the prefix has no partner and is
        // compared as a single byte.
        if (IsLead(prefix[i]) && i + 1 < prefix.size()) {
            if (word[i] != prefix[i] || word[i + 1] != prefix[i + 1]) return false;
            ++i;
            continue;
        }
        if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The caret after the edit's last character (the edit counts characters, not bytes).
void CaretToEnd(CDialog& dialog) {
    auto* edit = static_cast<CEdit*>(dialog.GetDlgItem(kWordSelectEdit));
    if (!edit) return;
    std::string text;
    dialog.GetDlgItemText(kWordSelectEdit, text);
    int characters = 0;
    // One single-byte letter followed by a double-byte character is three bytes but counts as 2,
    // the position SetSel needs.
    for (std::size_t i = 0; i < text.size(); i += IsLead(text[i]) && i + 1 < text.size() ? 2 : 1) ++characters;
    edit->SetSel(characters, characters);
}

}  // namespace

CResWordSelectDlg::CResWordSelectDlg(CWnd* parent) : CDialog(g_wordSelectDialogTemplate, parent) {}

INT_PTR CResWordSelectDlg::DoModal() {
    // The caption is the template's; a given one comes with a copy of the template under it.
    m_captioned = g_wordSelectDialogTemplate;
    if (!m_caption.empty()) m_captioned.caption = m_caption.c_str();
    // m_template points into this object, so the copy and the string behind its caption must stay
    // unchanged while the dialog runs.
    m_template = &m_captioned;
    return CDialog::DoModal();
}

BOOL CResWordSelectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The text goes in before the list is filled, because Fill may replace it with the only
    // candidate.
    ShowText(m_text);
    Fill(false);
    if (CDlgCtrl* edit = GetDlgItem(kWordSelectEdit)) GotoDlgCtrl(edit);
    // FALSE tells the dialog code that the focus has already been set here.
    return FALSE;
}

void CResWordSelectDlg::ShowText(const std::string& text) {
    m_text = text;
    // Setting the text raises EN_CHANGE during the call; OnCommand sees this flag and leaves the
    // list as it is.
    m_quiet = true;
    SetDlgItemText(kWordSelectEdit, text.c_str());
    m_quiet = false;
    CaretToEnd(*this);
}

// Filters by m_text and not by the edit's contents, so callers must bring m_text up to date first.
// Without a word vector the list is left empty.
void CResWordSelectDlg::Fill(bool keepText) {
    CListBox* list = List();
    if (!list) return;
    list->ResetContent();
    if (m_pWords)
        for (const std::string& word : *m_pWords)
            if (StartsWithIgnoringCase(word, m_text)) list->AddString(word.c_str());
    // With "foo.c" and "bar.c" as candidates, typing "f" leaves one row and the text becomes
    // "foo.c". Backspace passes keepText, as the character just removed would otherwise come
    // straight back.
    if (list->GetCount() == 1 && !keepText) {
        std::string only;
        list->GetText(0, only);
        if (only != m_text) ShowText(only);
    }
}

void CResWordSelectDlg::Step(bool next) {
    CListBox* list = List();
    if (!list || list->GetCount() == 0) return;
    const int current = list->GetCurSel();
    int to = 0;
    // With no row selected, either direction starts at row 0. At the ends the selection stays put:
    // in a list of three, next from row 2 gives row 2.
    if (current >= 0) to = next ? std::min(current + 1, list->GetCount() - 1) : std::max(current - 1, 0);
    list->SetCurSel(to);
    std::string item;
    list->GetText(to, item);
    // Shown quietly, so the list keeps its rows and stepping can go on; a refill would narrow it
    // to this word.
    ShowText(item);
}

BOOL CResWordSelectDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kWordSelectEdit && code == EN_CHANGE) {
        // Characters appended by PreTranslateMessage arrive here too, since it sets the edit
        // without m_quiet; this is where m_text takes them up.
        if (!m_quiet) {
            GetDlgItemText(kWordSelectEdit, m_text);
            Fill(false);
        }
        return TRUE;
    }
    if (id == kWordSelectList && code == LBN_SELCHANGE) {
        CListBox* list = List();
        std::string item;
        if (list && list->GetCurSel() >= 0 && list->GetText(list->GetCurSel(), item) != LB_ERR) ShowText(item);
        return TRUE;
    }
    if (id == kWordSelectList && code == LBN_DBLCLK) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CResWordSelectDlg::OnOK() {
    CListBox* list = List();
    std::string item;
    // A selected row wins over the edit. With none selected the typed text is returned as it
    // stands, even if it matches no candidate.
    if (list && list->GetCurSel() >= 0 && list->GetText(list->GetCurSel(), item) != LB_ERR) ShowText(item);
    GetDlgItemText(kWordSelectEdit, m_text);
    EndDialog(IDOK);
}

BOOL CResWordSelectDlg::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message != WM_CHAR) return CDialog::PreTranslateMessage(pMsg);
    const auto c = static_cast<unsigned char>(pMsg->wParam);
    switch (c) {
    case 0x0A:  // Ctrl+J
    case 0x0E:  // Ctrl+N
        Step(true);
        return TRUE;
    case 0x0B:  // Ctrl+K
    case 0x10:  // Ctrl+P
        Step(false);
        return TRUE;
    case 0x08: {  // Backspace
        // A lead byte still waiting is dropped, or it would pair with the next character typed.
        m_leadByte = 0;
        std::string text = m_text;
        if (!text.empty()) {
            std::size_t last = 0;
            // Walks from the start, because a trail byte can't be recognised by looking backwards.
            // For a single-byte letter and a double-byte character, last ends at 1 and both bytes
            // of the second go.
            for (std::size_t i = 0; i < text.size(); i += IsLead(text[i]) && i + 1 < text.size() ? 2 : 1) last = i;
            text.resize(last);
        }
        ShowText(text);
        Fill(true);
        return TRUE;
    }
    default:
        break;
    }
    if (c < 0x20 || c == 0x7F) return CDialog::PreTranslateMessage(pMsg);
    // Tested before the lead-byte check, because a trail byte may itself lie in the lead-byte
    // range.
    if (m_leadByte) {
        const char pair[3] = {m_leadByte, static_cast<char>(c), 0};
        m_leadByte = 0;
        SetDlgItemText(kWordSelectEdit, (m_text + pair).c_str());
    } else if (isDBCSLeadByte(c)) {
        // The edit is not touched until the trail byte arrives, so it never receives half a
        // character from here.
        m_leadByte = static_cast<char>(c);
    } else {
        SetDlgItemText(kWordSelectEdit, (m_text + static_cast<char>(c)).c_str());
    }
    CaretToEnd(*this);
    return TRUE;
}

// The words are borrowed for the length of the modal run, not copied. *chosen is written only on
// IDOK, so a cancelled pick leaves the caller's string as it was.
int CZukaApp::PickWordFromList(CZukaView* view, const std::string& prefix, const std::vector<std::string>& words,
                               std::string* chosen) {
    CResWordSelectDlg picker(view);
    picker.m_pWords = &words;
    picker.m_text = prefix;
    if (picker.DoModal() != IDOK) return IDCANCEL;
    *chosen = picker.m_text;
    return IDOK;
}
