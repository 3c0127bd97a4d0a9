// The editor view: one pane of a document window. It owns no text; it reads its document's line
// list, through the layout table of its splitter when the file type wraps lines, and keeps what is
// particular to one pane: the cursor, the selection, the scroll position, the window metrics and the
// input-method context.
//
// Two coordinate systems meet here. Every cursor, selection, scroll and invalidation field is in
// display coordinates (layout rows in layout mode, else logical lines); every text operation is in
// logical ones, and the layout table converts. The members live in several files by area (geometry,
// painting, scrolling, layout, frame); this header groups them the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/clipboard/dragdrop.h"
#include "platform/ui/frames/view.h"
#include "platform/ui/input/ime.h"
#include "zuka/document/doc.h"
#include "zuka/document/shared_text.h"
#include "zuka/document/typed_input.h"
#include "zuka/text/text_pos.h"
#include "zuka/view/layout/columns.h"
#include "zuka/view/layout/display_pos.h"
#include "zuka/view/paint/colour_scan.h"

class CChildFrame;
class CChildSplitterWnd;
class CDC;
class CFont;
class CLayoutList;
class CTypeProp;
class CZkFind;
class CZukaDoc;
enum class ExExit;
struct LayoutLine;
struct LayoutEdit;
struct RuleSegment;
struct CPrintInfo;
struct OutputTextQueue;

// m_state bits shared between areas.
inline constexpr std::uint32_t kViewSelection = 0x1;
inline constexpr std::uint32_t kViewCursorAtStart = 0x2;     // the cursor is at the selection's start
inline constexpr std::uint32_t kViewLineSelection = 0x4;     // started in the line-number margin
inline constexpr std::uint32_t kViewLayoutBuilt = 0x40;
inline constexpr std::uint32_t kViewComposing = 0x100;       // an input-method composition runs
inline constexpr std::uint32_t kViewFocus = 0x400;
inline constexpr std::uint32_t kViewDelayedRead = 0x800;     // the rest of the file is being read
inline constexpr std::uint32_t kViewPrintingPage = 0x4000;
inline constexpr std::uint32_t kViewReplaceDialog = 0x08000000;

// m_viewFlags.
inline constexpr std::uint16_t kViewFlagOutput = 0x2;

inline constexpr std::uint32_t kWantedColumnEnd = 0x7fffffff;  // vertical moves go to each line's end

// The view's status-bar pane for the cursor position.
inline constexpr UINT kIndicatorPosition = 61450;

class CZukaView : public CView, public CEditorView, public CDropTargetHandler {
public:
    CZukaView();
    ~CZukaView() override;

    CZukaDoc* GetDocument() const;
    CChildSplitterWnd* GetSplitter() const;
    CChildFrame* GetChildFrame() const;
    // The splitter's layout table; null for a view outside a document window.
    CLayoutList* GetLayout() const;

    // ---- Editing permission ----
    bool CanEdit() const;
    // 2 in browse mode, 1 when the document is write-protected, else 0.
    int GetReadOnlyState() const;
    bool IsOutputView() const { return (m_viewFlags & kViewFlagOutput) != 0; }
    bool HasSelection() const { return (m_state & kViewSelection) != 0; }

    // ---- Mode tests and text helpers (zuka/view/cursor) ----
    bool IsLayoutMode() const;
    bool IsLogicalNumbering() const;
    void UpdateDesiredColumn();

    // ---- Cursor motion (cursor.cpp, cursor_word.cpp) ----
    // A count of 0 takes the pending repeat count (1 when none was typed). Every position is a display
    // position; a motion never leaves the cursor inside a double-byte character.
    static constexpr UINT kIdCursorLeft = 32910;       // カーソル左移動
    static constexpr UINT kIdCursorRight = 32911;      // カーソル右移動
    static constexpr UINT kIdCursorUp = 32912;         // カーソル上移動
    static constexpr UINT kIdCursorDown = 32913;       // カーソル下移動
    static constexpr UINT kIdWordRight = 32914;        // 次の単語
    static constexpr UINT kIdWordLeft = 32915;         // 前の単語
    static constexpr UINT kIdCursorLineStart = 32916;  // 行の先頭に移動
    static constexpr UINT kIdSelectToLineStart = 32917;
    static constexpr UINT kIdTextStart = 32918;        // ドキュメントの先頭に移動
    static constexpr UINT kIdSelectToTextStart = 32919;
    static constexpr UINT kIdCursorLineEnd = 32920;    // 行の最後に移動
    static constexpr UINT kIdSelectToLineEnd = 32921;
    static constexpr UINT kIdTextEnd = 32922;          // ドキュメントの最後に移動
    static constexpr UINT kIdSelectToTextEnd = 32923;
    static constexpr UINT kIdSelectNextPage = 33058;   // 次ページ選択
    static constexpr UINT kIdSelectPrevPage = 33059;   // 前ページ選択
    static constexpr UINT kIdJumpToMatch = 33096;      // 対応するカッコに移動

    // mode: 0 crosses line ends, 1 stops at the end of the line, 2 stops on its last character.
    void MoveLeft(unsigned n, bool stopAtLineStart = false, bool keepWantedColumn = false);
    void MoveRight(unsigned n, int mode = 0);
    void MoveUp(unsigned n, bool byLogicalLines = false);
    void MoveDown(unsigned n, bool byLogicalLines = false);

    void OnCursorLineStart();
    void MoveToFirstNonBlank(bool noScroll);
    void MoveToLogicalLineStart();
    void MoveToLogicalLineEnd(bool afterLast, bool scroll);
    void MoveToLineEnd(bool scroll, bool onLastChar);
    void MoveToRowEnd(bool onLastChar);
    void MoveToTextEnd();

    void MoveWordRight(unsigned n, bool crossLines);
    void MoveWordEnd(unsigned n, bool crossLines);
    void MoveWordLeft(unsigned n, bool skipBlanks);
    // Blank-delimited words: only spaces and tabs separate them.
    void MoveBigWordRight(unsigned n, bool continueAtLineEnd);
    void MoveBigWordLeft(unsigned n);
    void MoveBigWordEnd(unsigned n);
    // The word engine on a (display line, offset, column) position: 0 moved, -1 could not move.
    int FindNextWord(int& line, int& offset, int& column, bool crossLines, bool skipBlanks, bool failAtLineEnd);
    int FindPrevWord(int& line, int& offset, int& column, bool skipBlanks);
    int FindWordStart(int& line, int& offset, int& column);
    int FindWordEnd(int& line, int& offset, int& column);

    bool JumpToMatch();
    // From the bracket at pos (display line and offset); pos becomes its partner's position.
    bool FindMatchingBracket(char found, char partner, bool backward, DisplayPos& pos);
    // From the #if, #else or #endif line pos.line; pos becomes offset 0 of the matching line.
    bool FindMatchingConditional(bool backward, DisplayPos& pos);
    // The direction of the last conditional jump (0 forward, 1 backward), which a #else line takes;
    // one for the whole program, 0 at its start.
    static int& LastConditionalDirection();

    // Extend the stream or box selection by one step.
    void SelectLeft(bool byWord);
    void SelectRight(bool byWord);
    void SelectUp();
    void SelectDown();

    void OnCursorLeft();
    void OnCursorRight();
    void OnCursorUp();
    void OnCursorDown();
    void OnWordRight();
    void OnWordLeft();
    void OnSelectToLineStart();
    void OnTextStart();
    void OnSelectToTextStart();
    void OnCursorLineEnd();
    void OnSelectToLineEnd();
    void OnTextEnd();
    void OnSelectToTextEnd();
    void OnSelectNextPage();
    void OnSelectPrevPage();
    void OnJumpToMatch();

