// Property sheets: pages that are dialogs of their own templates, shown as tabs, with OK, Cancel,
// Help and (unless PSH_NOAPPLYNOW) Apply. A page's window is made the first time it becomes active,
// as the class library does, so a page never shown keeps its members as they were set. The sheet
// opens at the size its widest and tallest page needs, measured from their templates before it shows;
// a page too tall for the screen sets its rows denser and, where that is not enough, in columns (see
// CDialog::FlowIntoColumns), and each page keeps its own layout at the top of its tab.
#pragma once

#include <vector>

#include "platform/ui/dialogs/dialog.h"

class QTabWidget;

inline constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
inline constexpr int ID_APPLY_NOW = 0x3021;

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId, const char* caption = nullptr);
    explicit CPropertyPage(const DlgTemplate& tmpl, const char* caption = nullptr);

    // Becoming active: TRUE lets it show. The base fills the controls from the members (on the first
    // activation that was OnInitDialog's exchange already).
    virtual BOOL OnSetActive();
    // Leaving the page (another tab, OK, Apply): the base takes and checks the members; FALSE keeps
    // the page active.
    virtual BOOL OnKillActive();
    // Apply and OK: the base calls OnOK and returns TRUE.
    virtual BOOL OnApply();
    void OnOK() override {}
    void OnCancel() override {}
    void SetModified(BOOL changed = TRUE);
    bool IsModified() const { return m_modified; }
    const std::string& GetCaption() const { return m_caption; }
    CPropertySheet* GetSheet() const { return m_sheet; }

private:
    friend class CPropertySheet;
    std::string m_caption;
    CPropertySheet* m_sheet = nullptr;
    bool m_modified = false;
    bool m_firstSetActive = true;
};

class CPropertySheet : public CDialog {
public:
    explicit CPropertySheet(const char* caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    // Pages are not owned; they must outlive the sheet's window.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    int GetPageIndex(const CPropertyPage* page) const;
    // Before the sheet runs: the page it opens on. While it runs: a change of page (the active page
    // may refuse to be left). FALSE for an index out of range or a refused change.
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);

    BOOL DestroyWindow() override;

    // PSH_ flags, such as PSH_NOAPPLYNOW.
    struct {
        DWORD dwFlags = 0;
    } m_psh;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL BuildContent() override;
    QSize PreferredSize() const override;
    CDialog* InnerDialog() const override { return GetActivePage(); }
    // The Help button (command IDHELP): the base does nothing.
    virtual void OnHelp() {}

private:
    bool Activate(int index);
    // OK and Apply: the active page checks its data, then every page made so far applies.
    bool ApplyPages();
    bool CreatePage(int index);
    // A tab's holder, with the place its page takes and the room below it.
    QWidget* MakeHolder();
    // How a page too tall for the screen is set: in denser rows, and in columns.
    struct PageLayout {
        bool dense = false;
        std::vector<CDialog::Columns> columns;
    };
    // The size of a page of the page's template, made, measured and dropped: the page itself is not
    // made before it is shown. Dense, its rows are denser; with a height, its rows are then set in
    // columns no taller where they do not fit, and `layout` takes the columns.
    QSize MeasurePage(int index, bool dense = false, int columnHeight = 0, PageLayout* layout = nullptr);
    // Every page not made yet is stood in for by its measured size, so that the sheet holds them all.
    void MeasurePages();
    void OnTabChanged(int index);
    std::string m_caption;
    std::vector<CPropertyPage*> m_pages;
    int m_active = 0;
    QTabWidget* m_tabs = nullptr;
    bool m_switching = false;
    DlgTemplate m_sheetTemplate{};
    // For each page: how it is set, as it was measured.
    std::vector<PageLayout> m_layouts;
};
