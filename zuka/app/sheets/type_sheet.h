// The per-type property sheet CZukaPropertySheet ("ﾀｲﾌﾟ別ﾌﾟﾛﾊﾟﾃｨ") and its nine pages. As on the
// application sheet, each page holds one public member per control and knows nothing of the type
// record: the type-settings command fills the members before the sheet runs and writes them back into
// one or many records after OK, as far as the scope combo says (sheet_tables.h). The pages keep their
// own rules while they are up: enabling, the live colour preview, the rule-line editor, the macros.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "zuka/app/sheets/app_sheet.h"
#include "zuka/app/sheets/color_buttons.h"

class CTypeProp;
class CZukaDoc;
class CZukaView;

inline constexpr UINT kTypePageViewTemplate = 103;
inline constexpr UINT kTypePageInputTemplate = 105;
inline constexpr UINT kTypePageSentenceTemplate = 211;
inline constexpr UINT kTypePageLayoutTemplate = 107;
inline constexpr UINT kTypePageColorTemplate = 110;
inline constexpr UINT kTypePageColor2Template = 219;
inline constexpr UINT kTypePageOutlineTemplate = 190;
inline constexpr UINT kTypePagePrintTemplate = 106;
inline constexpr UINT kTypePageOtherTemplate = 189;
extern const DlgTemplate g_typePageViewTemplate;
extern const DlgTemplate g_typePageInputTemplate;
extern const DlgTemplate g_typePageSentenceTemplate;
extern const DlgTemplate g_typePageLayoutTemplate;
extern const DlgTemplate g_typePageColorTemplate;
extern const DlgTemplate g_typePageColor2Template;
extern const DlgTemplate g_typePageOutlineTemplate;
extern const DlgTemplate g_typePagePrintTemplate;
extern const DlgTemplate g_typePageOtherTemplate;

// Menu 168: the header and footer macros of the print page, each command with the text it inserts.
struct PrintMacroItem {
    UINT id;             // 0 for the separator
    const char* macro;   // inserted at the caret
    const char* text;    // the menu text, Shift-JIS
};
extern const PrintMacroItem g_printMacroMenu[14];
// The macro of a command of menu 168; null for any other number.
const char* PrintMacroOf(UINT id);

// The sheet's caption (string 102).
inline constexpr const char* kTypeSheetCaption = "\xc0\xb2\xcc\xdf\x95\xca\xcc\xdf\xdb\xca\xdf\xc3\xa8" /* ﾀｲﾌﾟ別ﾌﾟﾛﾊﾟﾃｨ */;
// The scope combo.
inline constexpr int kTypeSheetScopeCombo = 1149;
inline constexpr int kTypeScopeCount = 6;
extern const char* const kTypeScopeTexts[kTypeScopeCount];
inline constexpr int kScopeThisType = 0, kScopeOpenTypes = 1, kScopeAll = 2, kScopePageOpenTypes = 3,
                     kScopePageAll = 4, kScopeThisDocument = 5;
// The colours of a type record (slots 0..26, slot n being colour n + 1).
inline constexpr int kTypeColorSlots = 27;

class CZukaPropertySheet;

// What the nine pages share: the sheet they sit on.
class CZukaPropertyPage : public CAppPropertyPage {
public:
    using CAppPropertyPage::CAppPropertyPage;

protected:
    CZukaPropertySheet* TypeSheet() const;
};

// Page 0, ﾋﾞｭｰ.
class CZukaPropertyPageView : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 0;
    CZukaPropertyPageView();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_ruler = 0, m_lineNumbers = 0, m_logicalNumbers = 0, m_showTabs = 0, m_showNewlines = 0;
    int m_showWideSpace = 0, m_boldUnderline = 0, m_markText = 0;
    int m_charCode = -1;  // radio index 0..5
    int m_tabStop = -1;   // radio index 0..3
    std::string m_tabPositions;
    UINT m_maxLineLength = 0, m_lineSpace = 0, m_fontHeightPnt = 0;
    std::string m_jFontFace, m_eFontFace;  // eFontFace has no control

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyEnabling();
};

