// The application sheet's pages 6 to 8: 検索, ｶｰｿﾙ (with its blink preview) and その他.
#include <QSlider>

#include "platform/base/hooks.h"
#include "platform/ui/paint/dc.h"
#include "zuka/app/sheets/app_sheet.h"
#include "zuka/app/sheets/font_list.h"
#include "zuka/app/sheets/app_sheet_ddx.h"
#include "zuka/search/fuzzy_dialog.h"
#include "zuka/search/grep_dialog.h"

using namespace app_sheet;

// ---- 検索 ---------------------------------------------------------------------------------------------

CAppPropertyPageFind::CAppPropertyPageFind() : CAppPropertyPage(g_appPageFindTemplate) {}

// ApplyEnabling reads the check boxes, so it waits until the base call has filled them from the
// members.
BOOL CAppPropertyPageFind::OnInitDialog() {
    SelectCaseMode(dynamic_cast<CComboBox*>(GetDlgItem(kCaseCombo)), m_caseMode);
    CAppPropertyPage::OnInitDialog();
    ApplyEnabling();
    return TRUE;
}

// m_fazyOptions and m_grepExtList have no control on this page and are not exchanged; the dialogs
// behind buttons 1061 and 1259 change them directly.
void CAppPropertyPageFind::DoDataExchange(CDataExchange* dx) {
    DDX_CBIndex(dx, kCaseCombo, m_caseMode);
    DDX_Check(dx, 1022, m_foldWidth);
    DDX_Check(dx, 1021, m_fuzzy);
    DDX_Check(dx, 1020, m_regexp);
    DDX_Check(dx, 1025, m_wholeWord);
    DDX_Check(dx, 1006, m_updateOnReplace);
    DDX_Check(dx, 1009, m_escapeInReplace);
    DDX_Check(dx, 1011, m_clearOutput);
    DDX_Check(dx, 1014, m_grepCurrentDir);
    DDX_Check(dx, 1012, m_viRegexp);
    DDX_Check(dx, 1013, m_fixedPitchInput);
    DDX_Check(dx, 1015, m_sharedHistory);
    DDX_Check(dx, 1123, m_skipMismatch);
    DDX_Check(dx, 1124, m_syncCarets);
    DDX_Check(dx, 1125, m_compareNoCase);
    DDX_Check(dx, 1127, m_ignoreBlanks);
    DDX_Check(dx, 1126, m_blankRuns);
    Setting(dx, 1150, m_grepExt);
    Setting(dx, 1304, m_tagjumpErrFmt);
    DDX_Radio(dx, 1115, m_findLoop);
}

void CAppPropertyPageFind::ApplyEnabling() {
    // The details serve the fuzzy search, which a regular expression does not use.
    Enable(1061, IsDlgButtonChecked(1021) && !IsDlgButtonChecked(1020));
    // Box 1126 is open only while 1127 is unticked; greyed, it keeps its own state.
    Enable(1126, !IsDlgButtonChecked(1127));
}

BOOL CAppPropertyPageFind::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = ControlOf(wParam);
    if (Selected(wParam) && id == kCaseCombo) {
        // The member follows the selection at once because button 1061 hands m_caseMode to its
        // dialog without an exchange. With nothing selected GetCurSel is negative and the old mode
        // stays.
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kCaseCombo)); combo && combo->GetCurSel() >= 0)
            m_caseMode = combo->GetCurSel();
        return TRUE;
    }
    // Past this point only clicks remain, so the switch can go by control id alone.
    if (!Clicked(wParam)) return CAppPropertyPage::OnCommand(wParam, lParam);
    switch (id) {
    case 1020:
    case 1021:
    case 1127: ApplyEnabling(); return TRUE;
    case 1061: {
        BOOL foldWidth = m_foldWidth;
        if (RunFuzzyDetailDialog(this, m_caseMode, foldWidth, m_fazyOptions)) {
            m_foldWidth = foldWidth;
            UpdateData(FALSE);
        }
        return TRUE;
    }
    case 1259: {
        if (!UpdateData(TRUE)) return TRUE;
        CGrepExtListDlg list(this);
        // The list is edited as text and converted back only on OK. No control here shows it, so
        // nothing needs refreshing.
        list.m_text = GrepExtListToText(m_grepExtList);
        if (list.DoModal() == IDOK) m_grepExtList = GrepExtListFromText(list.m_text);
        return TRUE;
    }
    default: return CAppPropertyPage::OnCommand(wParam, lParam);
    }
}

// ---- ｶｰｿﾙ --------------------------------------------------------------------------------------------

