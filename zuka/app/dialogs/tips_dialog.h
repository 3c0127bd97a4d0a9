// The One Point Tips dialog (template 200): one usage tip at a time from tips.htm beside the program,
// next, previous and random tips, a search through all of them, and a mastered mark per tip.
//
// The file is read whole into memory when the dialog is made, and never written: it lies in the
// program's folder, which is not the user's, and serves every user. The marker in the file is a tip's
// mark until the user marks it; the user's marks are kept in the user's settings by the tip's title
// line, and laid over the file's markers in memory as it is read.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"

inline constexpr UINT kTipsDialogTemplate = 200;
inline constexpr UINT kIdShowTips = 205;
inline constexpr int kTipsStartupBox = 1001;
inline constexpr int kTipsPrevious = 1002;
inline constexpr int kTipsNext = 1003;
inline constexpr int kTipsMasteredBox = 1004;
inline constexpr int kTipsRandom = 1005;
inline constexpr int kTipsShowMasteredBox = 1006;
inline constexpr int kTipsText = 1052;
inline constexpr int kTipsHeader = 1174;
inline constexpr int kTipsSearchForward = 1279;
inline constexpr int kTipsSearchBackward = 1280;
inline constexpr int kTipsShare = 1281;
inline constexpr int kTipsSearchText = 1282;
inline constexpr int kTipsMaxCategories = 16;

extern const DlgTemplate g_tipsDialogTemplate;

struct TipCategory {
    std::uint32_t offset = 0;  // of the heading line from the start of the file
    std::string name;
};

// Tags to text: "<br>" and "<BR>" become CR LF, every other tag goes, an unterminated tag ends the
// text; then the character references are decoded.
std::string HtmlToTipText(const std::string& html);

class CTipsDlg : public CDialog {
public:
    // The tips file at the path; empty: tips.htm in the program's folder.
    explicit CTipsDlg(CWnd* parent = nullptr, const std::string& path = std::string());
    ~CTipsDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // OK (Enter) searches forward; closing goes through 閉じる.
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void ShowNextTip();
    void ShowPreviousTip();
    void ShowRandomTip();
    void ToggleMastered();
    void SearchTips(bool forward);
    void UpdateProgress();
    std::string GetCategoryName() const;

    BYTE m_searchHasFocus = 0;
    BYTE m_tipShown = 0;
    int m_showAtStartup = 1;
    std::string m_tipText;
    int m_mastered = 0;
    int m_showMastered = 0;
    std::string m_searchText;
    CFont m_tipFont;

    std::string m_path;      // OS form of the file's path (Shift-JIS kept for messages in m_pathSjis)
    std::string m_pathSjis;
    bool m_haveFile = false; // the file could be read
    std::string m_data;      // the file's bytes
    long m_pos = -1;         // read position; -1 when there is no file
    long m_lineStart = 0;    // start of the line read last
    long m_tipLine = -1;     // start of the shown tip's title line
    int m_tipCount = 0;
    int m_masteredCount = 0;
    int m_categoryCount = 0;
    TipCategory m_categories[kTipsMaxCategories];

    // The random index of 1005 is drawn from this (tests seed it).
    std::mt19937 m_random;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* dis) override;

private:
    // The line at pos (its bytes without the line end, at most `limit` of them); pos moves past it.
    std::string ReadLine(long& pos, std::size_t limit) const;
    // 0 not a tip line, 1 a tip, 2 a mastered tip.
    static int TipKind(const std::string& line);
    long PreviousLineStart(long pos) const;
    void BuildCategoryIndex();
    void CountTips();
    void ShowPositionedTip(long pos);
    // The tip's name in the user's marks: its title line after the marker.
    std::string TipKey(long tipLine) const;
    void ApplyUserMarks();
};
