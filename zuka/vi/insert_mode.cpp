// Insert mode as vi enters and leaves it: the five ways StartViInsert takes its text, the count
// repetition when it ends, key strings run as typed keys, and Escape's return to command mode.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ui/input/ime.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/document/doc.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/input/queued_keys.h"
#include "zuka/view/view.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"
#include "zuka/vi/vi_messages.h"

using namespace vi;

namespace {

constexpr DWORD kViOptionRestoreImeOnInsert = 0x4;

// The text of an insert inside a register run or a directive: up to an Escape that does not follow
// Ctrl+V, which is consumed; the Ctrl+V bytes stay.
std::string TakeUntilEscape(const char*& cursor) {
    std::string text;
    const char* p = cursor;
    while (*p) {
        if (*p == 27 && (p == cursor || p[-1] != 22)) {
            ++p;
            break;
        }
        text.push_back(*p++);
    }
    cursor = p;
    return text;
}

// The text of an insert its count `recorded` typed, typed instead `count` times; a text that is not
// `recorded` copies of one piece (capped at the insert limit) is taken as one piece.
std::string RepeatedInsert(const std::string& text, int recorded, UINT count) {
    const std::size_t copies = static_cast<std::size_t>(std::max(recorded, 1)), wanted = std::max<UINT>(count, 1);
    if (copies == wanted) return text;
    std::string one = text;
    if (text.size() % copies == 0) {
        const std::size_t size = text.size() / copies;
        bool whole = true;
        for (std::size_t i = size; whole && i < text.size(); i += size) whole = text.compare(i, size, text, 0, size) == 0;
        if (whole) one.resize(size);
    }
    const std::size_t n = std::max<std::size_t>(1, std::min<std::size_t>(wanted, kViInsertCap / one.size()));
    if (n < wanted) ViewServices().ShowMessage(kInsertTooBig, MB_OK);
    std::string out = one;
    RepeatString(&out, static_cast<std::uint32_t>(n));
    return out;
}

}  // namespace

bool vi::FeedKeys(CZukaView* view, const std::string& keys, int* failFlag) {
    CViState& st = State();
    // The keys are painted once, when they are all done.
    const CQueuedKeys queued;
    for (const char c : keys) {
        view->ViProcessKey(static_cast<unsigned char>(c), 1, 0, failFlag);
        if (st.m_closedView == view || st.m_mappingAborted) return false;
    }
    return true;
}

void CZukaView::ExecuteViKeys(const char* keys) {
    if (!keys) return;
    // A key string is queued keys: its window is painted once, by the loop, after its last key, not
    // at every key's step (which a user could not see anyway).
    const CQueuedKeys queued;
    CViState& st = State();
    DWORD& appState = ZukaAppCore().m_state;
    const bool outer = !(appState & kViStateRunningKeys);
    const char* saved = st.m_viKeyStringCursor;
    appState |= kViStateRunningKeys;
    const std::string copy = keys;
    st.m_closedView = nullptr;
    if (outer) st.m_mappingAborted = false;
    for (st.m_viKeyStringCursor = copy.c_str(); st.m_viKeyStringCursor && *st.m_viKeyStringCursor;) {
        const auto byte = static_cast<unsigned char>(*st.m_viKeyStringCursor++);
        ViProcessKey(byte, 1, 0, nullptr);
        // A view whose document an ex command closed is touched no more.
        if (st.m_closedView == this || st.m_mappingAborted) break;
    }
    const bool closed = st.m_closedView == this;
    if (outer) {
        appState &= ~kViStateRunningKeys;
        st.m_viKeyStringCursor = nullptr;
        st.m_mappingAborted = false;
        ShowHeldStatus();
    } else {
        st.m_viKeyStringCursor = saved;
    }
    if (!closed) CloseUndoGroup();
}