    // The program's own repeat of a held cursor key (appOptions 0x2000): timers 1-4 move, 5-8 select.
    // The callback works on the application's active view.
    static void CursorRepeatTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD tick);
    // After the first, long delay the timer runs on at the repeat interval.
    void StartRepeatInterval();
    // What the release of a key does to the repeat (the key-up handler passes every released key): the
    // held direction's key stops it at once, any other key but Ctrl at the next tick.
    void CursorRepeatKeyUp(UINT key);
    // The step of a held key: 1 for the first startAccelLine repetitions, then accelCurLine.
    static unsigned AcceleratedStep();
    // Repetitions counted since the cursor key went down; one for the whole program.
    static int& AccelerationCounter();

    // ---- Insertion and replacement (insert.cpp) ----
    // Every change the view makes to its document's text goes through these and the deletions below;
    // callers check CanEdit first. Positions are display positions unless the name says Logical.
    // redraw: caret and repaint of the changed lines. cursorMode: 0 after the new text, 1 where it was
    // (the start of a replacement), 2 at the end of the display line before the one that holds the
    // new text's end.
    void InsertAtCursor(const char* text, int length, int redraw, int cursorMode);
    void InsertKeepingRules(const char* text, int length, int redraw, int cursorMode);
    void ReplaceText(const char* text, int length, const DisplayPos& start, const DisplayPos& end, int redraw,
                     int cursorMode, int noModify);
    void ReplaceKeepingRules(const char* text, int length, const DisplayPos& start, const DisplayPos& end, int redraw,
                             int cursorMode, int noModify);
    void ReplaceLogicalText(const char* text, int length, const TextPos& start, const TextPos& end, int redraw,
                            int cursorMode, int noModify);
    // ReplaceText by the lines of `source`, which the document takes over rather than copies (the
    // source is emptied): for a whole text of many megabytes, which is then never one string. Each line
    // ends as the line list's insertion would end it (the document's line end) but the last, which has
    // none. False, and nothing changed, when the line list's limit refuses it; memory refused throws
    // std::bad_alloc before anything changed. The whole text replaced so is exchanged for the lines,
    // which copies neither, and its undo step keeps the old lines as they were, line ends included.
    bool ReplaceTextWithLines(CLineList& source, const DisplayPos& start, const DisplayPos& end, int redraw,
                              int cursorMode, int noModify);
    // The text edits with their undo records; false, and nothing changed, when a line would grow past
    // the line list's limit.
    bool ReplaceRangeWithUndo(CLineList* lines, CUndoManager* undo, const char* text, int length,
                              const TextPos& start, const TextPos& end, TextPos* newEnd);
    bool InsertLogicalAt(CLineList* lines, CUndoManager* undo, const TextPos& pos, const char* text, int length,
                         TextPos* end);
    // The replacement's edit of the lines (false: nothing changed), its undo record, and the view's
    // counts, layout, cursor and repaint after it; `start` and `end` are logical. An edit that took the
    // whole text out as lines hands them back in `removedLines` instead of `removed`: the undo record
    // then holds them as they are.
    using LinesEdit = std::function<bool(CLineList* lines, TextPos* newEnd, std::string* removed,
                                         std::unique_ptr<CLineList>* removedLines)>;
    bool ReplaceRangeWith(CLineList* lines, CUndoManager* undo, const TextPos& start, const TextPos& end,
                          TextPos* newEnd, const LinesEdit& edit);
    bool ReplaceLogicalWith(const TextPos& start, const TextPos& end, int redraw, int cursorMode, int noModify,
                            const LinesEdit& edit);
    bool InsertLogicalAtCursor(CLineList* lines, CUndoManager* undo, const char* text, int length);
    void TypeText(const char* text, int length);
    void OverwriteText(const char* text, int length);
    // Box paste: the lines of the text one below the other from the cursor's column (or the box
    // selection's top left corner, the box deleted first), one undo step.
    void InsertBoxText(const char* text, int length);
    // A box-drawing character to the right of pos on its display line (not at pos itself); *other
    // tells whether something other than blanks stands between (start, when given, or pos) and it,
    // and is always true unless editOptions 0x800 limits the protection.
    bool FindNextRuleChar(const DisplayPos& pos, DisplayPos& found, bool& other,
                          const DisplayPos* start = nullptr) const;
    bool FindPrevRuleChar(const DisplayPos& pos, DisplayPos& found) const;

    // The display line count grows by delta rows (at least one stays) and the scroll bars follow.
    void AddDisplayRows(int delta);
    // Cursor mode 2: the cursor to the end of the row before its own (line end excluded).
    void PutCursorAtEndOfRowBefore();

    // ---- Deletion and range text (delete.cpp) ----
    // backward != 0: after an undo the cursor stands after the restored text, else at its start.
    void DeleteRange(const DisplayPos& start, const DisplayPos& end, std::uint32_t backward, int toRegister);
    void DeleteRangeNoRules(const DisplayPos& start, const DisplayPos& end, std::uint32_t backward, int toRegister);
    void DeleteBackward(int count, int toRegister, int evenWhenReadOnly);
    void DeleteChars(std::uint32_t backward, int toRegister);
    void DeleteForward(std::uint32_t backward, int toRegister);
    // Returns the length of the text deleted.
    int DeleteToLineEnd(int toRegister);
    void DeleteToNextWord();
    void DeleteSelection(std::uint32_t backward, int callerHoldsGroup, int unused = 0);
    // Readers: the line list and layout are parameters so that another pane's selection can be read.
    int GetRangeText(const DisplayPos& start, const DisplayPos& end, std::string& out, int keepLineEnds) const;
    int GetLogicalRangeText(const TextPos& start, const TextPos& end, std::string& out) const;
    int GetSelectedText(std::string& out) const;
    int GetSelectionText(const CLineList* lines, const CLayoutList* layout, std::string& out, int keepLineEnds) const;
    int GetStreamText(const CLineList* lines, const CLayoutList* layout, const DisplayPos& start, const DisplayPos& end,
                      std::string& out, int keepLineEnds) const;
    int GetBoxText(const CLineList* lines, const CLayoutList* layout, std::string& out) const;
    int GetLayoutSelectionText(const CLineList* lines, const CLayoutList* layout, std::string& out) const;
    // Both columns inclusive.
    void GetBoxBounds(int& top, int& bottom, int& left, int& right) const;

    // ---- Pages, jumps and the keep-cursor scrolls (jump.cpp) ----
    static constexpr UINT kIdJump = 32811;          // 行番号ジャンプ
    static constexpr UINT kIdNextPage = 32924;      // 次のページを表示
    static constexpr UINT kIdPrevPage = 32925;      // 前のページを表示
    static constexpr UINT kIdExposeTop = 33024;     // expose lines at top
    static constexpr UINT kIdExposeBottom = 33025;  // expose lines at bottom
    static constexpr UINT kIdViewNextPage = 33183;  // 次ページ (view menu)
    static constexpr UINT kIdViewPrevPage = 33184;  // 前ページ (view menu)
    static constexpr UINT kIdExposeLeft = 33188;    // expose chars at left
    static constexpr UINT kIdExposeRight = 33189;   // expose chars at right

    // Horizontal scrolls toward (away from) column 0, redrawn at once.
    void ScrollLeft(int n);
    void ScrollRight(int n);
    // Scroll-bar codes: the low byte for the horizontal bar, the high byte for the vertical one (255: no
    // request for that bar). With doScroll false only tells whether the request would scroll.
    bool OnScroll(unsigned codes, unsigned position, bool doScroll);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    // 0 with the new top line, -1 when the window cannot move that way; pages overlap by two lines.
    int GetPrevPageTop(int& top) const;
    int GetNextPageTop(int& top) const;
    void PageMove(bool down);
    // The cursor to a display position, shown; the requested offset stands wherever the window goes.
    void JumpTo(const DisplayPos& at, bool noScroll);
    // kind 0 a logical line, 1 a display line, 2 a display line clamped to the last one; -1 is line 0.
    // False (with a message) for a line out of range.
    bool GotoLine(int line, int kind, int offset, bool noScroll);
    void GotoNextLine();
    // Scroll by lines (0: the pending count) with the cursor kept on its character while it stays in
    // the window, else on the nearest row of the window.
    void ScrollDownKeepCursor(int n);
    void ScrollUpKeepCursor(int n);
    // Compared documents scroll together: the partner's first view follows this view's cursor line at
    // the same height of its window (a paint of the active view calls it).
    void ScrollComparePartner();

    void OnNextPage();
    void OnPrevPage();
    void OnViewNextPage();
    void OnViewPrevPage();
    void OnExposeTop();
    void OnExposeBottom();
    void OnExposeLeft();
    void OnUpdateExposeLeft(CCmdUI* cmdUI);
    void OnExposeRight();
    void OnJump();

    // ---- Keys, pointer shape and view services (keys.cpp) ----
    // The program's pointer resources: over a link, and dragging a selection to move or (with Ctrl) copy it.
    static constexpr UINT kCursorLink = 209;
    static constexpr UINT kCursorDragMove = 130;
    static constexpr UINT kCursorDragCopy = 131;
    // Whether the client point lies on a URL (a run of URL characters that starts with one of the
    // known schemes, followed back over the wrap points of its logical line); start points at the run
    // in the line's text.
    bool GetUrlAt(int x, int y, const char*& start) const;
    // The client point lies inside the client area, below the ruler's strip.
    bool IsInTextArea(int x, int y) const;
    // Inside the stream selection: clampToLine cuts the column to the line's width (and counts the end
    // column itself unless strictEnd); inside the box.
    bool IsInSelection(int x, int y, bool clampToLine, bool strictEnd) const;
    bool IsInBoxSelection(int x, int y) const;
    // The shared update rule of the editing commands that have no rule of their own: enabled exactly
    // when the view may be edited.
    void OnUpdateEditCommand(CCmdUI* cmdUI);

protected:
    // Ctrl going down shows the text pointer (a link is not followed while it is held).
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

