// The main frame's status bar: the message line in pane 0, then the cursor position, the run indicator
// of scripts, the input mode and the access state, each pane named by its indicator number and as wide
// as the indicator's width text. User-interface thread only.
#pragma once

#include <string>

#include "platform/ui/bars/statusbar.h"

// The indicators, in pane order.
inline constexpr UINT kIndicatorCursorPos = 61450;  // "%6d,%4d"
inline constexpr UINT kIndicatorRun = 61449;        // "RUN" while a script runs
inline constexpr UINT kIndicatorMode = 59140;       // " vi", "上書" or "挿入"
inline constexpr UINT kIndicatorAccess = 61448;     // "書禁", "閲覧" or empty
inline constexpr UINT kStatusIndicators[] = {ID_SEPARATOR, kIndicatorCursorPos, kIndicatorRun, kIndicatorMode,
                                             kIndicatorAccess};
inline constexpr int kStatusIndicatorCount = 5;

// The application state bit that another message shows over the command line in pane 0 (the caret
// hides until the command line is shown again).
inline constexpr DWORD kAppStateOtherMessage = 0x20000;

// The width text of an indicator's pane; null for a number that is no indicator of the bar.
const char* GetIndicatorWidthText(UINT id);
// The texts the class library keeps as string resources: the indicators' width texts, the idle prompt
// and each command's prompt (its catalogue name). Installed by the application.
bool LoadAppMessageString(UINT id, std::string& text);

class CCmdLineStatusBar : public CStatusBar {
public:
    CCmdLineStatusBar() = default;
    // The bar's five panes; FALSE when a pane's width text is missing.
    BOOL SetAppIndicators();
    // The base class's, with redraw.
    BOOL SetPaneText(int nIndex, const char* lpszNewText, BOOL bUpdate = TRUE) {
        return CStatusBar::SetPaneText(nIndex, lpszNewText, bUpdate);
    }
    // The text of the pane of an indicator; empty when the bar has no such pane.
    std::string GetIndicatorText(UINT id) const;
    BOOL SetIndicatorText(UINT id, const char* text);

    // The caret of the command line after the typed text in pane 0, in client coordinates; FALSE when
    // it lies beyond the pane.
    BOOL GetCaretRect(RECT* rect) const;
    // Draws the caret while the command line shows (and in the shown phase when it blinks).
    void DrawCaret(CDC* dc);
    void InvalidateCaret();
    // The input method's composition, drawn at the caret over the command line as the system's
    // composition window showed it there; empty for none. Redrawn with the bar.
    void SetComposition(const std::string& text);

    // While the active view's painting is stopped (UM_STOPDRAW) the bar keeps its texts but draws
    // nothing; ShowHeldPaint draws what was held back once painting starts again.
    void ShowHeldPaint();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void DrawComposition(CDC* dc);

    bool m_paintHeld = false;  // a paint was asked for while painting was stopped
    std::string m_composition;  // Shift-JIS
};
