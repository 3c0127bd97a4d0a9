// The view's side of the program's private window messages: the records the senders pass by pointer
// and the one message the view posts to itself. The message numbers themselves are the system's one
// table in platform/base/messages.h, shared with the main frame, the script library and the other
// running instances.
//
// Every record is the sender's: the view fills it during the call and keeps nothing, so an answer
// stays as it was when the view changes afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/messages.h"

class CLineList;

// UM_GETSELECTION (wParam): a stream selection {start line, start offset, end line, end offset} in
// display lines and byte offsets, a box selection {top line, bottom line, left column, right column}.
struct SelectionRange {
    std::int32_t v[4];
};

// UM_GETVIEWLINE and UM_GETDOCLINE (lParam): the sender fills `line`, the receiver assigns `text`.
struct LineTextRequest {
    std::int32_t line = 0;
    std::string text;
};

// UM_GETSETTINGS (wParam): the lines are appended to the sender's list.
using MessageStringList = std::vector<std::string>;
// UM_GETLINESTRING (lParam), UM_READCONSOLELINE (wParam), UM_GETDOCPATH and UM_GETDOCTITLE (lParam):
// the text is assigned to the sender's string.
using MessageString = std::string;

// Posted by the view to itself after UM_APPENDOUTPUT: the Output window is repainted once for all the
// texts that arrived before it. Outside the table's range, so no sender can mean anything else by it.
inline constexpr UINT kViewMsgAppendRepaint = 0xBE01;

// Sent to the Output view by this program alone (outside the table's range, as above), the record by
// pointer in wParam: a shell command's output read into line pieces, appended as UM_APPENDOUTPUT
// appends a text, the pieces taken, then the tail text.
struct OutputLinesRecord {
    std::vector<std::unique_ptr<CLineList>> pieces;
    std::string tail;
};
inline constexpr UINT kViewMsgAppendOutputLines = 0xBE02;

// Text that other threads give the Output window, gathered while the window is busy: a thread appends
// under the lock and posts kViewMsgTakeOutputText (wParam: the queue) when nothing is posted yet; the
// view takes all that has gathered and appends it as one text, so that a fast sender (a grep's
// matches) costs one append and one repaint a batch instead of one a line. The queue is the
// application's and outlives every window; `postedTo` is the window a post is on its way to (0: none).
struct OutputTextQueue {
    std::mutex lock;
    std::string text;
    HWND postedTo = nullptr;
};
inline constexpr UINT kViewMsgTakeOutputText = 0xBE03;
