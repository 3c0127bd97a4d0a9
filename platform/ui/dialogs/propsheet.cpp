// Property sheets and their pages.
#include "platform/ui/dialogs/propsheet.h"

#include <algorithm>

#include <QBoxLayout>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include "platform/ui/dialogs/controls.h"
#include "platform/ui/window/ui_internal.h"

namespace {

constexpr const char* kCancel = "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b";  // キャンセル
constexpr const char* kApply = "\x93\x4b\x97\x70(&A)";                      // 適用(&A)
constexpr const char* kHelp = "\x83\x77\x83\x8b\x83\x76";                   // ヘルプ

constexpr DlgControl kButtonsWithApply[] = {
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, kCancel, 0, 0},
    {ID_APPLY_NOW, CtlKind::Button, kApply, 0, CTL_DISABLED},
    {IDHELP, CtlKind::Button, kHelp, 0, 0},
};
constexpr DlgControl kButtons[] = {
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, kCancel, 0, 0},
    {IDHELP, CtlKind::Button, kHelp, 0, 0},
};

}  // namespace

// ---- CPropertyPage -----------------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT templateId, const char* caption) : CDialog(templateId) {
    if (caption) m_caption = caption;
    else if (m_template && m_template->caption) m_caption = m_template->caption;
}

CPropertyPage::CPropertyPage(const DlgTemplate& tmpl, const char* caption) : CDialog(tmpl) {
    m_caption = caption ? caption : (tmpl.caption ? tmpl.caption : "");
}

BOOL CPropertyPage::OnSetActive() {
    // The first activation follows the page's creation, whose OnInitDialog filled the controls.
    if (m_firstSetActive) m_firstSetActive = false;
    else UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
    OnOK();
    m_modified = false;
    return TRUE;
}

void CPropertyPage::SetModified(BOOL changed) {
    m_modified = changed != FALSE;
    if (!m_sheet) return;
    bool any = false;
    for (int i = 0; i < m_sheet->GetPageCount(); ++i) any = any || m_sheet->GetPage(i)->m_modified;
    if (CDlgCtrl* apply = m_sheet->GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(any ? TRUE : FALSE);
}

// ---- CPropertySheet ----------------------------------------------------------------------------------

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT selectPage)
    : CDialog(m_sheetTemplate, parent), m_caption(caption ? caption : ""), m_active(static_cast<int>(selectPage)) {
    m_sheetTemplate.caption = m_caption.c_str();
}

CPropertySheet::~CPropertySheet() {
    if (m_hWnd) CPropertySheet::DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page) return;
    page->m_sheet = this;
    m_pages.push_back(page);
    m_layouts.emplace_back();
    if (m_tabs) m_tabs->addTab(MakeHolder(), ui_internal::QtText(page->GetCaption()));
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_active); }
int CPropertySheet::GetActiveIndex() const { return m_active; }

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)] == page) return i;
    return -1;
}

BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    if (!m_hWnd) {
        m_active = index;
        return TRUE;
    }
    return Activate(index) ? TRUE : FALSE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

BOOL CPropertySheet::BuildContent() {
    m_sheetTemplate.controls = (m_psh.dwFlags & PSH_NOAPPLYNOW) ? std::span<const DlgControl>(kButtons)
                                                                : std::span<const DlgControl>(kButtonsWithApply);
    auto* layout = new QVBoxLayout(GetWidget());
    m_tabs = new QTabWidget(GetWidget());
    layout->addWidget(m_tabs, 1);
    for (CPropertyPage* page : m_pages) m_tabs->addTab(MakeHolder(), ui_internal::QtText(page->GetCaption()));
    QObject::connect(m_tabs, &QTabWidget::currentChanged, GetWidget(), [this](int index) { OnTabChanged(index); });
    if (!BuildControls(layout)) return FALSE;
    MeasurePages();
    return TRUE;
}

QWidget* CPropertySheet::MakeHolder() {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    // Below the page: a page shorter than the tallest one keeps its rows where its own layout puts them.
    layout->addStretch(1);
    return holder;
}

QSize CPropertySheet::MeasurePage(int index, bool dense, int columnHeight, PageLayout* layout) {
    CPropertyPage* page = GetPage(index);
    if (!page || !page->GetTemplate()) return QSize();
    CDialog scratch(*page->GetTemplate());
    scratch.m_denseRows = dense;
    if (!scratch.CreateWindowOnly(this, true)) return QSize();
    if (columnHeight > 0) {
        std::vector<Columns> columns = scratch.FlowIntoColumns(columnHeight);
        if (layout) layout->columns = std::move(columns);
    }
    scratch.RefreshLayout();
    const QWidget* w = scratch.GetWidget();
    // A page of a template's size is that size, whatever its rows would like.
    const QSize size = w->minimumSize() == w->maximumSize() ? w->minimumSize() : w->sizeHint();
    scratch.DestroyWindow();
    return size;
}