void CZukaView::StartViInsert(UINT count, bool insert) {
    CViState& st = State();
    DWORD& appState = ZukaAppCore().m_state;
    const CTypeProp* type = m_pTypeProp;
    const bool softTabs = type && (type->option & kTypeOptSoftTabs);
    const auto put = [&](const std::string& text) {
        if (text.empty()) return;
        if (insert)
            InsertKeepingRules(text.data(), static_cast<int>(text.size()), 1, 0);
        else
            OverwriteText(text.data(), static_cast<int>(text.size()));
    };
    ZukaAppCore().m_viTypedCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viCount = 0;
    ZukaAppCore().m_viTypedDigits = 0;
    if (st.m_replaying) {
        // A "." replay types the recorded text again, as many times as the count in effect: the
        // record holds the text once for each time its own count typed it.
        if (!st.m_viLastInsertText.empty()) {
            if (!st.m_viChangeKeys.empty() && std::strchr("iaAIoOR", st.m_viChangeKeys[0]))
                st.m_viLastInsertText = RepeatedInsert(st.m_viLastInsertText, st.m_viLastChangeCount, count);
            std::string text = st.m_viLastInsertText;
            if (softTabs) text = ExpandTabs(text, OffsetToColumn(m_cursor.line, m_cursor.offset), type->TabStop());
            put(text);
        }
        // The Escape that ended the recorded insert steps left, also when it typed nothing.
        st.m_moveLeftAfterReplay = true;
        RemoveUnusedAutoIndent(false);
        if (PendingOp() == 'R') PendingOp() = 0;
        return;
    }
    // The document's on-save directive, whose keys run as a key string: its insert takes the text as
    // an "@" register does (once, up to an Escape that does not follow Ctrl+V), before the key-string
    // case below would read the same keys as a key string's.
    const CZukaDoc* doc = GetDocument();
    if ((appState & kViStateRunningKeys) && st.m_viKeyStringCursor && doc && doc->m_saveNotes.m_bOnSaveRunning) {
        put(TakeUntilEscape(st.m_viKeyStringCursor));
        if (m_cursor.offset > 0) MoveLeft(1, true);
        if (PendingOp() == 'R') PendingOp() = 0;
        // The insert is whole: its change (a "c" before it included) is one undo step.
        CloseUndoGroup();
        return;
    }
    if ((appState & kViStateRunningKeys) && st.m_viKeyStringCursor) {
        // A key string: up to Escape; Ctrl+T takes the next byte as it is.
        std::string text;
        const char*& p = st.m_viKeyStringCursor;
        bool escaped = false;
        while (*p) {
            if (*p == 27) {
                ++p;
                escaped = true;
                break;
            }
            if (*p == 20 && p[1]) ++p;
            text.push_back(*p++);
        }
        // The repeated text is capped as a typed insert is.
        if (!text.empty()) {
            std::int64_t n = std::max<std::int64_t>(count, 1);
            if (n * static_cast<std::int64_t>(text.size()) > kViInsertCap) {
                ViewServices().ShowMessage(kInsertTooBig, MB_OK);
                n = std::max<std::int64_t>(kViInsertCap / static_cast<std::int64_t>(text.size()), 1);
            }
            RepeatString(&text, static_cast<std::uint32_t>(n));
            if (insert)
                InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
            else
                OverwriteText(text.data(), static_cast<int>(text.size()));
        }
        if (escaped && m_cursor.offset > 0) MoveLeft(1, true);
        if (PendingOp() == 'R') PendingOp() = 0;
        CloseUndoGroup();
        return;
    }
    if ((appState & kViStateRunningAt) && st.m_viAtCursor) {
        // An "@" register: once, up to its Escape.
        put(TakeUntilEscape(st.m_viAtCursor));
        if (m_cursor.offset > 0) MoveLeft(1, true);
        if (PendingOp() == 'R') PendingOp() = 0;
        CloseUndoGroup();
        return;
    }
    // Interactive: the user types the text.
    if (EditOptions() & kEditOptionOneUndoPerInsert) OpenUndoGroup();
    if ((ViOptions() & kViOptionRestoreImeOnInsert) && (appState & kViStateImeWasOpen)) ReopenIme(this);
    appState &= ~kViStateCommandMode;
    if (insert)
        appState &= ~kViStateOverwrite;
    else
        appState |= kViStateOverwrite;
    ZukaAppCore().UpdateModeIndicator();
    st.m_viInsertStarted = 1;
    st.m_viLastInsertText.clear();
    st.m_viInsertCount = std::max<UINT>(count, 1);
    InvalidateCursor();
    UpdateImeWindow();
}

