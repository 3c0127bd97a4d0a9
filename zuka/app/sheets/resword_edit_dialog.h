// The reserved-word editor (template 187 "予約語"): a set chosen by name, its words edited in a scrolling
// column of 32 rows over an editing array that grows as the last row is typed into, sets made and
// deleted, the words sorted, a set's words written to and read from a "*.rsw" file, and the folder of
// the sets' files. The dialog works on its own copies of the sets; its caller puts them back on OK.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs/dialog.h"
#include "zuka/settings/res_word_set.h"

class CScrollBar;

inline constexpr UINT kResWordEditTemplate = 187;
inline constexpr int kRwSetCombo = 1218;
inline constexpr int kRwFolderEdit = 1024;
inline constexpr int kRwFolderBrowse = 1263;
inline constexpr int kRwNewSet = 1216;
inline constexpr int kRwDeleteSet = 1217;
inline constexpr int kRwLoadFile = 1215;
inline constexpr int kRwSaveFile = 1214;
inline constexpr int kRwSort = 1219;
inline constexpr int kRwFirstRow = 1181;  // rows 1181 .. 1212
inline constexpr int kRwScrollBar = 1213;
inline constexpr int kRwRowCount = 32;
inline constexpr std::size_t kRwMinEntries = 128;

extern const DlgTemplate g_resWordEditDialogTemplate;

// Deletes every set of the destination, then puts a copy of each set of the source under its name.
void CopyResWordSetMap(CResWordSetMap& destination, const CResWordSetMap& source);

// The "*.rsw" form of a set's words: with a name, "//  " and the name, then an empty line; then each
// non-empty word; lines end with CR LF.
std::string FormatRswText(const std::string& setName, const std::vector<std::string>& words);
// The words of a "*.rsw" text: a line is skipped when empty, when it is "<ignore case>", or when its
// first byte is none of an ASCII letter, '_', '#', '\' or a byte of 0x81 or above.
std::vector<std::string> ParseRswText(std::string_view text);
// The editing array's order: a word before an empty entry, words by their bytes.
void SortResWords(std::vector<std::string>& words);

class CResWordEditDlg : public CDialog {
public:
    explicit CResWordEditDlg(CWnd* parent = nullptr);
    ~CResWordEditDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    CResWordSetMap m_setMap;     // the dialog's sets; the caller fills it and frees it
    std::string m_setName;       // in: the set shown first (empty: the first); out: the current one
    std::string m_rwxDirectory;  // the folder of the sets' files, in and out

    // What the rows show, for the caller's checks.
    const std::vector<std::string>& EditArray() const { return m_words; }
    int TopIndex() const { return m_top; }
    CResWordSet* CurrentSet() const { return m_current; }
    CScrollBar* GetScrollBar() const { return m_scrollBar.get(); }
    // A move of the scroll bar (SB_ codes), as the bar reports it.
    void OnScroll(UINT code, int position);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ResetArray(std::size_t size);
    void LoadWords();
    void StoreWords();
    void ShowRows();
    void UpdateScrollBar();
    void UpdateEnabled();
    void OnRowChange(int row);
    void OnSetChange();
    void OnNewSet();
    void OnDeleteSet();
    void OnSort();
    void OnSaveFile();
    void OnLoadFile();
    void OnBrowseFolder();
    CComboBox* Combo() const;
    std::string SelectedName() const;
    void PlaceScrollBar();

    std::vector<std::string> m_words;  // at least 128 entries, a multiple of 32; "" is a free entry
    int m_top = 0;                     // the entry in the first row, a multiple of 4
    bool m_filling = false;
    CResWordSet* m_current = nullptr;  // in m_setMap; null for none
    std::string m_currentName;
    std::unique_ptr<CScrollBar> m_scrollBar;
};
