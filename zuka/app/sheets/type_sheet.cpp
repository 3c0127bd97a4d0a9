// The per-type property sheet: its pages in order, the scope combo in the button row, the caption, the
// help topics, and the colours of the live preview put back when the window goes.
#include "zuka/app/sheets/type_sheet.h"

#include <QBoxLayout>
#include <QLayout>
#include <QWidget>

#include "platform/ui/dialogs/controls.h"
#include "platform/ui/paint/dc.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"

// Builds the sheet, keeps the preview's colours reversible and hands the user's choices back. The
// opener sets the type, view, document and page index first; the constructor then adds the pages,
// BuildContent adds the scope combo, and OnInitDialog saves the view record's colours and fills
// the combo. While the sheet is up, the colour page paints into the record from PreviewRecord and
// calls RedrawView. DestroyWindow restores the saved colours and leaves the scope and the page in
// members for the opener to read.
const char* const kTypeScopeTexts[kTypeScopeCount] = {
    "\x8c\xbb\x83\x5e\x83\x43\x83\x76\x82\xc9\x82\xcc\x82\xdd\x93\x4b\x97\x70" /* 現タイプにのみ適用 */,
    "\x8aJ\x83\x5e\x83\x43\x83\x76\x82\xc9\x93\x4b\x97\x70" /* 開タイプに適用 */,
    "\x91S\x82\xc4\x82\xc9\x93\x4b\x97\x70" /* 全てに適用 */,
    "\x8c\xbb\x83\x5e\x83\x75\x82\xf0\x8aJ\x83\x5e\x83\x43\x83\x76\x82\xc9\x93\x4b\x97\x70" /* 現タブを開タイプに適用 */,
    "\x8c\xbb\x83\x5e\x83\x75\x82\xf0\x91S\x82\xc4\x82\xc9\x93\x4b\x97\x70" /* 現タブを全てに適用 */,
    "\x8c\xbb\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xc9\x82\xcc\x82\xdd\x93\x4b\x97\x70" /* 現ドキュメントにのみ適用 */,
};

// The ｶﾗｰ2 page has no topic of its own; it shares the ｶﾗｰ page's.
const char* const CZukaPropertySheet::kHelpTopics[kPageCount] = {
    "ruravedu/view_tab.html",    "ruravedu/input_tab.html",   "ruravedu/sentence_tab.html",
    "ruravedu/layout_tab.html",  "ruravedu/color_tab.html",   "ruravedu/color_tab.html",
    "ruravedu/outline_tab.html", "ruravedu/print_tab.html",   "ruravedu/others_tab.html",
};

namespace {

constexpr DlgControl kScopeControls[] = {{kTypeSheetScopeCombo, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST}};
const DlgTemplate kScopeTemplate{0, nullptr, kScopeControls};

}  // namespace

// Null when the page's sheet is of another class, so callers test the result before use.
CZukaPropertySheet* CZukaPropertyPage::TypeSheet() const { return dynamic_cast<CZukaPropertySheet*>(GetSheet()); }

// The order here must match each page's kIndex and the rows of kHelpTopics, because OnHelp picks
// the topic by the active index.
CZukaPropertySheet::CZukaPropertySheet(CWnd* parent) : CPropertySheet(kTypeSheetCaption, parent) {
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{&m_view, &m_input, &m_sentence, &m_layout, &m_color,
                                                                    &m_color2, &m_outline, &m_print, &m_other})
        AddPage(page);
}

BOOL CZukaPropertySheet::BuildContent() {
    if (!CPropertySheet::BuildContent()) return FALSE;
    // The combo goes into the button row, left of OK: built from a template of its own, then moved.
    auto* layout = qobject_cast<QBoxLayout*>(GetWidget() ? GetWidget()->layout() : nullptr);
    if (!layout) return FALSE;
    // The button row is expected as the last item of the sheet's layout. If that item is not a box
    // layout, the combo stays where BuildControls put it.
    QLayoutItem* buttonsItem = layout->count() > 0 ? layout->itemAt(layout->count() - 1) : nullptr;
    auto* buttons = buttonsItem ? qobject_cast<QBoxLayout*>(buttonsItem->layout()) : nullptr;
    const DlgTemplate* own = m_template;
    // BuildControls works from m_template, so the one-combo template is swapped in and the sheet's
    // own put back before the result is tested; a failure leaves the own template in place too.
    m_template = &kScopeTemplate;
    const BOOL built = BuildControls(layout);
    m_template = own;
    if (!built) return FALSE;
    CDlgCtrl* combo = GetDlgItem(kTypeSheetScopeCombo);
    if (buttons && combo && combo->GetWidget()) buttons->insertWidget(0, combo->GetWidget(), 1);
    return TRUE;
}