// Page 1, 入力.
class CZukaPropertyPageInput : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 1;
    CZukaPropertyPageInput();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_autoIndent = 0, m_hangingIndent = 0, m_imeHistory = 0, m_autoText = 0, m_referenceInput = 0;
    int m_softTab = 0, m_ruleArrows = 0, m_padBlank = 0;
    std::string m_blsString, m_numPrefix, m_numSuffix, m_keyWords;
    UINT m_blsSpaceCount = 0, m_seqnumIndent = 0;
};

// Page 2, 短文.
class CZukaPropertyPageSentence : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 2;
    static constexpr int kCount = 10;
    static const int kTextIds[kCount];
    static const int kSelTextIds[kCount];
    CZukaPropertyPageSentence();
    void DoDataExchange(CDataExchange* dx) override;
    std::array<std::string, kCount> m_shortText, m_shortTextSel;
};

// Page 3, ﾚｲｱｳﾄ.
class CZukaPropertyPageLayout : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 3;
    CZukaPropertyPageLayout();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_layout = 0, m_widthFromView = 0, m_wordWrap = 0, m_hangIndent = 0, m_hangBlanks = 0;
    int m_braceIndent = 0, m_hashDeletesBlanks = 0, m_controlIndent = 0, m_caseIndent = 0, m_labelIndent = 0;
    int m_kinsoku = 0;
    UINT m_lineLength = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Page 4, ｶﾗｰ.
class CZukaPropertyPageColor : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 4;
    static constexpr int kButtonCount = 23;
    // Button i: its control and the colour slot it shows.
    static const int kButtonIds[kButtonCount];
    static const int kButtonSlots[kButtonCount];
    CZukaPropertyPageColor();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The slots' colours (the four without a button travel unchanged).
    std::array<COLORREF, kTypeColorSlots> m_colors{};
    CColorButton m_buttons[kButtonCount];
    int m_colorCarried = 0;  // option 0x4000000, no control
    int m_htmlTags = 0, m_htmlIgnoreCase = 0, m_escape = 0;
    int m_lineCmntColumn = 0;
    std::string m_lineCmntStr, m_lineCmntStr2, m_openCmntStr, m_closeCmntStr;
    std::string m_lineCmntStrInBlock, m_openCmntStrInBlock, m_closeCmntStrInBlock;
    std::string m_rwSetName, m_rwSetName2, m_rwSetName3;  // no controls
    int m_paletteMode = 0;
    // A colour chosen for button i: the member, the button, and with a view its record at once.
    void SetSlotColor(int button, COLORREF color);
    // 標準: 文字 and 反転背景 the window text colour, 背景 and 反転文字 the window colour.
    void SetStandardColors();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PreviewSlot(int slot, COLORREF color);
};

// Page 5, ｶﾗｰ2.
class CZukaPropertyPageColor2 : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 5;
    CZukaPropertyPageColor2();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL DestroyWindow() override;
    // The rule lines, in priority order; taken out of the list box when the page's window goes.
    std::vector<std::string> m_rules;
    // The editing controls' values.
    int m_kind = 0;  // 0 a reserved-word set, 1 a regular expression
    std::string m_setName, m_pattern;
    int m_bold = 0, m_ignoreCase = 0, m_position = 0;
    CColorButton m_color;
    int m_paletteMode = 0;
    // The line the controls stand for, in the stored format.
    std::string FormatRule() const;
    // The controls loaded from a rule line; false when it does not parse.
    bool LoadRule(const std::string& line);
    // The list buttons: Add, Replace, Delete, Up, Down.
    void Add();
    void Replace();
    void Delete();
    void Move(int by);
    // The set combo refilled from the options' sets, the first selected.
    void FillSets();
    // The reserved-word editor on the set shown; the application's command by default.
    std::function<void(const std::string& setName)> m_editSets;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyEnabling();
    void ApplyListEnabling();
    CListBox* List() const;
};

