// vi marks on the view: the cursor stored in the document's line list in logical coordinates (so a
// mark keeps its character when the wrap width changes), and the view's mark commands with the dialog.
#include <cctype>
#include <cstdio>

#include "platform/base/hooks.h"
#include "zuka/shell/app_core.h"
#include "zuka/vi/mark_jump_dialog.h"
#include "zuka/view/view.h"

namespace {

constexpr const char* kMarkedFormat =
    "\x8c\xbb\x8d\xdd\x88\xca\x92\x75\x82\xf0 %c \x82\xc5\x83\x7d\x81\x5b\x83\x4e\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";  // 現在位置を %c でマークしました。
constexpr const char* kMarkNotSetFormat =
    "\x83\x7d\x81\x5b\x83\x4e '%c' \x82\xcd\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";  // マーク '%c' は設定されていません。

// The letter the mark commands offer next: the last one chosen, for the whole program.
BYTE& LastMarkLetter() {
    static BYTE letter = 'A';
    return letter;
}

// The dialog for the view's document; the chosen letter, or 0 after Cancel.
BYTE AskMarkLetter(CZukaView& view, bool jump) {
    CZukaDoc* doc = view.GetDocument();
    if (!doc) return 0;
    CMarkJumpDlg dlg(&view);
    dlg.m_mark = LastMarkLetter();
    dlg.m_jumpMode = jump ? 1 : 0;
    dlg.m_lineList = &doc->m_lines;
    if (dlg.DoModal() != IDOK) return 0;
    LastMarkLetter() = dlg.m_mark;
    return dlg.m_mark;
}

int MarkIndexOf(BYTE letter) { return std::tolower(letter) - 'a' + 1; }

}  // namespace

void CZukaView::OnMarkCursor() {
    const BYTE letter = AskMarkLetter(*this, false);
    if (!letter) return;
    SetMark(static_cast<UINT>(MarkIndexOf(letter)));
    char text[128];
    std::snprintf(text, sizeof text, kMarkedFormat, letter);
    ZukaAppCore().SetStatusText(text);
    InvalidateLeftMargin();
}

void CZukaView::OnJumpToMark() {
    const BYTE letter = AskMarkLetter(*this, true);
    CZukaDoc* doc = GetDocument();
    if (!letter || !doc) return;
    const TextPos mark = doc->m_lines.GetMark(MarkIndexOf(letter));
    if (mark.line < 0) {
        char text[128];
        std::snprintf(text, sizeof text, kMarkNotSetFormat, letter);
        AfxMessageBox(text, MB_OK);
        return;
    }
    // A mark beyond the last line (its text deleted since) goes nowhere.
    if (mark.line >= doc->m_lines.GetLineCount()) return;
    GotoLine(mark.line, 0, mark.offset, false);
}
