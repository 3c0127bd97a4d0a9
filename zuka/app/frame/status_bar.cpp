// The main frame's status bar (status_bar.h): the indicators' width texts, the message strings of
// command numbers, the command line drawn in the message pane with its caret and input-method text,
// and the bar's font.
#include "zuka/app/frame/status_bar.h"

#include <algorithm>
#include <cstring>

#include "platform/base/messages.h"
#include "platform/ui/window/uitypes.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/option_bits.h"
#include "zuka/text/sjis.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

struct IndicatorDef {
    UINT id;
    const char* widthText;
};

constexpr IndicatorDef kIndicatorWidths[] = {
    {kIndicatorCursorPos, "            "},  // twelve blanks: "%6d,%4d" and a margin
    {kIndicatorRun, "RUN"},
    {kIndicatorMode, "\x8f\xe3\x8f\x91" /* 上書 */},
    {kIndicatorAccess, "\x8f\x91\x8b\xd6" /* 書禁 */},
};

// The caret: a bar two pixels wide, three to the right of the text's column, inset from the pane.
constexpr int kCaretOffset = 3, kCaretWidth = 2, kCaretTop = 4, kCaretBottom = 3;
// The screen resolution the status font's point size is taken at.
constexpr int kFallbackPixelsPerInch = 96;

// The width of a column of the command line: the one measured for the last real status font, or else
// the bar's own font's average.
int CaretColumnWidth(const CCmdLineStatusBar& bar) {
    if (const CAppOptions* options = theApp.m_pOptions; options && options->sbCharWidth) return options->sbCharWidth;
    CClientDC dc(const_cast<CCmdLineStatusBar*>(&bar));
    dc.SelectObject(bar.GetFont());
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    return std::max<int>(1, tm.tmAveCharWidth);
}

bool IsDefaultFaceName(const std::string& face) { return face.empty() || face == "Default"; }

}  // namespace

const char* GetIndicatorWidthText(UINT id) {
    for (const IndicatorDef& row : kIndicatorWidths)
        if (row.id == id) return row.widthText;
    return nullptr;
}

bool LoadAppMessageString(UINT id, std::string& text) {
    if (const char* width = GetIndicatorWidthText(id)) {
        text = width;
        return true;
    }
    if (id == AFX_IDS_IDLEMESSAGE) {
        text = "\x83\x8c\x83\x66\x83\x42" /* レディ */;
        return true;
    }
    // A command's prompt and tooltip: its catalogue name, until the commands' own prompts are in.
    if (const char* name = GetCommandName(id); name && *name) {
        text = std::string(name) + "\n" + name;
        return true;
    }
    return false;
}

BOOL CCmdLineStatusBar::SetAppIndicators() { return SetIndicators(kStatusIndicators, kStatusIndicatorCount); }

std::string CCmdLineStatusBar::GetIndicatorText(UINT id) const {
    const int index = CommandToIndex(id);
    return index < 0 ? std::string() : GetPaneText(index);
}

BOOL CCmdLineStatusBar::SetIndicatorText(UINT id, const char* text) {
    const int index = CommandToIndex(id);
    if (index < 0) return FALSE;
    return SetPaneText(index, text ? text : "");
}

// ---- The command line's caret -----------------------------------------------------------------------

BOOL CCmdLineStatusBar::GetCaretRect(RECT* rect) const {
    const int index = CommandToIndex(ID_SEPARATOR);
    if (index < 0 || !rect) return FALSE;
    RECT pane;
    GetItemRect(index, &pane);
    const int x = pane.left + CaretColumnWidth(*this) * theApp.m_cmdLineColumn + kCaretOffset;
    if (x >= pane.right) return FALSE;
    *rect = RECT{x, pane.top + kCaretTop, x + kCaretWidth, pane.bottom - kCaretBottom};
    return TRUE;
}

void CCmdLineStatusBar::DrawCaret(CDC* dc) {
    const DWORD state = theApp.m_state;
    if (!(state & kAppStateCmdLine) || (state & kAppStateOtherMessage)) return;
    const CAppOptions* options = theApp.m_pOptions;
    if (options && (options->appOptions & kAppOptionCaretBlink) && !ZukaViewApp().caretBlinkVisible) return;
    RECT caret;
    if (dc && GetCaretRect(&caret)) dc->FillSolidRect(&caret, RGB(0, 0, 0));
}

void CCmdLineStatusBar::InvalidateCaret() {
    RECT caret;
    if (m_hWnd && GetCaretRect(&caret)) InvalidateRect(m_hWnd, &caret, FALSE);
}

void CCmdLineStatusBar::SetComposition(const std::string& text) {
    if (text == m_composition) return;
    m_composition = text;
    if (!m_hWnd) return;
    // The text under the last composition is painted again, then this one over it.
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
}