BOOL CZukaPropertySheet::OnInitDialog() {
    if (m_pView && m_pTypeProp) {
        if (CTypeProp* viewed = m_pView->GetTypeRecord())
            for (int slot = 0; slot < kTypeColorSlots; ++slot) m_savedColors[static_cast<size_t>(slot)] = viewed->colors[static_cast<size_t>(slot)];
    }
    CPropertySheet::OnInitDialog();
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kTypeSheetScopeCombo))) {
        combo->AddString(kTypeScopeTexts[0]);
        // Entries stand in the order of the kScope constants, so the selected index is the scope
        // itself. Without a view only entry 0 is offered.
        if (m_pView)
            for (int i = 1; i < kTypeScopeCount; ++i) combo->AddString(kTypeScopeTexts[i]);
        // A document with its own record takes changes for itself alone, so entry 5 is chosen and
        // locked; m_forceDocument does the same for a document that has none.
        const bool privateRecord = m_pDoc && m_pDoc->m_bOwnsTypeProp;
        if (m_pView && (privateRecord || (m_pDoc && m_forceDocument))) {
            combo->SetCurSel(kScopeThisDocument);
            combo->EnableWindow(FALSE);
        } else {
            combo->SetCurSel(kScopeThisType);
        }
    }
    std::string caption = kTypeSheetCaption;
    std::string name = m_pTypeProp ? m_pTypeProp->GetName() : std::string();
    if (m_pDoc && m_pDoc->m_bOwnsTypeProp) name = m_pDoc->GetTitle();
    caption += " (" + name + ")";
    m_shownCaption = caption;
    if (QWidget* widget = GetWidget()) widget->setWindowTitle(ui_internal::QtText(caption));
    SetActivePage(m_activeIndex);
    return TRUE;
}

CTypeProp* CZukaPropertySheet::PreviewRecord() const { return m_pView ? m_pView->GetTypeRecord() : nullptr; }

void CZukaPropertySheet::RedrawView() const {
    if (m_pView && m_pView->GetSafeHwnd()) InvalidateRect(m_pView->GetSafeHwnd(), nullptr, FALSE);
}

// Must run while the controls still exist, since the scope is read from the combo.
void CZukaPropertySheet::OnDestroyWindow() {
    // The preview painted into the view's record; the opener applies what OK chose.
    if (CTypeProp* viewed = PreviewRecord()) {
        for (int slot = 0; slot < kTypeColorSlots; ++slot) viewed->colors[static_cast<size_t>(slot)] = m_savedColors[static_cast<size_t>(slot)];
        RedrawView();
    }
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kTypeSheetScopeCombo))) {
        const int chosen = combo->GetCurSel();
        // A missing selection falls back to this type only.
        m_scope = chosen >= 0 && chosen < kTypeScopeCount ? chosen : kScopeThisType;
    }
    m_activePage = GetActivePage();
    m_activeIndex = GetActiveIndex();
}

BOOL CZukaPropertySheet::DestroyWindow() {
    // A second call after the window has gone skips the hand-back, so the stored scope and page
    // are kept.
    if (GetSafeHwnd()) OnDestroyWindow();
    // The rule lines leave the list box before the pages' windows go.
    if (m_color2.GetSafeHwnd()) m_color2.DestroyWindow();
    return CPropertySheet::DestroyWindow();
}

void CZukaPropertySheet::OnHelp() {
    const int index = GetActiveIndex();
    if (index < 0 || index >= kPageCount) return;
    if (CMainFrame* frame = theApp.GetMainFrame()) frame->ShowHelp(kHelpTopics[index], FALSE);
}
