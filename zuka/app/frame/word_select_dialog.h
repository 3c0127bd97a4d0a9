// The word picker (template 198 "予約語選択"): a list of candidates filtered as the user types, for
// choosing one word (a completion's file name, a reserved word).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kWordSelectTemplate = 198;
inline constexpr int kWordSelectList = 1089;
inline constexpr int kWordSelectEdit = 1284;

extern const DlgTemplate g_wordSelectDialogTemplate;

class CResWordSelectDlg : public CDialog {
public:
    explicit CResWordSelectDlg(CWnd* parent = nullptr);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Ctrl+J/N and Ctrl+K/P step through the list, Backspace shortens the typed text, and a typed
    // character goes to the end of the text wherever the focus is.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    std::string m_caption;                            // replaces the template's caption when not empty
    const std::vector<std::string>* m_pWords = nullptr;  // the candidates; not owned
    std::string m_text;                               // in: the text to start with; out: the choice

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The list: the candidates that begin with the typed text, ignoring the case of single-byte
    // letters. One candidate left completes the text unless `keepText`.
    void Fill(bool keepText);
    // The edit shows the text, without the refill its change would bring.
    void ShowText(const std::string& text);
    void Step(bool next);
    CListBox* List() const { return static_cast<CListBox*>(GetDlgItem(kWordSelectList)); }

    DlgTemplate m_captioned{};  // the template under the given caption
    bool m_quiet = false;
    char m_leadByte = 0;  // a typed lead byte waiting for its trail byte
};