namespace {

constexpr int kBlinkSlider = 1158, kBlinkBox = 1123, kPreviewPlace = 1166;
// Right and bottom are exclusive, so the caret is 2 pixels wide and 20 high. Painting and blinking
// must use this same rectangle, or an inversion would leave pixels behind.
constexpr RECT kPreviewCaret{0, 0, 2, 20};

}  // namespace

// The preview caret's window, inside the static control 1166.
class CCaretPreview : public CWnd {
public:
    // The page owns the preview through m_preview, so the reference stays valid as long as this
    // object lives.
    explicit CCaretPreview(CAppPropertyPageCursor& page) : m_page(page) {}

protected:
    // Draws the whole picture from the page's state, background first and caret inverted over it.
    // A repaint at any moment therefore agrees with m_caretShown, and the next InvertCaret flips
    // the right pixels.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        // The steady caret while blinking is off; the phase the timer left while it is on.
        if (!m_page.m_blink || m_page.m_caretShown) dc.InvertRect(&kPreviewCaret);
        return 0;
    }

private:
    CAppPropertyPageCursor& m_page;
};

CAppPropertyPageCursor::CAppPropertyPageCursor() : CAppPropertyPage(g_appPageCursorTemplate) {}

// Defined here, where CCaretPreview is a complete type; the header only declares it, and
// unique_ptr needs the full class to delete it.
CAppPropertyPageCursor::~CAppPropertyPageCursor() = default;

// Prepares the slider and spins, lets the base call load the members into them, then builds the
// preview and starts its timer if blinking is on.
BOOL CAppPropertyPageCursor::OnInitDialog() {
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kBlinkSlider))) {
        // Set before the signal is connected: a range change can move the slider's value, say from
        // 0 up to 20, and the handler would write that over the stored m_blinkTime. It also
        // precedes the exchange, so the stored position falls within the right range.
        slider->SetRange(20, 150);
        if (auto* widget = qobject_cast<QSlider*>(slider->GetInputWidget())) {
            // The slider widget is also the context object, so the connection ends with it. While
            // blinking is on, each move restarts the timer and the preview shows the new speed at
            // once.
            QObject::connect(widget, &QSlider::valueChanged, widget, [this](int position) {
                m_blinkTime = position;
                if (m_blink) RestartTimer();
            });
        }
    }
    SpinRange(*this, 1222, 1, 100);
    SpinRange(*this, 1177, 0, 100);
    SpinRange(*this, 1224, 1, 100);
    SpinRange(*this, 1226, 1, 16);
    CAppPropertyPage::OnInitDialog();
    if (CDlgCtrl* place = GetDlgItem(kPreviewPlace)) {
        // Keeps the placeholder from shrinking below the caret's height, which would cut the
        // preview off.
        if (QWidget* widget = place->GetWidget()) widget->setMinimumSize(8, kPreviewCaret.bottom);
        // The object is kept and reused if the page's window is created again; only its window is
        // made anew.
        if (!m_preview) m_preview = std::make_unique<CCaretPreview>(*this);
        if (m_preview->Create("", RECT{0, 0, 8, kPreviewCaret.bottom}, place)) {
            m_preview->ShowWindow(SW_SHOW);
            InvalidateRect(m_preview->GetSafeHwnd(), nullptr, FALSE);
        }
    }
    m_caretShown = true;
    if (m_blink) RestartTimer();
    return TRUE;
}

void CAppPropertyPageCursor::DoDataExchange(CDataExchange* dx) {
    DDX_Radio(dx, 1019, m_caretType);
    DDX_Radio(dx, 1156, m_viCaretType);
    DDX_Radio(dx, 1025, m_owCaretType);
    DDX_Radio(dx, 1023, m_lineCursor);
    // The slider is exchanged by hand, one branch for each direction. Its position is the blink
    // time in units of 10 ms.
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kBlinkSlider))) {
        if (dx->m_bSaveAndValidate) m_blinkTime = slider->GetPos();
        else slider->SetPos(m_blinkTime);
    }
    DDX_Check(dx, kBlinkBox, m_blink);
    DDX_Radio(dx, 1165, m_curPosAtScroll);
    DDX_Check(dx, 1230, m_ownRepeat);
    Number(dx, 1221, m_curTillRepeat, 1, 100);
    Number(dx, 1176, m_curRepeatInt, 0, 100);
    Number(dx, 1223, m_startAccelLine, 1, 100);
    Number(dx, 1225, m_accelCurLine, 1, 16);
}

