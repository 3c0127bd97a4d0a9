// The About dialog and the link control (see about_dialog.h).
#include "zuka/app/dialogs/about_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "platform/base/profile.h"
#include "platform/ui/bars/desktop.h"
#include "platform/ui/dialogs/ddx.h"
#include "zuka/app/app.h"

namespace {

// The links' targets are settings ("About" in the profile), with these when nothing is stored.
constexpr const char* kDefaultMailTarget = "mailto:zuka@example.org";
constexpr const char* kDefaultWebTarget = "https://example.org/zuka/";

// The control's mouse as the link needs it: moves over it, and its leaving once a notice was asked.
class HotWatcher : public QObject {
public:
    HotWatcher(CHotStatic* link, QObject* parent) : QObject(parent), m_link(link) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::HoverMove: m_link->OnMouseMove(); break;
        case QEvent::Leave:
            // A leave that no enter or move came before is dropped here, so the link gets its
            // notices in pairs.
            if (m_link->m_bTracking) m_link->OnMouseLeave();
            break;
        default: break;
        }
        // The base filter returns false, so the widget still handles every event itself; the
        // watcher only listens.
        return QObject::eventFilter(watched, e);
    }

private:
    CHotStatic* m_link;
};

}  // namespace

// ---- CHotStatic ------------------------------------------------------------------------------------------

CHotStatic::CHotStatic() = default;

CHotStatic::~CHotStatic() {
    // The font exists only once DrawItem has run, so a link that was never painted has nothing to
    // delete.
    if (m_underlineFont) m_underlineFont->DeleteObject();
}

// Returned by reference so that a caller can put another function in place; an empty one makes a
// failed open silent.
std::function<void()>& CHotStatic::Beeper() {
    static std::function<void()> beep = [] { QApplication::beep(); };
    return beep;
}

// Works on a CDialog only: any other window, or an id with no control, gives FALSE and leaves
// m_hostWnd null, which makes Repaint do nothing. Call it once the dialog's controls exist, as
// OnInitDialog does after its base call.
BOOL CHotStatic::SubclassDlgItem(UINT id, CWnd* dialog) {
    auto* dlg = dynamic_cast<CDialog*>(dialog);
    CDlgCtrl* host = dlg ? dlg->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!host || !CDlgCtrl::SubclassDlgItem(id, dialog)) return FALSE;
    m_hostWnd = host->GetSafeHwnd();
    if (QWidget* w = GetInputWidget()) {
        // Without the hover attribute or mouse tracking, Qt sends moves only while a button is
        // held; with it, HoverMove events reach the watcher.
        w->setAttribute(Qt::WA_Hover, true);
        w->setCursor(Qt::PointingHandCursor);
        // The widget is the watcher's parent and deletes it, so the destructor here must not. The
        // watcher keeps a plain pointer back to this link.
        m_watcher = new HotWatcher(this, w);
        w->installEventFilter(m_watcher);
    }
    // Painted by this object from now on.
    Repaint();
    return TRUE;
}

// Hover wins over visited: a followed link turns red under the mouse and goes back to purple, not
// blue, when the mouse leaves.
COLORREF CHotStatic::TextColor() const {
    if (m_bHover) return m_hoverColor;
    return m_bVisited ? m_visitedColor : m_linkColor;
}

void CHotStatic::Repaint() {
    // At once, as the control's hover and leave want it.
    if (!m_hostWnd) return;
    ::InvalidateRect(m_hostWnd, nullptr, FALSE);
    ::UpdateWindow(m_hostWnd);
}