public:

    // ---- Input assists: auto indent and heading numbers (assist.cpp) ----
    // The text a new line opened at (display line, offset) starts with: a line feed and the indentation,
    // or with newlineAfter the indentation and then a line feed. plain: the copied blanks only; hanging:
    // the indentation of a continuation line (a bullet or heading becomes blanks); above: the line goes
    // above the given one (heading numbers count down); mode 1 stops after the copied blanks, mode 2
    // applies only the closing-brace and label rules. It edits nothing.
    void GetAutoIndent(int line, int offset, std::string& out, bool plain, bool hanging, bool above, int mode,
                       bool newlineAfter) const;
    void GetCursorAutoIndent(std::string& out, bool plain, bool hanging, bool above, int mode,
                             bool newlineAfter) const;
    // Appends one indentation level (a tab, or tabStop spaces with soft tabs) after a line that opens a
    // block or a brace-less control statement; text is the line after its indentation up to the cursor.
    bool IndentAfterBraceOrControl(const char* text, int length, std::string& out) const;
    // The heading at text with its last number changed by delta (see NextHeadingText), with the view's
    // type; the text is read no further than limit (end when null).
    bool GetNextHeadingText(std::string& out, const char* text, const char* end, int& length, int delta,
                            const char* limit = nullptr) const;
    // The leading blanks of the line that holds the '{' enclosing the cursor; false when there is none.
    // A '}' right before the cursor is the one being closed, a '{' right before it encloses it.
    bool GetBraceIndent(std::string& indent);

    // The character tests of the C indentation rules. Texts are bounded; none reads past its end.
    // At an optional '}' and blanks, one of if, else, for, while, do as a word, or '{'; p moves past it.
    static bool SkipControlKeyword(const char*& p, const char* end);
    // After its indentation (its end goes to indentEnd) the line starts as SkipControlKeyword reads it,
    // and its last non-blank byte before a comment is neither '{' nor '}'.
    static bool IsBracelessControlLine(const char* text, int length, int& indentEnd);
    // A text after its indentation that ends, before a comment, with the ':' of a case, default or
    // identifier label.
    static bool IsLabelLine(const char* text, int length);
    static bool IsCaseOrDefault(const char* text, const char* end);
    static bool IsIdentifier(const char* begin, const char* end);
    static bool IsAlphaOrUnderscore(unsigned char c);
    static bool IsAlnumOrUnderscore(unsigned char c);
    // How many times unit stands back to back at the start of the text (the quote depth of a line in
    // the paragraph fill); 0 for an empty unit.
    static int CountRepeats(const char* text, int length, const std::string& unit);

    // ---- New line, auto-indent bookkeeping and the editing keys (newline.cpp, fill.cpp, edit_keys.cpp) ----
    static constexpr UINT kIdBackspace = 32904;          // BackSpace
    static constexpr UINT kIdDeleteKey = 32905;          // Delete
    static constexpr UINT kIdDeleteWordBack = 32906;     // 単語前削除
    static constexpr UINT kIdDeleteToRowStart = 32907;   // 行頭まで削除
    static constexpr UINT kIdDeleteWord = 32908;         // 単語削除
    static constexpr UINT kIdDeleteToEnd = 32909;        // 行末まで削除
    static constexpr UINT kIdInsertMode = 32926;         // 挿入・上書きモード
    static constexpr UINT kIdNewLineHanging = 32927;     // 改行（ぶら下げインデント）
    static constexpr UINT kIdOpenLineAbove = 32928;      // 直前に空行挿入
    static constexpr UINT kIdNewLine = 32929;            // 改行
    static constexpr UINT kIdOpenHangingAbove = 32930;   // 直前にぶら下げインデント行挿入
    static constexpr UINT kIdPlainNewLine = 32771;       // 改行（行頭記号非生成）
    static constexpr UINT kIdIncrementalSearch = 33014;  // インクリメンタルサーチ

    // Ends the line at the cursor and opens the next one with its indentation (above: opens a line
    // above the cursor line instead); in the Output window it feeds a waiting command or session.
    void InsertNewLine(bool above, bool hanging);
    // A new line with the copied blanks only: no bullet, number or smart indent.
    void InsertPlainNewLine();
    // indentText: a line feed and the indentation, as GetCursorAutoIndent gives it.
    void OpenLineAbove(const std::string& indentText);
    // The blanks an automatic indent inserted, so that leaving the new line empty removes them again.
    void RememberAutoIndent(const std::string& text);
    void RemoveUnusedAutoIndent(bool onlyWhenBlank);
    void DeleteWordBackward();
    void DeleteToRowStart();
    // Refills the paragraphs of display lines [firstLine, endLine) at the fill column; endLine -1
    // refills only the paragraph that holds firstLine. One undo step.
    void FormatParagraphs(int firstLine, int endLine);
    // Backspace as its key does it; a count of 0 takes the repeat count.
    void OnBackspace(unsigned count);
    void OnBackspaceKey();
    void OnDeleteKey();
    void OnDeleteWordBack();
    void OnDeleteToRowStart();
    void OnDeleteWord();
    void OnDeleteToEnd();
    void OnInsertMode();
    void OnNewLineKey();
    void OnNewLineHanging();
    void OnOpenLineAbove();
    void OnOpenHangingAbove();
    void OnPlainNewLine();
    void OnIncrementalSearch();

    // ---- The window procedure and the private messages (window_proc.cpp) ----
    // The private messages of the table (platform/base/messages.h) the view answers; false for any
    // other number, which goes on to the class library. Numbers from a script are outside input: lines,
    // offsets, columns, counts and codes out of range give empty, clamped or no-op answers.
    bool HandlePrivateMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The private messages by group (an unknown number is no group's: false).
    bool HandleOutputMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleScriptCommand(UINT message, WPARAM wParam, LRESULT& result);
    bool HandlePositionQuery(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool HandleDocumentQuery(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The parts of the procedure: the input method's messages, the paint and the wheel.
    void OnImeOpened(HIMC himc, DWORD appState);
    LRESULT OnImeCompositionMessage(HIMC himc, WPARAM wParam, LPARAM lParam, DWORD appState);
    void DeliverImeResult(const std::string& text, DWORD appState);
    void TypeImeResult(const std::string& text);
    LRESULT OnPaintMessage(WPARAM wParam, LPARAM lParam, DWORD appState);
    bool TurnWheel(WPARAM wParam);
    // The Output window's append: the cursor to the text end, the text inserted there (length 0: up to
    // the NUL), the scroll bars updated; nothing for an empty text. redraw false leaves the repaint
    // (and the scroll to the end) to a later RepaintAppendedOutput.
    void AppendText(const char* text, int length, bool redraw = true);
    // The same for a command's output read into line pieces (CZukaDoc::InsertLinePieces), taken over
    // without a copy, then `tail` as AppendText adds it; one undo group; the repaint left as with
    // redraw false.
    void AppendLinePieces(std::vector<std::unique_ptr<CLineList>>& pieces, const std::string& tail);
    void RepaintAppendedOutput();
    // After text other threads gave (kViewMsgTakeOutputText): the repaint posted, or, within
    // kAppendRepaintPeriod of the last one, timed for the end of that period, so that a sender that
    // never pauses is shown some ten times a second rather than at every batch the window takes.
    void ScheduleAppendRepaint();
    // The text gathered in the queue a take was posted for, appended (RepaintAppendedOutput takes it
    // first); nothing when no take waits.
    void TakeWaitingOutput();
    static void AppendRepaintTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD tick);
    static constexpr UINT_PTR kAppendRepaintTimer = 4097;
    static constexpr int kAppendRepaintPeriodMs = 100;
    // Empties the document and the view and repaints; markFocused sets the view's focus bit.
    void ClearContents(bool markFocused);
    // The type's screen font: relative adds the points (kept within 2..200), else sets them; then the
    // metrics follow and the status line shows "font height = %d".
    void ChangeFontHeight(int points, bool relative);
    // The whole string of the input method's composition (GCS_COMPSTR) or result (GCS_RESULTSTR),
    // read at the length it reports; empty when there is none.
    std::string ReadImeString(DWORD index) const;
    // The composition text drawn into the room PaintCursorLine made at the cursor, underlined, the
    // clause being converted inverted (the input methods of Linux leave the drawing to the window).
    void DrawCompositionText(const std::string& text);
    // Where the text makes no room for a composition (overwrite mode, a selection, vi command mode,
    // incremental search, a view that cannot be edited) the system's composition window showed it at
    // the input method's point: the composition is drawn there over the text, or on the status-bar
    // command line while one is typed. Hiding it repaints what it covered.
    void ShowCompositionWindow(const std::string& text);
    void HideCompositionWindow();
    // A composition drawn over the text of the cursor's row (ShowCompositionWindow).
    bool m_compositionOverText = false;

    // m_state bit: a committed input-method text is being typed.
    static constexpr std::uint32_t kViewTypingImeResult = 0x80;
    // Wheel delta gathered toward a full notch (touchpads send small steps); the wheel acts once per
    // WHEEL_DELTA.
    int m_wheelDelta = 0;
    // An UM_APPENDOUTPUT repaint is posted and not yet done; one is timed (kAppendRepaintTimer); the
    // steady clock's milliseconds at the last.
    bool m_appendRepaintPosted = false;
    bool m_appendRepaintTimed = false;
    std::int64_t m_lastAppendRepaintMs = 0;
    // The queue of a posted take that waits for the repaint: while it waits the senders add to it
    // without posting again, so that a run of small texts (a grep's matches) is taken in one piece
    // rather than each in a round trip through the loop.
    OutputTextQueue* m_waitingOutputQueue = nullptr;

    // ---- Character input and incremental search (char_input.cpp) ----
    // A character no key assignment turned into a command: into the Output window's typed input while
    // a command reads it, the incremental search string, the repeat count being typed, the vi
    // interpreter, or the text with the file type's outdents and the matching-bracket flash.
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Typing, Return and the input method opening hide the mouse pointer while it is over the window
    // (the shell keeps the mark that it is shown).
    void HideMousePointerOverText();
    // Searches again for the incremental search string (as plain text, whatever the search options) and
    // shows it; an empty string drops the previous match and puts the cursor back at its start.
    void IncrementalSearchUpdate();
    // Appends a whole text (an input-method result) to the incremental search string, searched again
    // the same way as typed characters are.
    void IncrementalSearchAppend(const char* text, int length);
    // Backspace during the incremental search: its last character (both bytes of a double-byte one) is
    // removed and the search runs again.
    void IncrementalSearchBackspace();
    // The incremental search string, which is also the last search string; one for the whole program.
    static std::string& IncrementalSearchString();
    // The reactions after a typed character: '}' aligns with the line of its '{', '#' loses the blanks
    // before it, a closing bracket shows its partner for a moment.
    void AutoOutdentCloseBrace(char c);
    void AutoOutdentHash(char c);
    void FlashMatchingBracket(char c);
    // How the flash waits while the partner is shown (100 ms); tests put a pause of their own.
    using FlashPauseFn = void (*)(CZukaView* view, int milliseconds);
    static FlashPauseFn& FlashPause();
    // Browse mode: the display line of the next (previous) separator line the type's boudaryString1 and
    // boudaryString2 describe; -1 when there is none to go to (see the definitions).
    int FindPrevBoundary();
    int FindNextBoundary(bool toEnd);
    // The space bar in browse mode: to the next separator, or a page on, or the next document window;
    // backward to the previous one.
    void BrowsePage(bool backward, bool toEnd);
    // The Output window's typed input: the text (a character count times) is first echoed into the
    // Output window when echo is set, then queued for the waiting command.
    void QueueRepeatedInput(char c, int count, bool echo);
    void QueueInput(const char* text, bool echo);

private:
    // ":" typed after a label: rewrites the cursor's row with the label moved to its indent; false when
    // no label rule applies and the colon is typed as it is.
    bool LabelOutdent();
    // Replaces the cursor row's text before the cursor by text, unless it reads so already.
    void ReplaceRowHead(const std::string& text, int end);

public:

    // ---- Geometry ----
    int PointsToPixels(int points) const;
    int LinePitch() const;
    bool IsRulerShown() const;
    int GetRulerHeightPoints() const;
    int RulerHeight() const;  // pixels, the rule included
    int LineToY(int line) const;
    int ColumnToX(int column) const;
    int YToRow(int y) const;
    int XToColumn(int x) const;
    int GetTextLeft() const;
    int MarginColumns() const;
    void RecalcMetrics();
    void ClampTopLine();
    void UpdateScrollBars();
    int SetScrollPosCached(int bar, int pos, BOOL redraw = TRUE);
    ColumnRules GetColumnRules() const { return ColumnRules::Of(m_pTypeProp); }
    int MeasureColumns(const char* text, int length, int n, int startColumn) const;
    int OffsetToColumn(int line, int offset) const;
    // An edit through this view left the text of logical `line` before `offset` as it was, whose text
    // was `oldText` at the document's edit `oldGeneration`: the column walk kept on that line outside
    // layout mode, and the colour memo when what it rests on lies before `offset`, go on serving it,
    // so that text received at the end of a long line (or erased there) costs what it changes.
    void KeepLineWalks(int line, int offset, const char* oldText, std::uint32_t oldGeneration);
    int ColumnToOffset(int line, int& column) const;
    int CursorColumnAt(int n) const;
    int PositionAtColumn(int& line, int& column, int& indentOut, bool keepRow, bool stepToNextRow);
    void ApplyDesiredColumn(bool keepRow);

    // ---- Display lines ----
    const char* GetDisplayLine(int n, int& length, int& restOfLogicalLine, int& indent) const;
    const char* GetDisplayLineText(int n) const;
    const char* GetDisplayLineTextLen(int n, int& length) const;
    int GetDisplayLineIndent(int n) const;
    const char* GetRowLogicalText(int n, int& length, int& rowsFromHere) const;
    int GetBytesToLogicalEnd(int n) const;
    int NextLogicalLineStart(int n) const;
    bool IsDisplayLineEmpty(int n) const;
    unsigned char GetCharAt(int line, int offset) const;
    int GetDisplayLineLength(int line) const;
    int GetDisplayLineLengthNoEol(int line) const;
    int GetDisplayLineWidth(int line) const;
    void GetDisplayLineEnd(int line, int& offset, int& column) const;

    // ---- Layout coordinates (meaningful in layout mode) ----
    // Outside layout mode (no table) a display position is the logical one with the same numbers.
    [[nodiscard]] TextPos LayoutToLogicalPos(const DisplayPos& display) const;
    int LayoutToLogicalLine(int displayLine) const;
    int LogicalToLayoutLine(int logicalLine) const;
    [[nodiscard]] DisplayPos LogicalToLayoutPos(const TextPos& logical) const;
    // Through the table in layout mode only; outside it the same numbers (a table left from layout mode
    // does not apply).
    [[nodiscard]] TextPos DisplayToLogical(const DisplayPos& display) const {
        return IsLayoutMode() ? LayoutToLogicalPos(display) : UnwrappedLogicalPos(display);
    }
    [[nodiscard]] DisplayPos LogicalToDisplay(const TextPos& logical) const {
        return IsLayoutMode() ? LogicalToLayoutPos(logical) : UnwrappedDisplayPos(logical);
    }
    void ConvertCursorForLayoutChange();

    // ---- Layout ----
    int GetWrapColumn() const;
    // The wrap width a full re-layout takes from the window: its width in characters less 8 (less 14
    // with line numbers), at least 10.
    int LayoutWrapWidth() const;
    void RecalcLayout(CZukaDoc* doc = nullptr);
    // Re-lays out after an edit (see CLayoutList::UpdateRows, also for edit and firstWritten); the
    // caller adjusts m_displayLineCount by rowsWritten - rowsReplaced.
    void UpdateLayout(int firstRow, const TextPos& changedEnd, const TextPos& cursorLogical, int lineDelta,
                      int& rowsReplaced, int& rowsWritten, std::int64_t generationBefore = -1,
                      const LayoutEdit* edit = nullptr, int* firstWritten = nullptr);
    // The first row to repaint after an edit that repaints from `row` (layout mode): the rows of the
    // edited line above it, as far as the window shows them, whose start state was not kept. Such a
    // state may rest on text the edit changed (a closing quote, a comment's end, the line's end), and
    // so may the colours of the row above it.
    int FirstRowToRecolour(int row) const;

    // ---- Caret, status and settings ----
    void UpdateCaret(bool cellOnly);
    // In debug and sanitizer builds, where the caret is placed: the cursor stands on a row of the
    // text and inside that row's bytes (a box's corner may lie past them), while the rows are those
    // of the document's current text.
    void CheckCursorInRow() const;
    void RefreshCaret() { UpdateCaret(false); }
    void UpdateImeWindow();
    void ShowCursorPosition();
    void ClearSelection();
    void ApplyTypeSettings(CLineList* lineList, CLayoutList* layout);
    void RefreshReadOnlyAttribute();
    void SetModified(bool modified) override;
    void RedrawOtherPanes();

    // ---- Painting ----
    void OnDraw(CDC* pDC) override;
    void InvalidateCursor();
    void InvalidateCursorCell();
    void InvalidateRulerColumn(int column);
    void InvalidateLineCursor(int line);
    void InvalidateSelection();
    void InvalidateLineRange(int first, int last);
    void InvalidateLines(int first, int count);
    void InvalidateLeftMargin();
    void PaintCursorLine(int shift);
    void ExtendSelection(int oldLine, int oldOffset, int oldColumn);
    void ExtendBoxSelection(int oldLine, int oldColumn);
    void RefreshAfterEdit(int row, int lineDelta, int rowCount);
    bool IsLineInsideScrollMargins(int line) const;
    bool IsCursorInsideScrollMargins() const;
    // Brings the table up to the document's generation the way a paint does, without painting
    // (a jump to a logical line in layout mode needs the rows first).
    void SyncLayoutGeneration();

    // ---- Scrolling and window events ----
    void OnInitialUpdate() override;
    void ResetView(CZukaDoc* doc);
    void ClearViewState();
    void OnTextAppended() override;
    void UpdateVisibleLineCount();
    bool IsPosVisible(int line, int column) const;
    bool IsCursorVisible() const;
    bool ScrollBy(int columns, int lines, bool doScroll);
    void ScrollBack(int n);
    void ScrollForward(int n);
    void SetTopLine(int line);
    void ScrollToShow(int line, int column, bool redrawNow, int leftHint);
    void EnsureCursorVisible(bool redrawNow);
    void ScrollInsertedLine(int line);
    void ScrollDeletedLines(int line, bool wholeWidth);
    void ScrollRowsAbove(int line);

    // ---- The Output window's typed input (any thread) ----
    int ReadConsoleLine(std::string* line) { return m_typedInput.ReadLine(line) ? 1 : 0; }
    int GetPendingInputLength() const { return m_typedInput.GetLength(); }
    void TakePendingInput(std::string* text) { m_typedInput.TakeAll(text); }
    void ClearPendingInput() { m_typedInput.Clear(); }
    bool RemoveLastPendingChar() { return m_typedInput.RemoveLastChar(); }

    // ---- Panes ----
    void SplitPane(const DisplayPos* position, int y);
    void OnNextPane();
    void OnPrevPane();
    void OnSplitPane();
    void OnGrowPane();
    void OnShrinkPane();
    void OnUpdateNextPane(CCmdUI* cmdUI);
    void OnUpdateSplitPane(CCmdUI* cmdUI);
    void OnUpdateResizePane(CCmdUI* cmdUI);

    // ---- CEditorView ----
    HWND GetViewWindow() const override { return m_hWnd; }
    CTypeProp* GetTypeRecord() const override { return m_pTypeProp; }
    void SetTypeRecord(CTypeProp* record) override { m_pTypeProp = record; }
    int GetCursorLine() const override { return m_cursor.line; }
    void RebuildLayout() override;
    CEditorView* GetMainPane() override;
    const void* GetWindowKey() const override;
    void RedrawNow() override { RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }
    void RelayoutNow() override;

    // ---- Commands whose handlers live above the view (vi, search): tried after the view's own map ----
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // ---- vi emulation: the interpreter, operators, repeat, insert mode, motions, mappings (zuka/vi) ----
    // One key of vi command mode (Enter arrives as 10); failFlag, when given, is set to 1 when "r" is
    // refused at a line end.
    void ViProcessKey(UINT key, UINT repeatCount, UINT noAutoIndent, int* failFlag);
    // Runs a key string through the interpreter.
    void ExecuteViKeys(const char* keys);
    // One undo group around a vi change (this, SelectRange, Undo, Redo, SetMark: zuka/shell/view_shared.cpp).
    void OpenUndoGroup();
    void CloseUndoGroup();
    // The pending operator over the motion just made (the range from the saved start to the cursor),
    // then the reset of the vi state; adjustColumn recomputes the column from the offset.
    void ApplyViOperator(bool adjustColumn);
    // ".": the repeat record replayed; false when it is empty.
    bool ViRepeatLastChange();
    // Selects [a, b) with the cursor at b (or at a); nothing when b is not after a.
    void SelectRange(const DisplayPos* a, const DisplayPos* b, bool cursorAtStart);
    // The word at the cursor selected; false when there is none on its line.
    bool SelectWordAtCursor();
    // A line feed and, with automatic indentation, the leading blanks of the cursor line.
    void ViGetLineIndent(std::string* out);
    // Insert mode (insert false: overwrite), or at once the text of a replay, a key string or a register.
    void StartViInsert(UINT count, bool insert);
    // Insert mode ends: the typed text repeated for the count, the undo group closed.
    void EndViInsert();
    bool ViCursorAtLineEnd() const;
    // f, F, t, T: the cursor to the count-th match of the one- or two-byte target; false when none.
    bool ViFindChar(const char* target, BYTE command, UINT count);
    bool ViSectionBackward();
    bool ViSectionForward();
    bool ViParagraphBackward(UINT count);
    bool ViParagraphForward(UINT count);
    bool ViSentenceBackward(UINT count);
    bool ViSentenceForward(UINT count);
    // "%d byte%s %s.", "%d line%s %s." or "a couple of bytes %s." for the range [a, b).
    void ViFormatRangeMessage(std::string* out, const char* verb, const DisplayPos* a, const DisplayPos* b);
    // A key mapping run; true when the key was consumed.
    bool ViExpandMapping(BYTE key);
    // One step of the document's undo history undone or redone; false when there was none.
    bool Undo();
    bool Redo();
    bool UndoStep(bool redo);
    // Command 33251 "vi redo 2": the two repeat records swapped, then ".".
    static constexpr UINT kIdViRedo2 = 33251;
    void OnViRedo2();
    void OnUpdateViRedo2(CCmdUI* cmdUI);

    // ---- vi emulation: put, join, case, marks, shifts (zuka/vi, editing area) ----
    // "p" and "P" from the current register; false when count times the register would not fit in memory.
    bool PutAfter(UINT count);
    bool PutBefore(UINT count);
    void JoinLines(UINT count);
    void ToggleCase(UINT count);
    // The cursor stored in mark index (0 the previous context, 1-26 a-z), in logical coordinates.
    void SetMark(UINT index);
    // Commands 33152 and 33153: the mark dialog, then the cursor marked or the mark jumped to.
    static constexpr UINT kIdMarkCursor = 33152;  // 現在位置をマーク
    static constexpr UINT kIdJumpToMark = 33153;  // マーク位置へジャンプ
    void OnMarkCursor();
    void OnJumpToMark();
    // Commands 32781 and 32782: the selected lines (or the cursor line) shifted by one indent step.
    static constexpr UINT kIdShiftRight = 32781;  // 右シフト
    static constexpr UINT kIdShiftLeft = 32782;   // 左シフト
    // The logical lines firstLine..lastLine shifted by one indent step (a tab, or tabStop blanks with
    // soft tabs) with one undo record; the number of lines, 0 when nothing changed.
    int ShiftLines(bool left, int firstLine, int lastLine, int firstDisplayLine, bool keepSelection);
    // The stream selection's lines, or the cursor line; 0 in a box selection (refused with a message).
    int ShiftSelectedLines(bool left, bool toFirstNonBlank);
    void OnShiftRight();
    void OnShiftLeft();

    // ---- ex commands: the interpreter, ranges, line commands, :set, substitute, files (zuka/vi, ex area) ----
    // Runs one ex line (without its ":"); TRUE when it ended without a message. *result is set to 0
    // first; the quit family sets 1 (the document closed) or 2 (the program exits: the view is gone).
    // exit, when given, tells which of the three exits ended the command.
    bool ExecuteExCommand(const char* line, int* result, ExExit* exit = nullptr);
    // The numbers ex addresses count in: display rows in layout mode without logical numbering, else
    // logical lines; the last line leaves out the empty row after a final line end.
    int ExLastLine() const;
    int ExCurrentLine() const;
    // The range of an ex line: TRUE when an address was given; *error on a bad address.
    bool ParseExRange(bool* error, const char** cursor, int* first, int* last, int current, int lastLine);
    // One address with its offsets, one term. Status 0 parsed, 1 error, 2 nothing there.
    void ParseExAddress(BYTE* status, int count, const char** cursor, int* line, int current, int lastLine);
    void ParseExAddressTerm(BYTE* status, const char** cursor, int* line, int dflt, int current, int lastLine);
    // The 1-based line of the next match of the pattern (an empty one: the last ex pattern).
    void FindPatternLine(BYTE* status, int* line, std::string* pattern, int current, bool forward);
    // 1-based range numbers to 0-based display rows; false when they fall outside the text.
    bool NormalizeExLineRange(int* first, int* last);
    // The position just after the line of display row `row`, never past the end of the text.
    void GetLineRangeEnd(DisplayPos* end, int row);
    // A shell command's output, read into line pieces (CZukaDoc::InsertLinePieces), in place of the
    // rows first..last (1-based), or with last 0 inserted after line first; one undo group.
    void PutCommandOutput(int first, int last, std::vector<std::unique_ptr<CLineList>>& pieces);
    // ":set" (privateType false) and ":lset".
    ExExit SetOption(const char* argument, bool privateType);
    void ListSetOptions();
    // The type record saved and re-applied; the window-fit line length from the client width.
    void FitLineLengthToWindow();
    // "script" (perType false) and "xscr".
    ExExit SetRegisteredScript(const char* argument, bool perType);

    // ---- Outline: classifying lines, analysis, section editing (zuka/outline) ----
    // Commands: analyse the document, show or hide the pane, the focus between the text and the pane.
    static constexpr UINT kIdAnalyzeOutline = 33115;  // アウトライン解析
    static constexpr UINT kIdToggleOutline = 33147;   // アウトライン
    static constexpr UINT kIdOutlineFocus = 33209;
    // The head symbol at p with this view's type record (prefixes and suffixes of its numbering).
    // (The outline's types are named with their class keys: they are declared in zuka/outline.)
    int ParseHeadSymbolAt(const char* p, const char* end, struct HeadSymbolInfo& info) const;
    // The stored line (with its line end) classified by the type's outline rules; TRUE for a heading.
    bool ClassifyOutlineLine(const std::string& line, struct HeadingInfo& info, std::string& label,
                             std::string& className) const;
    // The records of the document's headings (the list emptied first).
    void BuildOutlineRecords(struct OutlineRecordList& list) const;
    // Builds or refreshes the document's branch in the outline pane; nothing without a pane.
    void AnalyzeOutline();

    // ---- Document commands, conversions, printing (zuka/view/commands) ----
    // Selection conversions 32820-32841 (code = id - 32820, also UM_CONVERTSELECTION): each selected
    // part of a line converted by the code, one undo step; nothing changed keeps the selection.
    static constexpr UINT kIdConvertFirst = 32820;
    static constexpr UINT kIdConvertLast = 32841;
    static constexpr UINT kIdDeleteBlankLines = 33011;   // 空行削除
    static constexpr UINT kIdSqueezeBlankLines = 33012;  // 連続空行をひとつに
    static constexpr UINT kIdWholeSjisToJis = 33043;     // 全文 SJIS → JIS
    static constexpr UINT kIdWholeJisToSjis = 33044;
    static constexpr UINT kIdWholeSjisToEuc = 33046;
    static constexpr UINT kIdWholeEucToSjis = 33047;
    static constexpr UINT kIdEncryptText = 33214;        // 暗号化
    static constexpr UINT kIdDecryptText = 33215;        // 復号化
    static constexpr UINT kIdInsertFileAtCursor = 32852; // カーソル位置に挿入
    static constexpr UINT kIdReloadFirst = 33104;        // 再ロード, (SJIS), (EUC), (JIS): 33104-33107
    static constexpr UINT kIdReloadLast = 33107;
    static constexpr UINT kIdReloadUtf16 = 33220;
    static constexpr UINT kIdReloadUtf8 = 33226;
    static constexpr UINT kIdBindTofa = 33206;
    static constexpr UINT kIdSmtpSend = 33249;           // SMTP 送信: nothing
    void ConvertSelection(std::uint32_t code);
    // Tabs of [from, to) as blanks to the same columns of the whole line; true when a tab was met.
    bool ExpandTabs(const char* lineStart, const char* from, const char* to, int startColumn, std::string* out) const;
    // A typed text's tabs as blanks from `column`, stops every `width` columns (a vi insert replayed
    // into a type that types tabs as blanks; members calling ExpandTabs with these arguments get this).
    static std::string ExpandTabs(const std::string& text, int column, int width);
    // Runs of blanks that reach a tab stop as tabs; true when a tab was written.
    bool CompressBlanks(const char* lineStart, const char* from, const char* to, int startColumn,
                        std::string* out) const;
    void OnConvertSelection(UINT id);
    void OnUpdateConvertSelection(CCmdUI* cmdUI);
    void OnDeleteBlankLines();
    void OnSqueezeBlankLines();
    void OnConvertWholeText(UINT id);
    void OnUpdateConvertWholeText(CCmdUI* cmdUI);
    void OnEncryptText();
    void OnDecryptText();
    void OnUpdateCipherCommand(CCmdUI* cmdUI);
    // The file (none: the user chooses one) inserted at the display position; the document's code stays.
    void InsertFile(const char* path, int line, int offset);
    void OnInsertFileAtCursor() { InsertFile(nullptr, m_cursor.line, m_cursor.offset); }
    void OnUpdateInsertFileAtCursor(CCmdUI* cmdUI);
    void OnReload(UINT id);
    void OnUpdateDocumentActive(CCmdUI* cmdUI);
    void OnBindTofa();
    void OnUpdateBindTofa(CCmdUI* cmdUI);
    void OnSmtpSend() {}
    static constexpr UINT kIdSaveAsCommand = 57604;   // 名前を付けて保存
    static constexpr UINT kIdShowInBrowser = 32873;   // HTML文書をﾌﾞﾗｳｻﾞで表示
    void OnFileSaveAs();
    void OnShowInBrowser();
    void OnUpdateShowInBrowser(CCmdUI* cmdUI);
    void OnWholeTextConverted() override;

    // ---- Start-up work (the first paint's command, the file type's script) ----
    // A start-up or handed-over ex command run as the first paint runs it, with the refusals that would
    // show a box put in the status bar and on standard error instead. On a document still being read it
    // waits for the read's end behind the start-up work already waiting; true when it ran now.
    bool RunStartupCommand(const std::string& command);
    // The file type's script of the view's document (UM_RUNTYPESCRIPT), waiting in the same way.
    void RunTypeScript(const std::string& script);
    // The start-up script of the options (a script file and its arguments), waiting in the same way.
    bool RunStartupScript(const std::string& command);
    // After delayed reads ended: the start-up work waiting for documents now read whole runs, in order.
    static void RunStartupWorkAfterRead();
    // Esc while start-up work waits: the reads it waits for stop (each document keeps the lines read so
    // far, protected against overwriting its file) and the work is dropped, with a message. False when
    // nothing waited.
    static bool StopWaitingStartupWork();

    // ---- Scripts run from the view (zuka/app/run) ----
    // Runs the script file named by the first word of the text with the other words as its arguments,
    // and returns at once (the message loop serves the script). With a script running it asks that
    // script to stop instead; `force` (the run-by-name command) skips the stop request, never starting
    // a second run.
    void RunScriptFile(const std::string& command, BOOL force);
    // A registered or file-type script: "#" and vi keys, else a script file, waited for.
    void RunScriptCommand(const std::string& command);
    // Command 33227: a script file chosen by name; with a script running it stops that script.
    void OnRunScriptFile();
    // Commands 33081-33090 (the application's registered scripts) and 33156-33165 (the file type's).
    void OnRunRegisteredScript(UINT id);
    // Command 33166: the file type's ten registered scripts edited; saved and broadcast on OK.
    void OnRegisterTypeScripts();

    // ---- Search front end: searching, the find commands, substitution (zuka/search) ----
    // -1 the pattern did not compile, 0 not found, 1 the user declined to wrap, 2 found.
    int SearchText(const char* pattern, bool backward, int origin, DWORD mode, TextPos* from, TextPos* matchStart,
                   TextPos* matchEnd);
    // The last search repeated count times (0 the typed count); failures reported by the call itself.
    bool FindNext(UINT count, UINT modeBits);
    bool FindPrevious(UINT count, UINT modeBits);
    // The search itself with the flags composed: the result as SearchText's; from is read for origin 3,
    // matchStart and matchEnd (when given) receive the match as logical positions.
    int RunSearch(DWORD findFlags, const char* pattern, bool backward, int origin, DWORD mode, TextPos* from,
                  TextPos* matchStart, TextPos* matchEnd);
    // The one-line selection holds a match of the pattern (the finder keeps it and its groups).
    bool IsSelectionMatch(const char* pattern, CZkFind* finder);
    // Replaces the matches in [start, end) (logical positions; an end of {n, 0} stops before line n)
    // over the line list, one undo record each inside one undo group; flags: the count N in the low
    // four bits (replace from the N-th match of a line on), 0x10 every match from there. Returns the
    // number of replacements; 0 with a message when the view may not be edited.
    int FastSubstitute(TextPos* start, TextPos* end, const char* pattern, const char* replacement, DWORD findFlags,
                       DWORD flags, bool markedOnly);
    // The find commands: the find dialog, the word at the cursor, the input method's earlier readings.
    static constexpr UINT kIdFind = 57636;
    static constexpr UINT kIdReplace = 57641;
    static constexpr UINT kIdFindNext = 32773;
    static constexpr UINT kIdFindPrevious = 32774;
    static constexpr UINT kIdFindWordForward = 32777;
    static constexpr UINT kIdFindWordBackward = 32784;
    static constexpr UINT kIdImeReadingBack = 32778;
    static constexpr UINT kIdImeReadingForward = 32780;
    void OnFind();
    void OnFindNext() { FindNext(0, 0); }
    void OnFindPrevious() { FindPrevious(0, 0); }
    void FindWordAtCursor(bool backward);
    void RecallImeReading(bool older);
    void OnEditReplace();
    void OnUpdateEditReplace(CCmdUI* cmdUI);

    // ---- Output window contents (zuka/search, output area) ----

    // ---- Clipboard, editing commands, insert commands and tools, editing keys and toggles (zuka/view/clipboard, zuka/view/edit) ----
    // Clipboard (clipboard.cpp). The text on the clipboard is Shift-JIS with CR LF line ends; a box
    // also goes under "CF_BOX_TEXT", a layout-mode stream with editOptions 0x1000 under
    // "CF_LOGICAL_TEXT" with its logical line ends, CF_TEXT then holding the rows as shown.
    static constexpr UINT kIdCopy = 57634;        // コピー
    static constexpr UINT kIdAppendCopy = 32881;  // 追加コピー
    static constexpr UINT kIdQuoteCopy = 33144;   // 引用コピー
    static constexpr UINT kIdCut = 57635;         // カット
    static constexpr UINT kIdAppendCut = 32901;   // 追加カット
    static constexpr UINT kIdPaste = 57637;       // ペースト
    static constexpr UINT kIdQuotePaste = 33145;  // 引用ペースト
    static constexpr UINT kIdBoxPaste = 33222;    // BOXペースト
    // The numbers of the two private formats (the same name always gives the same number).
    static UINT LogicalTextFormat();
    static UINT BoxTextFormat();
    // A new block of the selection in the clipboard's text form, previous (when given) in front; its
    // size is the text's length and the NUL, so NUL bytes inside the text come back whole.
    HANDLE MakeClipboardBlock(const std::string* previous, bool quote, bool layoutText) const;
    // False when the clipboard could not be opened or emptied, or a format could not be set.
    bool CopyToClipboard(bool append, bool quote);
    void CutToClipboard(bool append);
    void Paste(bool quote, bool box);
    // One line of a box written over display line `line` from `column` (past the last line: new lines).
    void OverwriteLineAt(const char* text, int length, int line, int column);
    void OnCopy() { CopyToClipboard(false, false); }
    void OnAppendCopy() { CopyToClipboard(true, false); }
    void OnQuoteCopy() { CopyToClipboard(false, true); }
    void OnCut() { CutToClipboard(false); }
    void OnAppendCut() { CutToClipboard(true); }
    void OnPaste() { Paste(false, false); }
    void OnQuotePaste() { Paste(true, false); }
    void OnBoxPaste() { Paste(false, true); }
    void OnUpdateCopy(CCmdUI* cmdUI);
    void OnUpdateCut(CCmdUI* cmdUI);
    void OnUpdatePaste(CCmdUI* cmdUI);

    // Editing commands (edit_commands.cpp).
    static constexpr UINT kIdSelectAll = 32790;         // すべて選択
    static constexpr UINT kIdBoxSelectMode = 32797;     // BOX選択モード
    static constexpr UINT kIdRuledLineMode = 33007;     // 罫線モード
    static constexpr UINT kIdAlignLeft = 32798;         // 左揃え
    static constexpr UINT kIdAlignCentre = 32800;       // 中央揃え
    static constexpr UINT kIdAlignRight = 32799;        // 右揃え
    static constexpr UINT kIdUnderline = 32806;         // アンダーライン
    static constexpr UINT kIdBold = 32805;              // ボールド
    static constexpr UINT kIdLineHeadString = 32818;    // 行頭に文字入力...
    static constexpr UINT kIdLineEndString = 32819;     // 行末に文字入力...
    static constexpr UINT kIdWideBlank = 32817;         // 全角空白
    static constexpr UINT kIdBlank = 32872;             // 半角空白
    static constexpr UINT kIdTab = 33057;               // タブ
    static constexpr UINT kIdCancelMode = 32863;        // 選択キャンセル（Escape）
    static constexpr UINT kIdWordRightOrDraw = 32864;   // 単語右／罫線右描画
    static constexpr UINT kIdWordLeftOrDraw = 32868;    // 単語左／罫線左描画
    static constexpr UINT kIdScrollDownOrDraw = 32934;  // 下スクロール／罫線下描画
    static constexpr UINT kIdScrollUpOrDraw = 32933;    // 上スクロール／罫線上描画
    static constexpr UINT kIdSelectLeftOrErase = 33092;
    static constexpr UINT kIdSelectRightOrErase = 33223;
    static constexpr UINT kIdSelectUpOrErase = 33224;
    static constexpr UINT kIdSelectDownOrErase = 32842;
    static constexpr UINT kIdSelectWordLeftOrErase = 33061;
    static constexpr UINT kIdSelectWordRightOrErase = 33062;
    void SelectAll();
    void OnToggleBoxSelectMode();
    void OnToggleRuledLineMode();
    void OnUpdateBoxSelectMode(CCmdUI* cmdUI);
    void OnUpdateRuledLineMode(CCmdUI* cmdUI);
    // mode 0 left, 1 centre, 2 right.
    void AlignLines(int mode);
    void OnAlign(UINT id);
    void OnUpdateAlign(CCmdUI* cmdUI);
    // underline true: '_' BS before each character; false: bold as c BS c. Toggles either.
    void ToggleOverstrike(bool underline);
    void OnUnderline() { ToggleOverstrike(true); }
    void OnBold() { ToggleOverstrike(false); }
    void OnUpdateUnderline(CCmdUI* cmdUI);
    void OnUpdateBold(CCmdUI* cmdUI);
    void OnLineString(UINT id);
    // The text at the start (atEnd: before the line end) of the logical lines [first, end), one undo
    // step; showTime puts the count and the seconds taken on the status line.
    void ReplaceAll(int first, int end, const std::string& text, bool atEnd, bool showTime);
    void OnWideBlank();
    void OnBlank();
    void OnTab();
    // Escape: capture, command line, Output window, vi, the two modes, the selection.
    void OnCancelMode();
    void OnMoveOrDraw(UINT id);
    void OnSelectOrErase(UINT id);
    void OnUpdateShift(CCmdUI* cmdUI);
    void OnUpdateRunsWhenRead(CCmdUI* cmdUI);
    // The steady clock of ReplaceAll's timing, in seconds; tests put their own.
    using SecondsFn = double (*)();
    static SecondsFn& ReplaceAllClock();

    // Insert commands (insert_commands.cpp).
    static constexpr UINT kIdDeleteLines = 33091;       // １行削除
    static constexpr UINT kIdDate = 32843;              // 今日の日付
    static constexpr UINT kIdTime = 32844;              // 現在の時刻
    static constexpr UINT kIdDateFormat1 = 32845;       // 今日の日付 書式１ (..32847)
    static constexpr UINT kIdShortTextFirst = 32853;    // 短文１ .. 短文１０ (32862)
    static constexpr UINT kIdShortTextLast = 32862;
    static constexpr UINT kIdInsertDocPath = 32903;     // ドキュメントのファイル名
    // count 0: the repeat count. The number of lines deleted.
    int DeleteLines(unsigned count, int toRegister, bool keepRow);
    void OnDeleteLines() { DeleteLines(0, 0, false); }
    // A formatted date or time typed at the cursor (also into a running vi insert's text).
    void InsertDateText(const std::string& text);
    // The clock of the date commands; tests put their own.
    using ClockFn = std::int64_t (*)();
    static ClockFn& DateClock();
    void OnShortText(UINT id);
    void OnUpdateShortText(CCmdUI* cmdUI);
    void OnInsertDocPath();
    void OnUpdateInsertDocPath(CCmdUI* cmdUI);
    // The menu texts of the registered tools 33081-33090 and the file type's 33156-33165.
    void OnUpdateRegisteredTool(CCmdUI* cmdUI);
    // HasMultiLineSelection (the line sort's) tells whether a selection spans more than one line.

    // Editing keys and toggles (view_toggles.cpp).
    static constexpr UINT kIdSelectWordRight = 32931;   // 次の単語まで選択
    static constexpr UINT kIdSelectWordLeft = 32932;    // 前の単語まで選択
    static constexpr UINT kIdDuplicateLine = 32950;     // 現在行を複製
    static constexpr UINT kIdBreaksToLineEnds = 32954;  // レイアウト改行 → 改行
    static constexpr UINT kIdPageBreak = 32978;         // 改ページ
    static constexpr UINT kIdRuledProtect = 32979;      // 罫線保護モード
    static constexpr UINT kIdRepeatCount = 32998;       // 繰り返し回数
    static constexpr UINT kIdHalfPageDown = 33016;      // 半ページダウン
    static constexpr UINT kIdHalfPageUp = 33017;        // 半ページアップ
    static constexpr UINT kIdImeToggle = 33018;         // IMEをON･OFF
    static constexpr UINT kIdImeOn = 33019;
    static constexpr UINT kIdImeOff = 33020;
    static constexpr UINT kIdFontBigger = 32960;        // フォントを大きく
    static constexpr UINT kIdFontSmaller = 32961;       // フォントを小さく
    void OnSelectWordRight() { SelectRight(true); }
    void OnSelectWordLeft() { SelectLeft(true); }
    void DuplicateLine();
    void OnUpdateNoSelectionEdit(CCmdUI* cmdUI);
    void LayoutBreaksToLineEnds();
    void OnUpdateBreaksToLineEnds(CCmdUI* cmdUI);
    void InsertPageBreak();
    void OnToggleRuledProtect();
    void OnUpdateRuledProtect(CCmdUI* cmdUI);
    void OnRepeatCount();
    void OnHalfPageDown();
    void OnHalfPageUp();
    void OnIme(UINT id);
    void OnFontBigger() { ChangeFontHeight(1, true); }
    void OnFontSmaller() { ChangeFontHeight(-1, true); }
    void OnUpdateFontBigger(CCmdUI* cmdUI);
    void OnUpdateFontSmaller(CCmdUI* cmdUI);
    // The mode toggles of the type and of the application, saved and applied to every document.
    static constexpr UINT kIdToggleLayoutMode = 32795;   // レイアウトモード
    static constexpr UINT kIdToggleLineNumbers = 32959;  // 行番号
    static constexpr UINT kIdToggleHScrollBar = 33151;   // 水平スクロールバー
    // Refused (nothing done) while the document is still being read in the background.
    void OnToggleLayoutMode();
    void OnUpdateLayoutMode(CCmdUI* cmdUI);
    void OnToggleLineNumbers();
    void OnUpdateLineNumbers(CCmdUI* cmdUI);
    void OnToggleHScrollBar();
    void OnUpdateHScrollBar(CCmdUI* cmdUI);
    // The document's update: a type record taken when the view has none, the counts, metrics and
    // scroll bars taken again when the document's line count moved away from the view's.
    void OnUpdate(CViewObserver* sender, LPARAM hint, void* hintObject) override;


    // ---- Drop target, mouse handling, view activation and reconversion (zuka/view/mouse, zuka/view/pane) ----
    // Commands: the next key as a control code, the character above, the file line, the vi command.
    static constexpr UINT kIdControlCodeInput = 33068;  // コントロールコード入力
    static constexpr UINT kIdPrevLineChar = 33060;      // 前行文字入力
    static constexpr UINT kIdFileInfo = 33080;          // ^G
    static constexpr UINT kIdViCommand = 33097;         // vi コマンド...
    static constexpr UINT kIdReconvert = 33252;         // 再変換
    // The mouse's auto-scroll timer, one for the whole program (on the window of g_autoScrollView).
    static constexpr UINT_PTR kAutoScrollTimer = 4096;
    // m_state bits of the mouse: the auto-scroll timer runs, a drag extends by words, the left button
    // is down with the mouse captured, this view is the source of the running drag.
    static constexpr std::uint32_t kViewAutoScroll = 0x8;
    static constexpr std::uint32_t kViewWordDrag = 0x2000;
    static constexpr std::uint32_t kViewButtonDown = 0x8000;
    static constexpr std::uint32_t kViewDragSourceBit = 0x10000000;

    // A client point as a display position; the column is moved to a character start.
    DisplayPos PointToTextPos(POINT point, int& column);
    // One line scrolled when the point is near the top or bottom edge; true when it scrolled.
    bool DragAutoScroll(POINT point);
    void MoveCursorToPoint(int x, int y);
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) override;
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, POINT point) override;
    void OnDragLeave() override;
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point) override;
    // The frame of a dragged box drawn (inverted, 3 pixels wide) at rect, the one at last erased.
    void DrawDragRect(const RECT* rect, const RECT* last);
    void OnControlCodeInput();
    void OnPrevLineChar();
    void OnFileInfo();
    void OnViCommand();

    void GetCursorClientPos(POINT* point) const;
    void DragTo(int col, int row);
    void WordDragTo(int line, int offset, int column);
    void AutoScrollUp();
    void AutoScrollDown();
    static void AutoScrollTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD tick);
    bool GetWordAtPoint(std::string& word, int x, int y);
    // Lists a folder (empty: the current one) into the Output window, folders first.
    void ListDirectory(const char* argument);
    // The two drag sources: the stream selection as text, the box with its header.
    void StartStreamDrag();
    void StartBoxDrag(int col, int row);
    // The box of the drag source or a dropped payload, blanked or written line by line.
    void BlankBox(int top, int bottom, int left, int right);
    void WriteBoxLines(const std::string& payload, int line, int column, int& height, int& width);
    // A stop of the auto-scroll that names this view (its timer and the program's record of it).
    void StopAutoScroll();

    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    void GetLineEndPos(DisplayPos* pos, int line) const;
    // The reconversion block of a text: the header, the text as composition and target, a NUL.
    static std::string MakeReconvertBlock(const std::string& text);
    void OnReconvert();
    void ActivateDocumentWindow();

    // The mouse selection's anchors: the line-wise start and last line, the double-clicked word.
    int m_lineAnchor = 0, m_lineDragLast = 0;
    int m_wordStartLine = 0, m_wordEndLine = 0;
    int m_wordStartOffset = 0, m_wordEndOffset = 0;
    int m_wordStartColumn = 0, m_wordEndColumn = 0;
    // The drag over this view: text or box, where a dragged box would land, whether its frame shows.
    std::uint8_t m_bTextDragOver = 0, m_bBoxDragOver = 0, m_bDragFrameShown = 0;
    int m_dragBoxLine = 0, m_dragBoxColumn = 0;