void CZukaView::EndViInsert() {
    CViState& st = State();
    // Every plain motion ends a running insert through here; without one there is no insert group to
    // close, and closing would cut short a group a command holds open around its motions (a "." replay,
    // a put).
    if (!st.m_viInsertStarted) return;
    if (st.m_viInsertStarted && st.m_viInsertCount > 1 && !st.m_viLastInsertText.empty()) {
        std::string one = st.m_viLastInsertText;
        if (m_pTypeProp && (m_pTypeProp->option & kTypeOptSoftTabs)) {
            std::string expanded;
            for (const char c : one) {
                if (c == '\t')
                    expanded.append(m_pTypeProp->TabStop(), ' ');
                else
                    expanded.push_back(c);
            }
            one = expanded;
        }
        // In 64 bits: the product of a count and a length never wraps to a small number.
        std::int64_t n = st.m_viInsertCount;
        if (n * static_cast<std::int64_t>(one.size()) > kViInsertCap) {
            ViewServices().ShowMessage(kInsertTooBig, MB_OK);
            n = kViInsertCap / static_cast<std::int64_t>(one.size());
        }
        if (n > 1) {
            std::string text = one;
            RepeatString(&text, static_cast<std::uint32_t>(n - 1));
            st.m_viInsertStarted = 0;  // the repeat is no typing of its own
            if (st.m_viChangeKeys == "R")
                OverwriteText(text.data(), static_cast<int>(text.size()));
            else
                InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
            st.m_viLastInsertText += text;
        }
    }
    st.m_viInsertStarted = 0;
    CloseUndoGroup();
}

bool CZukaView::ViCursorAtLineEnd() const {
    return m_cursor.offset >= GetDisplayLineLengthNoEol(m_cursor.line);
}

// ---- Escape --------------------------------------------------------------------------------------------

void CZukaAppCore::CancelMode(CZukaView* view) {
    if (!view) return;
    CViState& st = m_vi;
    if (m_state & kViStateCmdLineOpen) {
        // A ":", "/" or "?" line is given up (an operator's search with it, and the record it began).
        if (PendingOp() != ':') RecordAndCloseIme(view);
        ClearCmdLine();
        EmptyCmdLineText();
        SetStatusText(std::string());
        return;
    }
    view->m_cursorColumn = view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset);
    view->EnsureCursorVisible(false);
    view->UpdateCaret(false);
    const bool viOn = m_pOptions && (m_pOptions->viOptions & kViOptionAvailable);
    if (!viOn) {
        view->ClearSelection();
        return;
    }
    if (view->m_bViSuppressChar && view->HasSelection()) {
        view->DeleteSelection(0, 0);
        view->m_bViSuppressChar = 0;
    } else if (view->HasSelection() && (m_pOptions->editOptions & 0x10000)) {
        view->ClearSelection();
        return;
    }
    SetStatusText(std::string());
    if (!(m_state & kViStateCommandMode)) {
        RecordAndCloseIme(view);
        // Leaving insert mode.
        view->RemoveUnusedAutoIndent(false);
        const bool inserting = st.m_viInsertStarted != 0;
        view->EndViInsert();
        m_state |= kViStateCommandMode;
        m_state &= ~kViStateOverwrite;
        if (view->m_cursor.offset > 0 || inserting) {
            const CursorRow row = RowOf(*view, view->m_cursor.line);
            if (view->m_cursor.offset > 0 && (inserting || view->m_cursor.offset >= row.textLength))
                view->MoveLeft(1, true);
        }
    } else if (PendingOp() == 0 && MotionKey() == 0 && m_cmdLineText.size() <= 1) {
        if (view->HasSelection()) view->ClearSelection();
        return;
    }
    m_viTypedCount = m_viFirstCount = m_viCount = 0;
    m_viTypedDigits = 0;
    PendingOp() = MotionKey() = 0;
    if (PendingOp() == 'R') PendingOp() = 0;
    EmptyCmdLineText();
    UpdateModeIndicator();
    m_state &= ~(kViStateAppendRegister | kViStateCmdLineOpen);
    ResetYankRegister();
    view->ClearSelection();
    view->InvalidateCursor();
}
