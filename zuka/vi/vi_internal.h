// What the files of the interpreter share among themselves: the command being dispatched, the
// handler numbers of the key index, and small accessors over the application's vi fields.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "zuka/shell/app_core.h"
#include "zuka/text/text_pos.h"
#include "zuka/view/layout/display_pos.h"

class CZukaView;

namespace vi {

// The handlers of the key index, in table order; kFail, the last, refuses the key.
enum Handler : BYTE {
    kCtrlB, kCtrlD, kCtrlE, kCtrlF, kLeft, kTab, kEnter, kCtrlU, kCtrlY, kEscape,
    kRight, kFilter, kRegister, kToShortText, kDollar, kPercent, kAmpersand, kMarkLine, kSentenceBack,
    kSentenceForward, kPlus, kFindReverse, kMinus, kSearch, kZero, kColon, kFindRepeat, kShift,
    kAt, kAppendEnd, kBigWordBack, kChangeToEnd, kDeleteToEnd, kBigWordEnd, kFindChar, kGoto, kTop,
    kInsertFirst, kJoin, kBottom, kMiddle, kSearchNext, kOpenAbove, kPutBefore, kOutlineToggle,
    kReplaceInsert, kSubstituteLine, kBigWordRight, kDeleteBack, kYankLine, kZ, kSection, kFirstNonBlank,
    kAppend, kWordBack, kOperator, kWordEnd, kDown, kUp, kInsert, kMark, kOpenBelow, kPut, kOutline,
    kReplaceChar, kSubstitute, kUndo, kRedo, kSelectLines, kWordRight, kDeleteChar, kParagraphBack,
    kColumn, kParagraphForward, kToggleCase, kSearchPrev, kFail,
    kHandlerCount
};

// The handler of a key 2-126; kFail outside.
Handler HandlerOf(unsigned key);

// How a key ends.
enum class Ending { kReturn, kWait, kDone, kMotionDone, kFail };

// The command being dispatched.
struct Command {
    CZukaView* view;
    BYTE key;
    UINT repeatCount;
    UINT noAutoIndent;
    int* failFlag;
    DWORD count;       // the count, 1 when none
    DWORD firstCount;  // the first count, 1 when none
};

// The application's vi fields.
inline BYTE& PendingOp() { return reinterpret_cast<BYTE&>(ZukaAppCore().m_viPendingOperator[0]); }
inline BYTE& MotionKey() { return reinterpret_cast<BYTE&>(ZukaAppCore().m_viPendingOperator[1]); }
inline CViState& State() { return ZukaAppCore().m_vi; }
inline DWORD ViOptions() { return ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->viOptions : 0; }
inline DWORD EditOptions() { return ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->editOptions : 0; }
inline bool IsOperator(BYTE op) {
    return op == 'c' || op == 'd' || op == 'y' || op == '<' || op == '>' || op == '!' || op == 'v';
}

// The pending operator changes the text, so its keys belong to the repeat record ("y", "v" and "!"
// start no record: their keys must not run on into the record of the last change).
inline bool RecordsChange(BYTE op) { return op == 'c' || op == 'd' || op == '<' || op == '>'; }

// The register the next yank, delete or put uses: the chosen one, else the unnamed register.
std::string& CurrentRegister();
// The kind of the current register becomes `lineWise`; a short text has no kind.
void SetRegisterKind(bool lineWise);

// The endings (normal.cpp).
void FullReset();
void Fail(CZukaView* view, const char* message);
void Show();
// The status text a key string held back, shown once when the outermost run ends.
void ShowHeldStatus();

// Positions and text (operators.cpp).
int LineCount(const CZukaView* view);  // display lines
// The position just after display line `line`: the start of the next line, or the end of the last.
DisplayPos AfterLine(const CZukaView* view, int line);
// The input method of the view: open state recorded in state bit 0x40, then closed.
void RecordAndCloseIme(CZukaView* view);
void ReopenIme(CZukaView* view);

// A cursor past the end of its display line's text stands on the last character (a double-byte one on
// its first byte), as everywhere in command mode; an empty line keeps offset 0.
void ClampOntoLastChar(CZukaView* view);

// The empty row behind a final line end is no line of vi's: a cursor left there by a command goes up to
// the last line, at offset 0; true when it moved.
bool StepOffEmptyLastRow(CZukaView* view);

// Deletes count whole display lines from the cursor into the current register; the lines deleted.
int DeleteLines(CZukaView* view, DWORD count);

// Runs `keys` through the interpreter one byte at a time, stopping when an ex command closed the view
// or a mapping chain unwinds; false when the run stopped early.
bool FeedKeys(CZukaView* view, const std::string& keys, int* failFlag = nullptr);

// The parts of the key interpreter (normal.cpp, arguments.cpp, handlers.cpp).
void FinishKey(Command& cmd, Ending ending);
void InsertSelectionRange(CZukaView* view);
void RunCommandLine(CZukaView* view);
// An ex line on the view; notes when it closed the view's document.
void RunExLine(CZukaView* view, const std::string& command);
bool ViewAlive(const CZukaView* view);
Ending MotionArgument(Command& cmd);     // the key after a motion prefix ("f", "'", "[" ...)
Ending ReplaceArgument(Command& cmd);    // the character of "r"
Ending ShortTextArgument(Command& cmd);  // the slot of "#"
Ending ScrollArgument(Command& cmd);     // the place of "z"
Ending ShiftLineForm(Command& cmd);      // the second key of ">>" or "<<"
bool SelectionCommand(Command& cmd);     // a key on a stream selection: true when the selection took it
Ending Dispatch(Command& cmd);           // the command's own handler, by key

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A key's code is a letter's.
inline bool IsLetter(unsigned key) { return (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z'); }

// An ex command runs for each line of :g, which keeps its messages quiet.
inline bool InsideGlobal() { return ZukaAppCore().m_vi.m_quiet; }
// An ex command's message on the status bar.
void ShowStatus(const std::string& text);

// The last counts were taken by a motion; the command's own are these.
inline DWORD CmdCount() { return State().m_viCmdCount; }
inline DWORD CmdFirstCount() { return State().m_viCmdFirstCount; }

}  // namespace vi