// Page 6, ｱｳﾄﾗｲﾝ.
class CZukaPropertyPageOutline : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 6;
    CZukaPropertyPageOutline();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_cursorToItem = 0, m_itemAtCursor = 0, m_autoFold = 0, m_showBullets = 0, m_namesOnly = 0;
    int m_analyzeOnOpen = 0, m_bullets = 0, m_numbers = 0, m_cFunctions = 0, m_cppClasses = 0, m_labels = 0;
    int m_javaClasses = 0, m_javaMethods = 0, m_htmlHead = 0, m_htmlList = 0, m_htmlDt = 0, m_htmlName = 0;
    int m_regexp = 0;
    std::string m_olRegexpPat;
    UINT m_iconType = 1;  // olIconType + 1

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Page 7, 印刷.
class CZukaPropertyPagePrint : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 7;
    CZukaPropertyPagePrint();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_ansiFont = 0, m_lineNumbers = 0, m_logicalNumbers = 0, m_wrap = 0, m_columnRule = 0;
    int m_joinRules = 0, m_formFeed = 0;
    int m_orientation = -1;  // 0 縦 (bit 0x1 set), 1 横
    int m_columns = -1;      // 0 one column, 1 two (bit 0x2 set)
    std::string m_jFontFace, m_eFontFace, m_header, m_footer;
    int m_sizeBy = -1;       // fs_lc_cc
    UINT m_fontSize = 0, m_lineCount = 0, m_charCount = 0, m_topMargin = 0, m_headLines = 0, m_footLines = 0;
    UINT m_bottomMargin = 0, m_lineSpace = 0, m_leftMargin = 0, m_centerMargin = 0, m_rightMargin = 0;
    // A command of menu 168 into the header (1109) or footer (1110) edit at its caret.
    void InsertMacro(UINT command, int editId);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyEnabling();
};

// Page 8, その他.
class CZukaPropertyPageOther : public CZukaPropertyPage {
public:
    static constexpr int kIndex = 8;
    CZukaPropertyPageOther();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_jumpToEof = 0, m_trimOnSave = 0, m_project = 0, m_browser = 0, m_boundaryRegexp = 0;
    std::string m_boudaryString1, m_boudaryString2, m_scriptAtNew, m_scriptAtOpen, m_scriptAtSave;
    // The association of the type with the program, by verb; the application's routine by default.
    void Associate(const char* verb, const char* params);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CZukaPropertySheet : public CPropertySheet {
public:
    static constexpr int kPageCount = 9;
    explicit CZukaPropertySheet(CWnd* parent = nullptr);
    CZukaPropertyPageView m_view;
    CZukaPropertyPageInput m_input;
    CZukaPropertyPageSentence m_sentence;
    CZukaPropertyPageLayout m_layout;
    CZukaPropertyPageColor m_color;
    CZukaPropertyPageColor2 m_color2;
    CZukaPropertyPageOutline m_outline;
    CZukaPropertyPagePrint m_print;
    CZukaPropertyPageOther m_other;

    // Set by the opener before the run.
    CTypeProp* m_pTypeProp = nullptr;
    CZukaView* m_pView = nullptr;
    CZukaDoc* m_pDoc = nullptr;
    bool m_forceDocument = false;
    int m_activeIndex = 0;
    // Handed back when the window goes: the scope chosen and the page shown then.
    int m_scope = 0;
    CPropertyPage* m_activePage = nullptr;
    // The view's type-record colours as the sheet found them; put back when it closes.
    std::array<COLORREF, kTypeColorSlots> m_savedColors{};

    // The caption as the sheet shows it: its own and the type's name (or the document's title).
    std::string m_shownCaption;
    static const char* const kHelpTopics[kPageCount];
    BOOL DestroyWindow() override;
    // The record the live colour preview paints into; null without a view.
    CTypeProp* PreviewRecord() const;
    // Repaints the view the sheet was opened for.
    void RedrawView() const;

protected:
    BOOL BuildContent() override;
    BOOL OnInitDialog() override;
    void OnHelp() override;

private:
    void OnDestroyWindow();
};
