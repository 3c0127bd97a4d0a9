// The replace dialog (CReplaceDlg, template 134 "置換ダイアログ") of the view's Replace command. It
// stays open while its buttons work at once on the target view: search up and down, replace one,
// replace all (over the whole file, the selection or every open document), undo and redo.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"
#include "zuka/text/text_pos.h"

class CZkFind;
class CZukaView;

inline constexpr int kReplacePattern = 1000;
inline constexpr int kReplaceText = 1002;
inline constexpr int kReplaceWholeFile = 1007, kReplaceSelection = 1008, kReplaceOpenDocuments = 1011;
inline constexpr int kReplaceFoldWidth = 1003, kReplaceRegex = 1005, kReplaceUpdateScreen = 1006;
inline constexpr int kReplaceFuzzy = 1021, kReplaceEscapes = 1009, kReplaceWholeWord = 1010;
inline constexpr int kReplaceSearchUp = 1015, kReplaceSearchDown = 1014;
inline constexpr int kReplaceOne = 3, kReplaceAll = 4, kReplaceUndo = 5, kReplaceRedo = 6;
inline constexpr int kReplaceDetail = 1061;

class CReplaceDlg : public CDialog {
public:
    explicit CReplaceDlg(CZukaView* view, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Enter searches down, as the default button does.
    void OnOK() override;

    // The open-documents search: from the target view's cursor on through the views of the open
    // documents (each newly reached one from its start, or from its end backward), wrapping round the
    // list once; the view with the match becomes the target and its window active.
    bool SearchOpenDocuments(bool backward);

    CZukaView* m_view;
    int m_caseMode = 0;
    DWORD m_fuzzyBits = 0;
    CFont m_patternFont;
    std::string m_pattern;
    std::string m_replacement;
    int m_range = -1;  // 0 whole file, 1 selection, 2 all open documents
    BOOL m_foldWidth = FALSE;
    BOOL m_regex = FALSE;
    BOOL m_updateScreen = FALSE;
    BOOL m_fuzzy = FALSE;
    BOOL m_escapes = FALSE;
    BOOL m_wholeWord = FALSE;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateEnabling();
    // The controls read and the case mode and the options 0x20, 0x40, 0x4000 and 0x400 stored, as
    // every searching button does first; false with an empty pattern (the button then does nothing).
    bool TakeControls();
    void Search(bool backward);
    void ReplaceOne();
    void ReplaceAll();
    // The match-by-match loop of replace all over [start, end) of the target view; the number replaced.
    int ReplaceMatchByMatch(TextPos start, TextPos& end, DWORD mode);
    // The replacement for the match (expanded when escapes are on).
    std::string ReplacementFor(const std::string& matched, CZkFind* finder);
    void AddToHistories();
};