void CHotStatic::OnClicked() {
    // The fallback is stored, not just used: after the first click on a link without a target, a
    // later SetText changes what is shown but not what is opened.
    if (m_target.empty()) m_target = m_text;
    CWnd* main = theApp.m_pMainWnd;
    const INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecute(main ? main->GetSafeHwnd() : nullptr, "open", m_target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success with a value above 32; smaller ones are error codes. A result
    // of 2, file not found, leaves the link unvisited and beeps.
    if (result > 32) {
        m_bVisited = TRUE;
        Repaint();
    } else if (Beeper()) {
        Beeper()();
    }
}

void CHotStatic::OnMouseMove() {
    // Enter and every move end up here, so this test keeps a moving mouse from repainting the
    // control each time.
    if (m_bTracking) return;
    // The leave notice is asked for once per stay over the control.
    m_bTracking = TRUE;
    m_bHover = TRUE;
    Repaint();
}

void CHotStatic::OnMouseLeave() {
    m_bTracking = FALSE;
    if (!m_bHover) return;
    m_bHover = FALSE;
    Repaint();
}

void CHotStatic::DrawItem(DRAWITEMSTRUCT* dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc) return;
    // Made at the first paint, when a device context is at hand to measure, and kept for later
    // ones.
    if (!m_underlineFont) {
        // The dialog's face and size, underlined.
        TEXTMETRIC tm{};
        dc->GetTextMetrics(&tm);
        LOGFONT lf{};
        // A positive lfHeight asks for a cell height, which is what tmHeight measures; 16 stands
        // in when the metrics give nothing.
        lf.lfHeight = tm.tmHeight > 0 ? tm.tmHeight : 16;
        lf.lfWeight = 400;
        lf.lfUnderline = 1;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Gothic");
        m_underlineFont = std::make_unique<CFont>();
        m_underlineFont->CreateFontIndirect(&lf);
    }
    const RECT& r = dis->rcItem;
    // The background is filled first because the text is drawn transparently and would otherwise
    // lie over its earlier colour.
    dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    CFont* old = dc->SelectObject(m_underlineFont.get());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(TextColor());
    const int length = static_cast<int>(m_text.size());
    const SIZE size = dc->GetTextExtent(m_text.c_str(), length);
    // Centres the text by width: 120 pixels of text in a 200 pixel control start at 40. Text wider
    // than the control gives a negative start and loses both ends evenly.
    const int x = (r.right - r.left - size.cx) / 2;
    dc->TextOut(x, 0, m_text.c_str(), length);
    // The underline in the text's colour, whether or not the face draws one.
    CPen pen(PS_SOLID, 1, TextColor());
    CPen* oldPen = dc->SelectObject(&pen);
    // The line runs along the last row of the text's height, row 11 for a height of 12.
    dc->MoveTo(x, size.cy - 1);
    dc->LineTo(x + size.cx, size.cy - 1);
    // The pen is local and must be out of the device context before it is destroyed; the old font
    // goes back so that the context doesn't hold on to this object's font.
    dc->SelectObject(oldPen);
    if (old) dc->SelectObject(old);
}

// ---- CAboutDlg --------------------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(g_aboutDialogTemplate, parent) {}

void CAboutDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    char version[64];
    // With the present constants this reads "Zuka 1.1.21 (build #1121)": the build number is
    // printed in hexadecimal.
    std::snprintf(version, sizeof version, "Zuka %s (build #%04x)", kZukaVersion, kZukaBuild);
    SetDlgItemText(kAboutVersionEdit, version);
    SetDlgItemText(kAboutDateEdit, kZukaBuildDate);
    m_mailLink.SubclassDlgItem(kAboutMailLink, this);
    m_webLink.SubclassDlgItem(kAboutWebLink, this);
    const std::string mail = GetProfileString("About", "MailTarget", kDefaultMailTarget);
    const std::string web = GetProfileString("About", "WebTarget", kDefaultWebTarget);
    m_mailLink.SetURL(mail.c_str());
    m_webLink.SetURL(web.c_str());
    // The mail link shows its target without the seven characters of "mailto:", while SetURL above
    // keeps them, since the scheme is what selects the mail handler. A stored target without that
    // prefix is shown whole.
    m_mailLink.SetText(mail.compare(0, 7, "mailto:") == 0 ? mail.c_str() + 7 : mail.c_str());
    m_webLink.SetText(web.c_str());
    return TRUE;
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The links' clicks come back to them, as the class library reflects them.
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kAboutMailLink) {
            m_mailLink.OnClicked();
            return TRUE;
        }
        if (LOWORD(wParam) == kAboutWebLink) {
            m_webLink.OnClicked();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---- The command ------------------------------------------------------------------------------------------

void CZukaApp::OnAppAbout() {
    // The dialog and its two links live on the stack until DoModal returns.
    CAboutDlg dlg(m_pMainWnd);
    dlg.DoModal();
}