void CPropertySheet::MeasurePages() {
    m_layouts.assign(m_pages.size(), PageLayout{});
    std::vector<QSize> sizes;
    for (int i = 0; i < GetPageCount(); ++i) sizes.push_back(MeasurePage(i));
    auto standIn = [&] {
        for (int i = 0; i < GetPageCount(); ++i) {
            if (GetPage(i)->GetSafeHwnd() || !sizes[static_cast<size_t>(i)].isValid()) continue;
            auto* layout = static_cast<QBoxLayout*>(m_tabs->widget(i)->layout());
            if (layout->count() > 1) delete layout->takeAt(0);
            const QSize size = sizes[static_cast<size_t>(i)];
            layout->insertSpacerItem(0, new QSpacerItem(size.width(), size.height(), QSizePolicy::Fixed, QSizePolicy::Fixed));
        }
        RefreshLayout();
    };
    // A page taller than the room the screen leaves beside the tabs and the buttons is set denser and,
    // where that is not enough, in columns: that room is the sheet's height with every page stood in
    // for as empty.
    std::vector<QSize> natural = sizes;
    for (QSize& size : sizes) size.setHeight(0);
    standIn();
    const QSize room = ScreenRoom();
    // A tenth to spare: a page's own initialisation may fill its controls with longer texts.
    const int fit = room.isValid() ? (room.height() - PreferredSize().height()) * 9 / 10 : 0;
    sizes = natural;
    standIn();
    bool denser = false;
    for (int i = 0; i < GetPageCount() && fit > 0; ++i) {
        if (sizes[static_cast<size_t>(i)].height() <= fit) continue;
        PageLayout& layout = m_layouts[static_cast<size_t>(i)];
        layout.dense = true;
        sizes[static_cast<size_t>(i)] = MeasurePage(i, true, fit, &layout);
        denser = true;
    }
    if (denser) standIn();
}

QSize CPropertySheet::PreferredSize() const {
    QSize want = CDialog::PreferredSize();
    if (!m_tabs) return want;
    // Every tab's label in view: Qt's hint counts a row of tabs that can scroll as 200 pixels at most.
    constexpr int kTabRowInset = 8;
    const int around = want.width() - m_tabs->sizeHint().width();
    want.setWidth(std::max(want.width(), m_tabs->tabBar()->sizeHint().width() + around + kTabRowInset));
    return want;
}

BOOL CPropertySheet::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pages.empty()) return TRUE;
    const int start = m_active >= 0 && m_active < GetPageCount() ? m_active : 0;
    m_active = -1;
    if (!Activate(start)) Activate(0);
    return TRUE;
}

bool CPropertySheet::CreatePage(int index) {
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    if (page->GetSafeHwnd()) return true;
    page->m_sheet = this;
    page->m_firstSetActive = true;
    // Set as it was measured.
    const PageLayout& set = m_layouts[static_cast<size_t>(index)];
    page->m_denseRows = set.dense;
    if (!page->CreateWindowOnly(this, true)) return false;
    page->SetInColumns(set.columns);
    // The page takes its stand-in's place, above the room below it.
    auto* layout = static_cast<QBoxLayout*>(m_tabs->widget(index)->layout());
    if (layout->count() > 1) delete layout->takeAt(0);
    layout->insertWidget(0, page->GetWidget());
    page->CWnd::ShowWindow(SW_SHOW);
    // A page that its own initialisation made larger than its template measured grows the sheet, so
    // that its controls are never squeezed together.
    if (QWidget* sheet = GetWidget()) {
        // The page's hints count now, not once the layout requests its adding posted are served.
        RefreshLayout();
        const QSize want = sheet->size().expandedTo(PreferredSize());
        // Still inside the screen: a page too tall for it scrolls, OK and Cancel in view.
        if (want != sheet->size()) FitToScreen();
    }
    // The page at its size in its tab as it shows: its rows are laid out from its own layout's hints
    // now, not a box's rows in columns squeezed into the room the box took before it was split.
    page->RefreshLayout();
    layout->activate();
    return true;
}

bool CPropertySheet::Activate(int index) {
    if (index < 0 || index >= GetPageCount() || !m_tabs) return false;
    if (index == m_active) return true;
    // The page being left checks its data first and may keep the focus.
    if (CPropertyPage* old = GetPage(m_active); old && old->GetSafeHwnd() && !old->OnKillActive()) {
        m_switching = true;
        m_tabs->setCurrentIndex(m_active);
        m_switching = false;
        return false;
    }
    if (!CreatePage(index) || !GetPage(index)->OnSetActive()) {
        m_switching = true;
        if (m_active >= 0) m_tabs->setCurrentIndex(m_active);
        m_switching = false;
        return false;
    }
    m_active = index;
    m_switching = true;
    m_tabs->setCurrentIndex(index);
    m_switching = false;
    return true;
}

void CPropertySheet::OnTabChanged(int index) {
    if (m_switching) return;
    ui_internal::EventScope scope;
    Activate(index);
}

bool CPropertySheet::ApplyPages() {
    if (CPropertyPage* active = GetActivePage(); active && active->GetSafeHwnd() && !active->OnKillActive())
        return false;
    // Every page that was shown takes its part; one that refuses becomes the active page.
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        if (!page->GetSafeHwnd()) continue;
        if (!page->OnApply()) {
            Activate(i);
            return false;
        }
    }
    if (CDlgCtrl* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(FALSE);
    return true;
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(static_cast<DWORD_PTR>(wParam));
    if (HIWORD(static_cast<DWORD_PTR>(wParam)) != BN_CLICKED) return FALSE;
    switch (id) {
    case IDOK:
        if (ApplyPages()) EndDialog(IDOK);
        return TRUE;
    case IDCANCEL:
        for (CPropertyPage* page : m_pages)
            if (page->GetSafeHwnd()) page->OnCancel();
        EndDialog(IDCANCEL);
        return TRUE;
    case ID_APPLY_NOW: ApplyPages(); return TRUE;
    case IDHELP: OnHelp(); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

BOOL CPropertySheet::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // The pages sit inside the tabs, not directly in the sheet's window: they go first, by hand.
    for (CPropertyPage* page : m_pages)
        if (page->GetSafeHwnd()) page->DestroyWindow();
    m_tabs = nullptr;
    return CDialog::DestroyWindow();
}