// Replaces a running timer, so it can be called at any time. The slider's 20 to 150 become 200 to
// 1500 ms; a position of 53 gives 530.
void CAppPropertyPageCursor::RestartTimer() {
    KillTimer(kBlinkTimer);
    SetTimer(kBlinkTimer, static_cast<UINT>(m_blinkTime) * 10);
}

// Inverting the same rectangle twice restores it, so no background has to be redrawn. The phase
// flips even without a preview window, and a later paint picks it up.
void CAppPropertyPageCursor::InvertCaret() {
    m_caretShown = !m_caretShown;
    if (!m_preview || !m_preview->GetSafeHwnd()) return;
    CClientDC dc(m_preview.get());
    dc.InvertRect(&kPreviewCaret);
}

void CAppPropertyPageCursor::OnTimer(UINT_PTR id) {
    if (id == kBlinkTimer) InvertCaret();
    else CAppPropertyPage::OnTimer(id);
}

BOOL CAppPropertyPageCursor::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam) && ControlOf(wParam) == kBlinkBox) {
        // Toggled here because the painting and the slider handler read m_blink between exchanges.
        // This relies on the member and the box having started equal, which the first exchange
        // sees to.
        m_blink = m_blink ? 0 : 1;
        if (m_blink) {
            RestartTimer();
        } else {
            KillTimer(kBlinkTimer);
            // Left steady, the caret must be the visible one.
            if (!m_caretShown) InvertCaret();
        }
        return TRUE;
    }
    return CAppPropertyPage::OnCommand(wParam, lParam);
}

// Stops the timer and takes the slider's last position while the controls still exist. Without a
// window this part is skipped and m_blinkTime keeps its value.
BOOL CAppPropertyPageCursor::DestroyWindow() {
    if (GetSafeHwnd()) {
        KillTimer(kBlinkTimer);
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kBlinkSlider))) m_blinkTime = slider->GetPos();
    }
    // The preview's window goes before the page that contains it; the object itself stays for
    // another opening.
    if (m_preview && m_preview->GetSafeHwnd()) m_preview->DestroyWindow();
    return CAppPropertyPage::DestroyWindow();
}

// ---- その他 -------------------------------------------------------------------------------------------

CAppPropertyPageOther::CAppPropertyPageOther() : CAppPropertyPage(g_appPageOtherTemplate) {}

BOOL CAppPropertyPageOther::OnInitDialog() {
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1130))) {
        FillFontCombo(combo, SHIFTJIS_CHARSET, m_sbFontFace.c_str(), true);
        // The face stays as stored unless the user picks another: one the list lacks is not lost.
        const int found = m_sbFontFace.empty() ? CB_ERR : combo->FindStringExact(-1, m_sbFontFace.c_str());
        // A face that is not in the list leaves the combo without a selection. m_sbFontFace is
        // untouched, since DoDataExchange does not handle control 1130.
        if (found != CB_ERR) combo->SetCurSel(found);
    }
    // Both ranges equal the checks on edits 1014 and 1015. The first may go down to 0, the second
    // stops at 4.
    SpinRange(*this, 1013, 0, 64);
    SpinRange(*this, 1016, 4, 64);
    return CAppPropertyPage::OnInitDialog();
}

void CAppPropertyPageOther::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1125, m_nameFirst);
    DDX_Check(dx, 1123, m_fullPath);
    DDX_Check(dx, 1124, m_showCode);
    DDX_Check(dx, 1126, m_hiraganaWord);
    DDX_Check(dx, 1127, m_symbolWord);
    DDX_Check(dx, 1128, m_tekiBreaks);
    Number(dx, 1014, m_sbFontHeightPnt, 0u, 64u);
    DDX_Radio(dx, 1162, m_dumpCodeType);
    Setting(dx, 1017, m_smtpServer);
    Number(dx, 1015, m_tipsFontHeightPnt, 4u, 64u);
    Setting(dx, 1235, m_tagsFiles);
    Setting(dx, 1236, m_extHelpFile);
}

BOOL CAppPropertyPageOther::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = ControlOf(wParam);
    if (Selected(wParam) && id == 1130) {
        auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1130));
        // The only place where the combo's choice reaches the member, so it must happen on
        // selection. The index check avoids asking for the text of no item.
        if (combo && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), m_sbFontFace);
        return TRUE;
    }
    if (Clicked(wParam) && id == 1258) {
        // The typed path is taken over first by Browse, so cancelling the picker leaves it as
        // typed.
        Browse(m_tagsFiles, "tag");
        return TRUE;
    }
    if (Clicked(wParam) && id == 1257) {
        Browse(m_extHelpFile, "hlp");
        return TRUE;
    }
    return CAppPropertyPage::OnCommand(wParam, lParam);
}