protected:
    void OnLButtonDown(UINT nFlags, POINT point) override;
    void OnLButtonUp(UINT nFlags, POINT point) override;
    void OnMouseMove(UINT nFlags, POINT point) override;
    void OnLButtonDblClk(UINT nFlags, POINT point) override;
    void OnRButtonDblClk(UINT nFlags, POINT point) override;
    // A mouse selection under way ends without its selection; otherwise the context menu's way.
    void OnRButtonDown(UINT nFlags, POINT point) override;
    void OnDestroy() override;

public:

    // ---- Line sorting, reversing and block sort (zuka/view/rules) ----
    static constexpr UINT kIdSortAscending = 32848;   // 昇順にソート
    static constexpr UINT kIdSortDescending = 32849;  // 降順にソート
    static constexpr UINT kIdReverseLines = 32850;    // 行順序反転
    static constexpr UINT kIdBlockSort = 33055;       // ブロックソート
    // Sorts logical lines first..last by their text from byte keyOffset to the line end (without it),
    // as unsigned bytes, equal keys keeping their order; one undo step.
    void SortLines(bool descending, int first, int last, int keyOffset);
    // Reverses the order of display lines first..last (logical lines outside layout mode).
    void ReverseLines(int first, int last);
    // Sorts the blocks of logical lines first..last, each starting at a line that matches the pattern
    // (FIND_ flags); lines above the first match stay. False when the pattern does not compile.
    bool BlockSort(const char* pattern, int flags, bool descending, int first, int last);
    // A selection that spans more than one (logical) line.
    bool HasMultiLineSelection() const;
    void OnSortAscending();
    void OnSortDescending();
    void OnReverseLines();
    void OnBlockSort();
    void OnUpdateLineOrderCommand(CCmdUI* cmdUI);


    // ---- Grep from the view (zuka/search, grep area) ----
    // A one-line selection becomes the last search pattern.
    void SetPatternFromSelection();
    // The ex command "grep": pattern [directory [masks]]; none: the grep dialog.
    void ExGrep(const char* arguments);

    // ---- Tag jump and telnet input (zuka/search, tags area) ----
    static constexpr UINT kIdTagJump = 32867;
    static constexpr UINT kIdJumpToDefinition = 33118;
    // F9: the cursor's line, the cursor moving down first so that F9 walks a list.
    void OnTagJump();
    // Parses the display line's logical line and jumps to the file, line or anchor it names; with
    // moveDown the cursor first goes one line down. False when the line names nothing reachable.
    bool TagJumpAtLine(int line, bool moveDown);
    // The file of a line-number-only grep line: the nearest header line above the logical line
    // ("path:" or an unsaved document's ":Zuka<digit>...:"); 3 when found, else 0.
    std::uint32_t FindGrepFileHeader(int line, std::string* file);
    // The selected word, or the word under the cursor, looked up in the tags files.
    void OnJumpToDefinition();


    // ---- Shell commands and filters from the view (zuka/app/run) ----
    // The Output window's typed input signals each arrival to a waiting shell-output reader (empty: none).
    void SetPendingInputSignal(std::function<void()> signal) { m_typedInput.SetArrivalSignal(std::move(signal)); }

    // ---- ex substitute and global, file and window commands, file-name macros (zuka/vi, ex files area) ----
    // ":s" over the 1-based lines first..last; globalPattern is an enclosing global command's pattern
    // (null for none), whose lines alone are tried. False with a message on a bad argument or range.
    bool Substitute(const char* globalPattern, const char* text, int first, int last);
    // The substitution match by match over the logical lines firstLine..endLine-1, asking before each
    // replacement with "c" (flag 0x20), else showing each line as it changes; false when the pattern
    // does not compile.
    bool ConfirmSubstitute(int firstLine, int endLine, bool markedOnly, const char* pattern,
                           const char* replacement, DWORD findFlags, DWORD flags);
    // Waits for Y or Enter (6), N or Space (7), or Esc (2) pressed in the view.
    int AskReplace();
    // Deletes the logical lines firstLine..lastLine whose match bit is set, as one undo group.
    void GlobalDeleteMarkedLines(int firstLine, int lastLine);
    // The file-name macros and directory aliases of an argument; with forShell each expansion is one
    // single-quoted word for /bin/sh. False with the message in *error.
    bool ExpandFileMacros(std::string* out, const char* text, std::string* error, bool forShell = false);
    // "help": the ex help text beside the program appended to the Output window.
    void ShowExHelp();
    // "hh": no outside help viewer is reached on this system; the caller is told so.
    void LookUpWordInHelpViewer();
    // "diff": the document compared with a file (">" first: the other one first).
    bool CompareWithFile(const char* argument, std::string* error);
    // The two folders and the file name of a row (0-based logical line) of a two-column folder
    // comparison listing: rows marked "* " or "  " in each column under a header of two equal runs of
    // dashes, with the folder names on the line above it. False when the line is no such row.
    bool ParseDirCompareLine(int line, std::string* dirA, std::string* dirB, std::string* name);
    // "tdiff", "tvdiff": the files of the listing row firstLine (a range of one line) opened in two
    // windows, side by side or one above the other, and compared, the second folder's first.
    bool CompareListedFiles(int firstLine, int lastLine, std::string* error, bool vertical);


    // ---- Ruled lines: drawing and erasing, rows and columns, the user string (zuka/view/rules) ----
    // ruled_lines.cpp. While ruled-line mode is on the cursor keys of the editing commands draw or erase
    // one step through RuledLineKey; a cell is two columns from m_cursorColumn on the cursor's line.
    static constexpr UINT kIdThinRules = 33008;         // 細い罫線
    static constexpr UINT kIdThickRules = 33009;        // 太い罫線
    static constexpr UINT kIdStringRules = 33066;       // 文字列罫線
    static constexpr UINT kIdEditRuleString = 33067;    // 文字列罫線編集
    static constexpr UINT kIdEraseUpOnly = 33063;       // ／罫線上消去
    static constexpr UINT kIdEraseDownOnly = 33064;     // ／罫線下消去
    static constexpr UINT kIdRuleRowAfter = 33069;      // 罫線行・列を次挿入
    static constexpr UINT kIdRuleRowBefore = 33070;     // 罫線行・列を前挿入
    // direction: 0 up, 1 down, 2 left, 3 right. Nothing on a view that may not be edited.
    void RuledLineKey(int direction, bool erase);
    void DrawRuleUp(bool erase);
    void DrawRuleDown(bool erase);
    void DrawRuleLeft(bool erase);
    void DrawRuleRight(bool erase);
    // The arms of the box-drawing characters of the four neighbour cells, and in wants the arm each
    // of them offers the cursor cell, placed in that side's field.
    void GetNeighbourArms(std::uint8_t& wants, std::uint8_t& up, std::uint8_t& down, std::uint8_t& left,
                          std::uint8_t& right) const;
    // Writes the cell at `column` of the cursor's display line (filling with blanks past its end) and
    // puts the cursor on it.
    void PlaceRuleCell(std::string cell, int column);
    // A ruled column along a box selection's left edge, else a ruled row after (before) the cursor line.
    void InsertRuleRowOrColumn(bool before);
    void GetInsertedColumnChar(std::string& out, const char* p, bool before) const;
    void BuildRuleRow(std::string& out, bool before) const;
    void OnRuleStyle(UINT id);
    void OnUpdateRuleStyle(CCmdUI* cmdUI);
    void OnEditRuleString();
    void OnRuleRowAfter() { InsertRuleRowOrColumn(false); }
    void OnRuleRowBefore() { InsertRuleRowOrColumn(true); }

    // ---- Line heads and numbering, key words and completion (zuka/view/assist) ----
    // Line-head symbols (line_heads.cpp): the next or previous bullet, a heading demoted or promoted,
    // and the head of another line borrowed with its number adjusted.
    static constexpr UINT kIdNextHeadSymbol = 32786;      // 行頭記号入力
    static constexpr UINT kIdPrevHeadSymbol = 32787;      // 前行頭記号入力
    static constexpr UINT kIdHeadSymbolBackward = 32788;  // 行頭記号 後方参照
    static constexpr UINT kIdHeadSymbolForward = 32789;   // 行頭記号 前方参照
    static constexpr UINT kIdLineHeadBackward = 32775;    // 行頭記号類 後方参照
    static constexpr UINT kIdLineHeadForward = 32779;     // 行頭記号類 前方参照
    // The head of the line [line, end) with the view's type (see ParseLineHead); returns info.kind.
    int ParseLineHeadAt(const char* line, const char* end, struct HeadSymbolInfo& info) const;
    // The head of a line as far as it lies before byte `offset` (the cursor): false when something
    // other than a head stands there; found false when only blanks (or nothing) do.
    bool ParseHeadBeforeCursor(const char* text, int length, int offset, bool& found,
                               struct HeadSymbolInfo& info) const;
    // The same on the cursor's display line; false unless the type takes reference input (option
    // 0x800) and nothing is selected.
    bool ParseCursorLineHead(bool& found, struct HeadSymbolInfo& info) const;
    void OnHeadSymbol(UINT id);
    void OnUpdateHeadSymbol(CCmdUI* cmdUI);
    void OnHeadReference(UINT id);
    void OnUpdateHeadSymbolReference(CCmdUI* cmdUI);
    void OnUpdateLineHeadReference(CCmdUI* cmdUI);

    // Key words and completion from the document's words (completion.cpp).
    static constexpr UINT kIdNextKeyword = 32951;         // 次キーワード
    static constexpr UINT kIdPrevKeyword = 32952;         // 前キーワード
    static constexpr UINT kIdReferenceBackward = 33051;   // 後方参照入力
    static constexpr UINT kIdReferenceForward = 33052;    // 前方参照入力
    static constexpr UINT kIdContinuationInput = 33185;   // 継続文字列入力
    void OnKeyword(UINT id);
    void OnUpdateKeyword(CCmdUI* cmdUI);
    // The prefix before the cursor and the document's words that complete it; the list of the last
    // completion again while the cursor stays where it left it. False when no prefix stands there.
    bool BuildCompletionList();
    // One candidate at a logical position; each word stays at most once before the prefix (its
    // nearest occurrence) and once after it (its first).
    void AddCompletionCandidate(const std::string& text, int line, int offset);
    // The current candidate stepped back or on; past the list's end the reserved-word choice for
    // the prefix. False when there is nothing to offer.
    bool PrevCompletionCandidate(std::string& out);
    bool NextCompletionCandidate(std::string& out);
    void OnReferenceInput(UINT id);
    void OnUpdateReferenceBackward(CCmdUI* cmdUI);
    void OnUpdateReferenceForward(CCmdUI* cmdUI);
    void OnContinuationInput();
    // The candidate last offered, an index of m_refCandidates; -1 when none.
    int m_refCurrent = -1;

    // ---- Number statistics, the code dump, control codes, further view commands (zuka/view/commands) ----
    // Number statistics over a box (number_stats.cpp).
    static constexpr UINT kIdSumNumbers = 33207;          // 合計
    static constexpr UINT kIdAverageNumbers = 33208;      // 平均
    static constexpr UINT kIdStdDevNumbers = 33219;       // 標準偏差
    static constexpr UINT kIdInsertDifferences = 33221;   // 差分値挿入
    static constexpr UINT kIdPasteMetafileImage = 33212;  // tofa emf img 貼り付け
    static constexpr UINT kIdHelpViewerLookUp = 33211;
    void OnSumNumbers();
    void OnAverageNumbers();
    void OnStdDevNumbers();
    void OnInsertDifferences();
    void OnUpdateBoxStatistics(CCmdUI* cmdUI);
    // The image on the clipboard written to a chosen file, and a tag line naming it above the cursor.
    void OnPasteMetafileImage();
    void OnUpdatePasteMetafileImage(CCmdUI* cmdUI);
    // The tag line's text for an image at imagePath in a document at docPath (empty: none): the bare
    // name when the image lies in the document's folder, else the whole path.
    static std::string MetafileTagText(const std::string& imagePath, const std::string& docPath);
    void OnHelpViewerLookUp() { LookUpWordInHelpViewer(); }
    void OnUpdateHelpViewerLookUp(CCmdUI*) {}
    // The value on the clipboard as text, the label and the value in the status bar.
    void CopyResultToClipboard(const std::string& value, const char* label);
    // The number of each box line, top to bottom, with whether it had a digit; the box's top line and
    // each line's end offset when asked.
    struct BoxNumber {
        double value = 0;
        bool found = false;
    };
    std::vector<BoxNumber> ReadBoxNumbers(int* top = nullptr, std::vector<int>* endOffsets = nullptr) const;

    // The code dump and the control codes (code_dump_dialog.cpp, control_code_dialog.cpp).
    static constexpr UINT kIdCharCodeDump = 32783;       // 文字コードダンプ...
    static constexpr UINT kIdInsertControlCode = 33048;  // コントロールコード
    void OnCharCodeDump();
    void OnUpdateCharCodeDump(CCmdUI* cmdUI);
    void OnInsertControlCode();

    // Further view commands (view_commands_more.cpp).
    static constexpr UINT kIdJoinLinesCommand = 33053;   // 行連結
    static constexpr UINT kIdBrowseMode = 33111;         // 閲覧モード
    static constexpr UINT kIdCompareDocuments = 33123;   // 文書比較
    static constexpr UINT kIdGoToPartnerLine = 33124;    // 対応する行へ
    static constexpr UINT kIdNextDiffBoundary = 33125;   // 次の一致・不一致行へ
    static constexpr UINT kIdClearCompare = 33126;       // 比較結果をクリア
    static constexpr UINT kIdPrevDiffBoundary = 33127;   // 前の一致・不一致行へ
    static constexpr UINT kIdFontMinimum = 33128;        // フォントを最小に
    static constexpr UINT kIdFontRestore = 33129;        // フォントを元に戻す
    static constexpr UINT kIdTakeFromPartner = 33133;    // 相手文書の状態にする
    static constexpr UINT kIdTakeFromPartnerAndCompare = 33196;
    static constexpr UINT kIdExternalHelp = 33154;       // 外部ヘルプ
    static constexpr UINT kIdInsertReservedWord = 33167;  // 予約語入力...
    static constexpr UINT kIdRedraw = 33169;             // 再描画
    static constexpr UINT kIdJumpBack = 33182;           // 直前位置へ
    static constexpr UINT kIdRedrawTiming = 33191;       // １０００回描画
    static constexpr UINT kIdScrollToEndTiming = 33194;  // EOF までスクロール
    void OnJoinLines();
    void OnUpdateJoinLines(CCmdUI* cmdUI);
    void OnBrowseMode();
    void OnUpdateBrowseMode(CCmdUI* cmdUI);
    void OnCompareDocuments();
    void OnUpdateCompareDocuments(CCmdUI* cmdUI);
    void OnGoToPartnerLine();
    // Ends the document's comparison.
    void OnClearCompare();
    void OnNextDiffBoundary();
    void OnPrevDiffBoundary();
    void OnUpdateHasComparePartner(CCmdUI* cmdUI);
    // The line the boundary commands go to from logical line L of n lines over the compare blocks.
    static int NextDiffBoundary(const std::vector<CompareBlock>& blocks, int L, int n);
    static int PrevDiffBoundary(const std::vector<CompareBlock>& blocks, int L, int n);
    void OnFontMinimum();
    void OnUpdateFontMinimum(CCmdUI* cmdUI);
    void OnFontRestore();
    void OnUpdateFontRestore(CCmdUI* cmdUI);
    void OnTakeFromPartner();
    void OnTakeFromPartnerAndCompare();
    void OnUpdateTakeFromPartner(CCmdUI* cmdUI);
    void OnExternalHelp();
    void OnInsertReservedWord();
    void OnRedraw();
    void OnJumpBack();
    void OnRedrawTiming();
    void OnScrollToEndTiming();
    // The view of the most recently active other document window that is not the Output window.
    CZukaView* FindOtherDocumentView() const;
    // A reserved word of the type's sets that begins with the prefix; the user picks among several.
    BOOL PickReservedWord(std::string& word, const std::string& prefix);
    // Every word of the type's reserved-word sets that begins with the prefix, in rule and set order.
    void GatherReservedWords(const std::string& prefix, std::vector<std::string>& words);
    // Where the prefix that 33167 replaces starts: the word bytes before the offset, with one '#' or
    // '\' before them that is no trail byte.
    static int ReservedWordPrefixStart(const char* text, int offset);
    // The outline pane took the focus last and shows this view's document.
    BOOL IsOutlineFocusView() const;
    void OnContextMenu(CWnd* window, POINT point) override;
    BOOL DestroyWindow() override;

    // ---- Printing and print preview (zuka/view/print) ----
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    // Both arguments may be null.
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    // The display lines to print, both inclusive.
    void GetPrintRange(int& first, int& last) const;
    void DrawHeaderFooter(CDC* pDC, CPrintInfo* pInfo, CZukaDoc* doc, int W, int H);
    void PrintLine(CDC* pDC, int x, int y, const char* text, int length, int indent, CFont* en, CFont* jn, CFont* eb,
                   CFont* jb, int charW, int line);
    // The box-drawing characters of one line become segments (owned by `segments`) and blanks in the text.
    void ExtractRuleSegments(std::vector<std::unique_ptr<RuleSegment>>& segments,
                             std::vector<RuleSegment*>& prevOpen, std::vector<RuleSegment*>& curOpen,
                             std::string& text, int indent, int row);
    // Draws the segments of a page column and empties the list.
    void DrawRuleSegments(CDC* pDC, int x, std::vector<std::unique_ptr<RuleSegment>>& segments, int cw,
                          int fontH, int lineH);
    void OnFilePrint();            // 57607
    void OnFilePrintDirect();      // 57608
    void OnFilePrintSetup();       // 57606
    void OnFilePrintPreview();     // 57609
    void OnPrintPageSettings();    // 33146
    void OnDocPrintPageSettings(); // 33228
    int m_printTotalLineCount = 0;
    int m_printTotalCharCount = 0;
    // The cursor and selection in logical positions while a job lays the text out at the print width.
    bool m_printSavedPositions = false;
    TextPos m_printSavedCursor, m_printSavedSelStart, m_printSavedSelEnd;
    int m_printSavedTopLine = 0;

    // ---- Key pre-translation (zuka/view/input) ----
    // A key down in vi command mode (unless the next character goes in as it is) before the frame's
    // key table: Ctrl+U on the command line takes the text after the prompt off and keeps it, or puts
    // the kept text back on a line of the prompt alone; with viOptions 0x200 the fixed Ctrl keys of
    // command mode become the view's commands, and the mouse pointer over the text hides until the
    // mouse moves. TRUE when the key was taken.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // ---- Process-wide state ----
    static int LiveViewCount();
    // The document the next view is constructed for (set by the frame and the splitter).
    static void SetDocumentForNextView(CZukaDoc* doc);
    struct PendingSplit {
        bool pending = false;
        DisplayPos cursor;
        int topLine = 0;
    };
    static PendingSplit& PendingSplitPosition();

    // ---- Members, in the system's order ----
    COleDropTarget m_dropTarget;
    CTypeProp* m_pTypeProp = nullptr;
    std::uint8_t m_bPrinting = 0;
    std::uint8_t m_bNoRedraw = 0;
    std::uint8_t m_bViSuppressChar = 0;
    std::uint8_t m_bInitialUpdateDone = 0;
    std::uint8_t m_bFirstPaint = 1;
    std::uint8_t m_bForceLayout = 0;
    std::uint8_t m_bFullRepaintPending = 0;
    std::uint8_t m_repeatKey = 0;
    std::uint8_t m_repeatCount = 0;
    std::uint8_t m_layoutTabWidth = 0;
    std::uint8_t m_bChangeSelected = 0;  // vi: a change selected its text
    std::uint16_t m_viewFlags = 0;
    std::uint32_t m_layoutGeneration = 0xFFFFFFFF;
    std::uint32_t m_state = 0;
    int m_wrapWidth = 10;
    int m_displayLineCount = 1;
    int m_logicalLineCount = 1;
    int m_visibleLineCount = 1;
    double m_scrollScale = 1.0;
    int m_topLine = 0;
    int m_leftColumn = 0;
    int m_vScrollPos = 0;
    int m_layoutWrapColumn = 0;
    // Pages and page geometry of the print job in progress.
    std::uint32_t m_printPageCount = 0, m_printLinesPerPage = 0, m_printCharsPerLine = 0, m_printLineHeight = 0;
    int m_selStartLine = 0, m_selEndLine = 0;
    int m_selStartOffset = 0, m_selEndOffset = 0;
    int m_selStartColumn = 0, m_selEndColumn = 0;
    // Where a mouse selection started, and the word or line range of a double click.
    int m_mouseAnchorLine = 0, m_mouseAnchorOffset = 0, m_mouseAnchorColumn = 0, m_mouseAnchorMode = 0;
    int m_mouseWordStartLine = 0, m_mouseWordStartOffset = 0, m_mouseWordEndLine = 0, m_mouseWordEndOffset = 0;
    int m_boxAnchorLine = 0, m_boxAnchorColumn = 0, m_boxLine = 0, m_boxColumn = 0;
    RECT m_dragFeedbackRect{};
    DisplayPos m_cursor;
    int m_wantedColumn = 0;
    int m_cursorColumn = 0;
    int m_wantedRow = 0;
    // Where OffsetToColumn last stopped, on which row text of which edit of the document: the next
    // measure on that row walks from there, so a motion along a long line pays for what it crosses.
    struct ColumnMemo {
        const char* text = nullptr;
        int length = 0, indent = 0;
        std::uint32_t generation = 0;
        std::uint8_t tabStop = 0;
        bool overstrike = false;
        ColumnPoint point;
    };
    mutable ColumnMemo m_columnMemo;
    // Where the paint of a long line (outside layout mode) last caught its colouring up to, at the
    // window's left edge, for which text of which edit and from which line-start state: the next paint
    // of that line goes on from there rather than from the line's start. A state that rests on where
    // the line ends is not kept.
    struct ColourMemo {
        const char* text = nullptr;
        int line = -1;
        std::uint32_t generation = 0;
        std::uint32_t startState = 0;
        int offset = 0, column = 0;
        ColourScanState state;
    };
    ColourMemo m_colourMemo;
    int m_clientWidth = 0, m_clientHeight = 0;
    int m_linesPerPage = 1;
    int m_columnsPerPage = 1;
    CDC* m_pPaintDC = nullptr;
    CFont* m_pPaintFont = nullptr;
    // The word reference input and the continuation-string input: their state and the candidates
    // {text, line, offset}; -1 marks "no entry".
    struct ReferenceCandidate {
        std::string text;
        int line = 0;
        int offset = 0;
    };
    int m_refState[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::string m_refText;
    std::vector<ReferenceCandidate> m_refCandidates;
    // The line-head symbol reference commands.
    int m_headRefState[5] = {-1, -1, -1, -1, -1};
    std::string m_headRefText;
    int m_autoIndentLine = -1;
    std::string m_autoIndentText;
    CSharedText m_lastDeleted;  // the text the undo record of the deletion holds, not a copy
    int m_savedFontHeight = 0;
    HIMC m_hIMC = nullptr;
    std::uint8_t m_bReopenIme = 0;
    // The page starts of the print job (line numbers), freed with the view.
    std::vector<std::uint32_t> m_printPageStarts;
    // Text typed into the Output window that a waiting shell command or script has not read; it holds
    // its own lock (shared with those threads).
    CTypedInput m_typedInput;
    int m_charWidth = 0;
    std::string m_measuredTypeName;
    std::uint8_t m_bBoxSelection = 0;
    UINT_PTR m_repeatTimer = 0;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

private:
    // The document's type record, or null.
    CTypeProp* TypeOf() const { return m_pTypeProp; }
    // Painting pieces (paint.cpp, draw_row.cpp). OnDraw's parts, in the order it runs them:
    // the first paint gives the focus back to the window that had it, this pane only recorded as its
    // frame's view;
    void TakeFirstPaint();
    // start-up work (the command line's command, the start-up script), true when it took the paint;
    bool RunStartupWorkAtPaint();
    // the outline's selection following the caret, when the type asks and this is its active view;
    void SyncOutlineAtPaint();
    // the margin (line numbers, mark letters) drawn whole and copied once;
    void DrawMargin(CDC* dc, CFont& font, int textLeft, int top, int pitch);
    // the rows the clip box reaches, each through a one-row bitmap, and the background below them;
    void DrawRows(CDC* dc, CFont& font, int textLeft, int top, int pitch);
    // a row's comparison mark in the margin; the row's background colour;
    COLORREF DrawCompareMark(CDC* dc, int row, int y, int textLeft, int pitch, std::uint16_t marks);
    // over the rows: the box or an empty selection, the room for the composition, the caret.
    void DrawOverlays(CDC* dc);
    void DrawRuler(CDC* dc);
    void DrawLineNumbers(CDC* dc, int firstRow, int count, int x, int y, int pitch);
    void DrawMarkLetters(CDC* dc, int firstRow, int count, int y, int pitch);
    void DrawCaretAndCursorLine(CDC* dc);
    void DrawLineCursor(CDC* dc, int line, bool force);
    void DrawCaret(CDC* dc);
    void InvertBox(CDC* dc, int line1, int column1, int line2, int column2);
    // Draws display row `row` into a one-row DC: background, text runs, selection, end marks.
    void DrawRow(CDC* rowDC, int row, ColourScanState& st, int selStartColumn, int selEndColumn,
                 COLORREF background);
    // The colouring state at the start of a display row, caught up from the nearest row above whose
    // state is known (layout mode) or taken from its logical line (otherwise).
    ColourScanState RowStartState(int row);
    // Colours the part of a long line (outside layout mode) that the window shows, caught up from the
    // colour memo; the column reached, past the window's right edge when the line goes on.
    int ScanShownPart(int line, const char* text, int length, ColourScanState& st, CColourRunSink& sink);
    void SelectionColumnsOfRow(int row, int& selStart, int& selEnd) const;
    // The lock of a document still being read in the background, held while painting reads lines.
    bool m_paintLocked = false;
};

// The text helpers every motion and measure uses.
int StringLengthWithoutNewline(const std::string& text);
int LengthWithoutNewline(const char* text, int length);
const char* TrimmedEnd(const char* text, int length);
bool StartsWith(const char* text, const char* prefix);

// Lays the whole document out into the table unless it is current; stores the wrap column and tab width
// in every view of the document.
void BuildLayout(CZukaDoc& doc, CLayoutList& layout, int wrapColumn);
