// The demonstration window: a Shift-JIS text drawn on the cell grid, with a caret at its end. Typed
// characters and input-method text are added there; the vertical scroll bar and ScrollWindowEx move
// the text.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"

class CDemoWnd : public CWnd {
public:
    CDemoWnd();
    // The window shows its own title and text; `ownsItself` deletes the object when the window is gone.
    BOOL CreateDemo(const RECT& rect, bool ownsItself);

    const std::vector<std::string>& lines() const { return m_lines; }
    int topLine() const { return m_topLine; }
    int linePitch() const { return m_pitch; }
    int charWidth() const { return m_charWidth; }
    // Where the caret stands: after the last character of the text.
    POINT caretPoint() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void PostNcDestroy() override;

private:
    void Paint();
    void Append(const std::string& sjis);
    void DeleteLast();
    void ScrollTo(int top);
    void ShowEnd();
    void UpdateScrollBar();
    void PlaceCaret();
    void InvalidateLine(int line);
    int LinesPerPage() const;

    std::vector<std::string> m_lines;
    CFont m_font;
    int m_pitch = 16;
    int m_charWidth = 8;
    int m_topLine = 0;
    bool m_ownsItself = false;
};