void CCmdLineStatusBar::DrawComposition(CDC* dc) {
    RECT caret;
    if (m_composition.empty() || !dc || !(theApp.m_state & kAppStateCmdLine) || !GetCaretRect(&caret)) return;
    const int column = CaretColumnWidth(*this);
    const int width = column * static_cast<int>(m_composition.size());
    const int top = caret.top - 1, bottom = caret.bottom + 1;
    dc->SelectObject(GetFont());
    dc->FillSolidRect(caret.left, top, width, bottom - top, RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    dc->TextOut(caret.left, top + std::max(0, (bottom - top - static_cast<int>(tm.tmHeight)) / 2), m_composition.data(),
                static_cast<int>(m_composition.size()));
    dc->FillSolidRect(caret.left, bottom - 1, width, 1, RGB(0, 0, 0));
}

LRESULT CCmdLineStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        if (const CZukaView* view = ZukaViewApp().activeView; view && view->m_bNoRedraw) {
            m_paintHeld = true;
            ValidateRect(m_hWnd, nullptr);
            return 0;
        }
        m_paintHeld = false;
        const LRESULT result = CStatusBar::WindowProc(message, wParam, lParam);
        CClientDC dc(this);
        DrawCaret(&dc);
        DrawComposition(&dc);
        return result;
    }
    case WM_SETTEXT: {
        // The class library's message strings and the idle prompt: control characters made visible,
        // and any text but the command line's hides the caret.
        const int index = CommandToIndex(ID_SEPARATOR);
        if (index < 0) return -1;
        const char* raw = reinterpret_cast<const char*>(lParam);
        std::string shown;
        MakeCaretNotation(shown, raw ? raw : "");
        if (shown != theApp.m_cmdLineShown) theApp.m_state |= kAppStateOtherMessage;
        return SetPaneText(index, shown.c_str()) ? 0 : -1;
    }
    case WM_LBUTTONDOWN: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        for (const UINT id : {kIndicatorMode, kIndicatorAccess}) {
            RECT pane;
            GetItemRect(CommandToIndex(id), &pane);
            if (at.x < pane.left || at.x >= pane.right || at.y < pane.top || at.y >= pane.bottom) continue;
            if (id == kIndicatorMode)
                theApp.OnModePaneClick();
            else
                theApp.OnAccessPaneClick();
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CStatusBar::WindowProc(message, wParam, lParam);
}

void CCmdLineStatusBar::ShowHeldPaint() {
    if (!m_paintHeld || !m_hWnd) return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
}

// ---- The frame's status-bar font and helpers ---------------------------------------------------------

void CMainFrame::BuildStatusBarFont() {
    CAppOptions* options = theApp.m_pOptions;
    if (!options || IsDefaultFaceName(options->sbFontFace)) {
        m_statusFont.DeleteObject();
        return;
    }
    m_statusFont.DeleteObject();
    int pixelsPerInch = kFallbackPixelsPerInch;
    {
        CClientDC dc(this);
        if (const int caps = dc.GetDeviceCaps(LOGPIXELSY); caps > 0) pixelsPerInch = caps;
    }
    LOGFONT lf{};
    lf.lfHeight = options->sbFontHeightPnt * pixelsPerInch / 72;
    lf.lfWeight = 400;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH;
    const std::size_t length = std::min(options->sbFontFace.size(), sizeof lf.lfFaceName - 1);
    std::memcpy(lf.lfFaceName, options->sbFontFace.data(), length);
    lf.lfFaceName[length] = '\0';
    if (!m_statusFont.CreateFontIndirect(&lf)) return;
    CClientDC dc(this);
    dc.SelectObject(&m_statusFont);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    options->sbCharWidth = static_cast<BYTE>(std::clamp<LONG>(tm.tmAveCharWidth, 1, 255));
}

void CMainFrame::ApplyStatusBarFont() {
    if (!m_wndStatusBar.GetSafeHwnd()) return;
    BuildStatusBarFont();
    CFont* font = m_statusFont.IsValid() ? &m_statusFont : nullptr;  // null: the stock font
    m_wndStatusBar.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The panes' widths follow the font.
    m_wndStatusBar.SetAppIndicators();
    RecalcLayout();
}

void DiscardPendingMessageString() {
    CMainFrame* main = theApp.GetMainFrame();
    if (!main || !main->GetSafeHwnd()) return;
    CFrameWnd* frame = main->GetActiveFrame();
    const HWND target = frame && frame->GetSafeHwnd() ? frame->GetSafeHwnd() : main->GetSafeHwnd();
    MSG msg;
    PeekMessage(&msg, target, WM_SETMESSAGESTRING, WM_SETMESSAGESTRING, PM_REMOVE);
}
