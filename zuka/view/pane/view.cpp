// The view object: construction and destruction, the process-wide state the frame and splitter share
// with it, the editability test and the command table.
#include "zuka/view/view.h"

#include "platform/ui/input/ime.h"
#include "platform/ui/paint/dc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/pane/view_commands.h"
#include "zuka/view/view_services.h"

namespace {

// Counts the constructed CZukaView objects, raised in the constructor and lowered in the
// destructor. The destructor acts on it reaching 0, so a change that creates or destroys views by
// another route must keep the two sides balanced. It is a plain int with no locking.
int g_liveViews = 0;
// Hands a document to the constructor, which takes no arguments. The constructor reads it but does
// not clear it, so the value stays in force for later views until SetDocumentForNextView is called
// again. Nothing here takes ownership of the document.
CZukaDoc* g_docForNextView = nullptr;

// Reads one DWORD option word chosen by pointer to member, so that callers share a single null
// check. A call such as AppOptionWord(&CAppOptions::editOptions) picks the word, and the caller
// then masks out the flag it wants.
DWORD AppOptionWord(DWORD CAppOptions::*field) {
    const CAppOptions* options = ZukaApp().options;
    // Without an options object the word reads as 0, which makes every flag tested against it look
    // switched off. CanEdit, for instance, then does not refuse a write-protected document on that
    // ground.
    return options ? options->*field : 0;
}

}  // namespace

// Returns a reference to one shared object, so writes through it are seen by all later callers.
// The view pointers in it are not owned, which is why the destructor of a view has to clear those
// that name it.
CViewAppState& ZukaViewApp() {
    // The function-local static is built on the first call, so code running during static
    // initialisation elsewhere can use it without depending on the order in which source files are
    // initialised.
    static CViewAppState state;
    return state;
}

// Gives callers a reference in all cases, so they can chain a call onto it without testing for
// null. The lookup is repeated on each call, so a services object installed or replaced later is
// picked up without further work.
CViewServices& ViewServices() {
    static CViewServices none;
    // The cast yields null both when the application's pointer is null and when the object behind
    // it is not a CViewServices. Both cases lead to the same fallback.
    auto* services = dynamic_cast<CViewServices*>(ZukaApp().services);
    return services ? *services : none;
}

int CZukaView::LiveViewCount() { return g_liveViews; }
// Must be called before the view is constructed, because the constructor is the one place the
// pointer is read. The document has to stay alive for as long as the pointer is set and views may
// still be created; passing null makes later views start without a type.
void CZukaView::SetDocumentForNextView(CZukaDoc* doc) { g_docForNextView = doc; }

// One record for the whole process, returned by reference so that the code arranging a split and
// the new view work on the same data. Because there is only one, two splits cannot be pending with
// different positions at once.
CZukaView::PendingSplit& CZukaView::PendingSplitPosition() {
    static PendingSplit pending;
    return pending;
}

// Runs before any window exists, so it only takes over state: the type settings of the announced
// document, the pending split position and the live count. Work that needs a window waits for
// OnCreate.
CZukaView::CZukaView() {
    // With no document announced, m_pTypeProp and m_measuredTypeName keep their initial values.
    // RebuildLayout can supply the type pointer later, once the view has a document.
    if (g_docForNextView) {
        // The pointer is borrowed from the document and may be null. IsLayoutMode and
        // IsLogicalNumbering test it before use for that reason, and new code reading it needs the
        // same test.
        m_pTypeProp = g_docForNextView->GetTypeProp();
        // The name is kept beside the pointer, so the type can still be identified by name after
        // m_pTypeProp has been pointed at another type.
        if (m_pTypeProp) m_measuredTypeName = m_pTypeProp->GetName();
    }
    PendingSplit& split = PendingSplitPosition();
    // A leftover line from an earlier split must not carry over into an ordinary new view, so it
    // goes back to 0. While a split is pending the position is left alone for the new pane. Only
    // the line is reset here; the other fields keep their values.
    if (!split.pending) split.cursor.line = 0;
    ++g_liveViews;
}

// Takes this view out of the process-wide state. The shared records outlive the view, so a pointer
// to it left in one of them would dangle and could be followed by the next code that reads it.
CZukaView::~CZukaView() {
    if (m_hIMC) ImmReleaseContext(m_hWnd, m_hIMC);
    // The count has to drop before the test that follows. With two views open, closing the first
    // takes it from 2 to 1 and nothing more happens; closing the second takes it from 1 to 0 and
    // runs the last-view steps.
    --g_liveViews;
    // Reached only by the last view. The new-file command is posted when the keep-open option is
    // set and the application is not exiting; without the second condition, shutting down would
    // ask for a fresh document as its last window closed.
    if (g_liveViews == 0) {
        // Closing the last document window may open an empty one; the view is being destroyed, so the
        // command is posted, not sent.
        if ((AppOptionWord(&CAppOptions::appOptions) & kAppOptionKeepDocumentOpen) &&
            !(ZukaApp().state & kAppStateExiting))
            ViewServices().PostCommandToMainFrame(kIdFileNew);
        // Sits outside the condition on the posted command, so it runs whenever the last view
        // goes, including during exit and with the keep-open option off.
        ViewServices().ChangeToHomeDir();
    }
    if (m_repeatTimer) KillTimer(m_repeatTimer);
    CViewAppState& app = ZukaViewApp();
    // The active view and active document are cleared as a pair, and only when this view is the
    // active one. If another view has already become active, its entries must survive the
    // destruction of this one.
    if (app.activeView == this) {
        app.activeView = nullptr;
        app.activeDoc = nullptr;
    }
    // Checked separately from the active view, since a script may be tied to a view that is not
    // the active one. The same holds for the focus window below.
    if (app.scriptView == this) app.scriptView = nullptr;
    if (app.lastFocusWindow == this) app.lastFocusWindow = nullptr;
    // The application's pointer is compared with the CViewObserver part of this object. With
    // several base classes that part can lie at a different address from the view itself, so the
    // cast makes the comparison use the matching base address.
    if (ZukaApp().outputView == static_cast<CViewObserver*>(this)) ZukaApp().outputView = nullptr;
}

// Returning -1 from the creation handler makes the framework abandon the window, so either failure
// here means the view never comes up. Returning 0 lets creation go on.
int CZukaView::OnCreate(CREATESTRUCT* cs) {
    // The base class goes first: its part of the setup must have succeeded before anything is
    // attached to the window.
    if (CView::OnCreate(cs) == -1) return -1;
    // A failed drop registration is treated as a failed creation, not as a view that merely lacks
    // drag and drop.
    if (!m_dropTarget.Register(this)) return -1;
    return 0;
}

// The downcast is unchecked, so the observer must only ever be attached to a CZukaDoc. A null
// document passes through as null, and CanEdit, GetReadOnlyState and RebuildLayout all test for
// it.
CZukaDoc* CZukaView::GetDocument() const { return static_cast<CZukaDoc*>(CViewObserver::GetDocument()); }

// Null when the view has no parent splitter or when that splitter is of another class. The checked
// cast covers both, so callers need one null test only.
CChildSplitterWnd* CZukaView::GetSplitter() const { return dynamic_cast<CChildSplitterWnd*>(GetParentSplitter()); }

// Looked up afresh on each call, not cached, and null when the parent frame is missing or is not a
// CChildFrame.
CChildFrame* CZukaView::GetChildFrame() const { return dynamic_cast<CChildFrame*>(GetParentFrame()); }

// The layout belongs to the splitter, not to the view, so panes under the same splitter work on
// one shared list. A change made through one pane is therefore seen by the others.
CLayoutList* CZukaView::GetLayout() const {
    CChildSplitterWnd* splitter = GetSplitter();
    // The address points inside the splitter object, so it is valid only while the splitter lives
    // and must not be kept beyond that or deleted. A view outside a splitter gets null.
    return splitter ? &splitter->m_layout : nullptr;
}

// Answers whether text may be changed at this moment. The result depends on application state,
// load progress and options that can change while the view is open, so ask again before each edit
// instead of storing the answer.
bool CZukaView::CanEdit() const {
    // Browse mode overrides everything else and is tested first, so it refuses edits whatever the
    // document or the options say.
    if (ZukaApp().state & kAppStateBrowse) return false;
    const CZukaDoc* doc = GetDocument();
    // A view with no document has nothing to edit, and the tests below read through this pointer.
    if (!doc) return false;
    // The rest of the file is still arriving: edits would race the reader and be lost under it.
    if (doc->GetDelayState() != kDelayNone) return false;
    // Either bit alone counts as protection: a request to open read-only, or a file that cannot be
    // written.
    const std::uint8_t writeProtect = kProtectReadOnlyRequest | kProtectNotWritable;
    // Protection blocks editing only when the option asks for it. With the option off, a protected
    // document can still be edited in memory: CanEdit returns true while GetReadOnlyState returns
    // 1 for the same document.
    if ((AppOptionWord(&CAppOptions::editOptions) & kEditOptionReadOnlyNoEdit) && (doc->m_file.m_protect & writeProtect))
        return false;
    return true;
}

// Returns 2 for browse mode, 1 for a protected document and 0 otherwise. It reports status and is
// no substitute for CanEdit, since it ignores both the load state and the option that ties
// protection to editing.
int CZukaView::GetReadOnlyState() const {
    // Browse mode wins over file protection, so a protected document viewed in browse mode gives
    // 2, not 1.
    if (ZukaApp().state & kAppStateBrowse) return 2;
    const CZukaDoc* doc = GetDocument();
    // A missing document falls through to 0, where CanEdit would refuse; 0 therefore does not mean
    // that editing is possible.
    if (doc && (doc->m_file.m_protect & (kProtectReadOnlyRequest | kProtectNotWritable))) return 1;
    return 0;
}

bool CZukaView::IsLayoutMode() const {
    // The force flag is enough by itself, even with no type settings. Without it, the type must
    // exist and have the layout bit set.
    return m_bForceLayout || (m_pTypeProp && (m_pTypeProp->option & kTypeOptLayout));
}

bool CZukaView::IsLogicalNumbering() const {
    // The type pointer is tested again because IsLayoutMode can be true through the force flag
    // alone, with m_pTypeProp still null. Logical numbering therefore needs layout mode and a type
    // that asks for it; a forced layout without a type gives false.
    return IsLayoutMode() && m_pTypeProp && (m_pTypeProp->option & kTypeOptLogicalNumbers);
}

void CZukaView::RebuildLayout() {
    // The document took a type that wraps: the view lays itself out for it as for any type change.
    CZukaDoc* doc = GetDocument();
    // With no document there are neither lines nor a type to lay out, so the view keeps its
    // current settings.
    if (!doc) return;
    // The pointer is refreshed before the settings are applied, so that IsLayoutMode and
    // IsLogicalNumbering already answer for the new type while ApplyTypeSettings runs. It may
    // become null here if the document has no type.
    m_pTypeProp = doc->GetTypeProp();
    // The lines come from the document and the layout from the splitter, so the second argument is
    // null for a view outside a splitter.
    ApplyTypeSettings(&doc->m_lines, GetLayout());
}

// ---- Text helpers ------------------------------------------------------------------------------------

int LengthWithoutNewline(const char* text, int length) {
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    // A negative length skips the loop and comes out as 0. Otherwise the loop has dropped the
    // whole run of trailing CR and LF characters, not just one line end: "ab\r\n" with length 4
    // gives 2, "a\n\n" with 3 gives 1, and a lone "\n" gives 0. Breaks followed by other text
    // stay.
    return length < 0 ? 0 : length;
}

// Works on the string's stored size, so an embedded NUL counts as an ordinary character. The
// result is in bytes, not in displayed characters, and the string itself is not changed.
int StringLengthWithoutNewline(const std::string& text) {
    return LengthWithoutNewline(text.data(), static_cast<int>(text.size()));
}

// Returns a pointer one past the last character kept, so the caller can treat text up to it as a
// half-open range. The buffer is not modified and needs no terminating NUL.
const char* TrimmedEnd(const char* text, int length) {
    // For length 0 this gives text itself, an empty range, without reading a character.
    if (length < 1) return text + length;
    // For "ab\r\n" with length 4 the trimmed length is 2, so the result points at the '\r'. A text
    // made only of line breaks gives back its own start.
    return text + LengthWithoutNewline(text, length);
}

// Case-sensitive comparison, byte by byte. When the prefix is not empty, text must be a valid
// NUL-terminated string, as it is read without a null check.
bool StartsWith(const char* text, const char* prefix) {
    // An empty or null prefix matches nothing, unlike the usual convention that every string
    // starts with the empty one. An unset prefix therefore never triggers whatever the caller does
    // on a match.
    if (!prefix || !*prefix) return false;
    // The loop cannot run past the end of a shorter text: its NUL differs from the current prefix
    // character and ends the comparison. "a" against "ab" stops at the second character and gives
    // false.
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

// ---- Command table -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZukaView, CView)
ON_COMMAND(kIdNextPane, &CZukaView::OnNextPane)
ON_UPDATE_COMMAND_UI(kIdNextPane, &CZukaView::OnUpdateNextPane)
ON_COMMAND(kIdPrevPane, &CZukaView::OnPrevPane)
ON_UPDATE_COMMAND_UI(kIdPrevPane, &CZukaView::OnUpdateNextPane)
ON_COMMAND(kIdSplitPane, &CZukaView::OnSplitPane)
ON_UPDATE_COMMAND_UI(kIdSplitPane, &CZukaView::OnUpdateSplitPane)
ON_COMMAND(kIdGrowPane, &CZukaView::OnGrowPane)
ON_UPDATE_COMMAND_UI(kIdGrowPane, &CZukaView::OnUpdateResizePane)
ON_COMMAND(kIdShrinkPane, &CZukaView::OnShrinkPane)
ON_UPDATE_COMMAND_UI(kIdShrinkPane, &CZukaView::OnUpdateResizePane)
ON_COMMAND(CZukaView::kIdCursorLeft, &CZukaView::OnCursorLeft)
ON_COMMAND(CZukaView::kIdCursorRight, &CZukaView::OnCursorRight)
ON_COMMAND(CZukaView::kIdCursorUp, &CZukaView::OnCursorUp)
ON_COMMAND(CZukaView::kIdCursorDown, &CZukaView::OnCursorDown)
ON_COMMAND(CZukaView::kIdWordRight, &CZukaView::OnWordRight)
ON_COMMAND(CZukaView::kIdWordLeft, &CZukaView::OnWordLeft)
ON_COMMAND(CZukaView::kIdCursorLineStart, &CZukaView::OnCursorLineStart)
ON_COMMAND(CZukaView::kIdSelectToLineStart, &CZukaView::OnSelectToLineStart)
ON_COMMAND(CZukaView::kIdTextStart, &CZukaView::OnTextStart)
ON_COMMAND(CZukaView::kIdSelectToTextStart, &CZukaView::OnSelectToTextStart)
ON_COMMAND(CZukaView::kIdCursorLineEnd, &CZukaView::OnCursorLineEnd)
ON_COMMAND(CZukaView::kIdSelectToLineEnd, &CZukaView::OnSelectToLineEnd)
ON_COMMAND(CZukaView::kIdTextEnd, &CZukaView::OnTextEnd)
ON_COMMAND(CZukaView::kIdSelectToTextEnd, &CZukaView::OnSelectToTextEnd)
ON_COMMAND(CZukaView::kIdSelectNextPage, &CZukaView::OnSelectNextPage)
ON_COMMAND(CZukaView::kIdSelectPrevPage, &CZukaView::OnSelectPrevPage)
ON_COMMAND(CZukaView::kIdJumpToMatch, &CZukaView::OnJumpToMatch)

// Insertion and deletion
ON_COMMAND(CZukaView::kIdShiftRight, &CZukaView::OnShiftRight)
ON_COMMAND(CZukaView::kIdShiftLeft, &CZukaView::OnShiftLeft)

// Pages and jumps
ON_COMMAND(CZukaView::kIdJump, &CZukaView::OnJump)
ON_COMMAND(CZukaView::kIdNextPage, &CZukaView::OnNextPage)
ON_COMMAND(CZukaView::kIdPrevPage, &CZukaView::OnPrevPage)
ON_COMMAND(CZukaView::kIdViewNextPage, &CZukaView::OnViewNextPage)
ON_COMMAND(CZukaView::kIdViewPrevPage, &CZukaView::OnViewPrevPage)
ON_COMMAND(CZukaView::kIdExposeTop, &CZukaView::OnExposeTop)
ON_COMMAND(CZukaView::kIdExposeBottom, &CZukaView::OnExposeBottom)
ON_COMMAND(CZukaView::kIdExposeLeft, &CZukaView::OnExposeLeft)
ON_UPDATE_COMMAND_UI(CZukaView::kIdExposeLeft, &CZukaView::OnUpdateExposeLeft)
ON_COMMAND(CZukaView::kIdExposeRight, &CZukaView::OnExposeRight)

// Keys and view services
ON_UPDATE_COMMAND_UI(32818, &CZukaView::OnUpdateEditCommand)  // 行頭に文字入力
ON_UPDATE_COMMAND_UI(32819, &CZukaView::OnUpdateEditCommand)  // 行末に文字入力
ON_UPDATE_COMMAND_UI(32843, &CZukaView::OnUpdateEditCommand)  // 今日の日付
ON_UPDATE_COMMAND_UI(32844, &CZukaView::OnUpdateEditCommand)  // 現在の時刻
ON_UPDATE_COMMAND_UI(32927, &CZukaView::OnUpdateEditCommand)  // 改行（ぶら下げインデント）
ON_UPDATE_COMMAND_UI(32928, &CZukaView::OnUpdateEditCommand)  // 直前に空行挿入
ON_UPDATE_COMMAND_UI(32930, &CZukaView::OnUpdateEditCommand)  // 直前にぶら下げインデント行挿入
ON_UPDATE_COMMAND_UI(33060, &CZukaView::OnUpdateEditCommand)  // 前行文字入力
ON_UPDATE_COMMAND_UI(33069, &CZukaView::OnUpdateEditCommand)  // 罫線行・列を次挿入
ON_UPDATE_COMMAND_UI(33070, &CZukaView::OnUpdateEditCommand)  // 罫線行・列を前挿入
ON_UPDATE_COMMAND_UI(33091, &CZukaView::OnUpdateEditCommand)  // １行削除
ON_UPDATE_COMMAND_UI(33167, &CZukaView::OnUpdateEditCommand)  // 予約語入力

// Input assists
ON_COMMAND(CZukaView::kIdNewLine, &CZukaView::OnNewLineKey)
ON_COMMAND(CZukaView::kIdNewLineHanging, &CZukaView::OnNewLineHanging)
ON_COMMAND(CZukaView::kIdOpenLineAbove, &CZukaView::OnOpenLineAbove)
ON_COMMAND(CZukaView::kIdOpenHangingAbove, &CZukaView::OnOpenHangingAbove)
ON_COMMAND(CZukaView::kIdPlainNewLine, &CZukaView::OnPlainNewLine)

// Character input and editing keys

// The editing keys: Backspace, Delete and their word and line forms, Insert, incremental search
ON_COMMAND(CZukaView::kIdBackspace, &CZukaView::OnBackspaceKey)
ON_COMMAND(CZukaView::kIdDeleteKey, &CZukaView::OnDeleteKey)
ON_COMMAND(CZukaView::kIdDeleteWordBack, &CZukaView::OnDeleteWordBack)
ON_COMMAND(CZukaView::kIdDeleteToRowStart, &CZukaView::OnDeleteToRowStart)
ON_COMMAND(CZukaView::kIdDeleteWord, &CZukaView::OnDeleteWord)
ON_COMMAND(CZukaView::kIdDeleteToEnd, &CZukaView::OnDeleteToEnd)
ON_COMMAND(CZukaView::kIdInsertMode, &CZukaView::OnInsertMode)
ON_COMMAND(CZukaView::kIdIncrementalSearch, &CZukaView::OnIncrementalSearch)

// zuka/view/commands
ON_COMMAND_RANGE(CZukaView::kIdConvertFirst, CZukaView::kIdConvertLast, &CZukaView::OnConvertSelection)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdConvertFirst, CZukaView::kIdConvertLast, &CZukaView::OnUpdateConvertSelection)
ON_COMMAND(CZukaView::kIdDeleteBlankLines, &CZukaView::OnDeleteBlankLines)
ON_UPDATE_COMMAND_UI(CZukaView::kIdDeleteBlankLines, &CZukaView::OnUpdateConvertSelection)
ON_COMMAND(CZukaView::kIdSqueezeBlankLines, &CZukaView::OnSqueezeBlankLines)
ON_UPDATE_COMMAND_UI(CZukaView::kIdSqueezeBlankLines, &CZukaView::OnUpdateConvertSelection)
ON_COMMAND_RANGE(CZukaView::kIdWholeSjisToJis, CZukaView::kIdWholeJisToSjis, &CZukaView::OnConvertWholeText)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdWholeSjisToJis, CZukaView::kIdWholeJisToSjis, &CZukaView::OnUpdateConvertWholeText)
ON_COMMAND_RANGE(CZukaView::kIdWholeSjisToEuc, CZukaView::kIdWholeEucToSjis, &CZukaView::OnConvertWholeText)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdWholeSjisToEuc, CZukaView::kIdWholeEucToSjis, &CZukaView::OnUpdateConvertWholeText)
ON_COMMAND(CZukaView::kIdEncryptText, &CZukaView::OnEncryptText)
ON_UPDATE_COMMAND_UI(CZukaView::kIdEncryptText, &CZukaView::OnUpdateCipherCommand)
ON_COMMAND(CZukaView::kIdDecryptText, &CZukaView::OnDecryptText)
ON_UPDATE_COMMAND_UI(CZukaView::kIdDecryptText, &CZukaView::OnUpdateCipherCommand)
ON_COMMAND(CZukaView::kIdInsertFileAtCursor, &CZukaView::OnInsertFileAtCursor)
ON_UPDATE_COMMAND_UI(CZukaView::kIdInsertFileAtCursor, &CZukaView::OnUpdateInsertFileAtCursor)
ON_COMMAND_RANGE(CZukaView::kIdReloadFirst, CZukaView::kIdReloadLast, &CZukaView::OnReload)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdReloadFirst, CZukaView::kIdReloadLast, &CZukaView::OnUpdateDocumentActive)
ON_COMMAND_RANGE(CZukaView::kIdReloadUtf16, CZukaView::kIdReloadUtf16, &CZukaView::OnReload)
ON_UPDATE_COMMAND_UI(CZukaView::kIdReloadUtf16, &CZukaView::OnUpdateDocumentActive)
ON_COMMAND_RANGE(CZukaView::kIdReloadUtf8, CZukaView::kIdReloadUtf8, &CZukaView::OnReload)
ON_UPDATE_COMMAND_UI(CZukaView::kIdReloadUtf8, &CZukaView::OnUpdateDocumentActive)
ON_COMMAND(CZukaView::kIdBindTofa, &CZukaView::OnBindTofa)
ON_UPDATE_COMMAND_UI(CZukaView::kIdBindTofa, &CZukaView::OnUpdateBindTofa)
ON_COMMAND(CZukaView::kIdSmtpSend, &CZukaView::OnSmtpSend)
ON_COMMAND(CZukaView::kIdSaveAsCommand, &CZukaView::OnFileSaveAs)
ON_COMMAND(CZukaView::kIdShowInBrowser, &CZukaView::OnShowInBrowser)
ON_UPDATE_COMMAND_UI(CZukaView::kIdShowInBrowser, &CZukaView::OnUpdateShowInBrowser)

// zuka/view/clipboard, zuka/view/edit
ON_COMMAND(CZukaView::kIdCopy, &CZukaView::OnCopy)
ON_UPDATE_COMMAND_UI(CZukaView::kIdCopy, &CZukaView::OnUpdateCopy)
ON_COMMAND(CZukaView::kIdAppendCopy, &CZukaView::OnAppendCopy)
ON_UPDATE_COMMAND_UI(CZukaView::kIdAppendCopy, &CZukaView::OnUpdateCopy)
ON_COMMAND(CZukaView::kIdQuoteCopy, &CZukaView::OnQuoteCopy)
ON_UPDATE_COMMAND_UI(CZukaView::kIdQuoteCopy, &CZukaView::OnUpdateCopy)
ON_COMMAND(CZukaView::kIdCut, &CZukaView::OnCut)
ON_UPDATE_COMMAND_UI(CZukaView::kIdCut, &CZukaView::OnUpdateCut)
ON_COMMAND(CZukaView::kIdAppendCut, &CZukaView::OnAppendCut)
ON_UPDATE_COMMAND_UI(CZukaView::kIdAppendCut, &CZukaView::OnUpdateCut)
ON_COMMAND(CZukaView::kIdPaste, &CZukaView::OnPaste)
ON_UPDATE_COMMAND_UI(CZukaView::kIdPaste, &CZukaView::OnUpdatePaste)
ON_COMMAND(CZukaView::kIdQuotePaste, &CZukaView::OnQuotePaste)
ON_UPDATE_COMMAND_UI(CZukaView::kIdQuotePaste, &CZukaView::OnUpdatePaste)
ON_COMMAND(CZukaView::kIdBoxPaste, &CZukaView::OnBoxPaste)
ON_UPDATE_COMMAND_UI(CZukaView::kIdBoxPaste, &CZukaView::OnUpdatePaste)
ON_COMMAND(CZukaView::kIdSelectAll, &CZukaView::SelectAll)
ON_COMMAND(CZukaView::kIdBoxSelectMode, &CZukaView::OnToggleBoxSelectMode)
ON_UPDATE_COMMAND_UI(CZukaView::kIdBoxSelectMode, &CZukaView::OnUpdateBoxSelectMode)
ON_COMMAND(CZukaView::kIdRuledLineMode, &CZukaView::OnToggleRuledLineMode)
ON_UPDATE_COMMAND_UI(CZukaView::kIdRuledLineMode, &CZukaView::OnUpdateRuledLineMode)
ON_COMMAND_RANGE(CZukaView::kIdAlignLeft, CZukaView::kIdAlignCentre, &CZukaView::OnAlign)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdAlignLeft, CZukaView::kIdAlignCentre, &CZukaView::OnUpdateAlign)
ON_COMMAND(CZukaView::kIdUnderline, &CZukaView::OnUnderline)
ON_UPDATE_COMMAND_UI(CZukaView::kIdUnderline, &CZukaView::OnUpdateUnderline)
ON_COMMAND(CZukaView::kIdBold, &CZukaView::OnBold)
ON_UPDATE_COMMAND_UI(CZukaView::kIdBold, &CZukaView::OnUpdateBold)
ON_COMMAND_RANGE(CZukaView::kIdLineHeadString, CZukaView::kIdLineEndString, &CZukaView::OnLineString)
ON_COMMAND(CZukaView::kIdWideBlank, &CZukaView::OnWideBlank)
ON_UPDATE_COMMAND_UI(CZukaView::kIdWideBlank, &CZukaView::OnUpdateEditCommand)
ON_COMMAND(CZukaView::kIdBlank, &CZukaView::OnBlank)
ON_UPDATE_COMMAND_UI(CZukaView::kIdBlank, &CZukaView::OnUpdateEditCommand)
ON_COMMAND(CZukaView::kIdTab, &CZukaView::OnTab)
ON_UPDATE_COMMAND_UI(CZukaView::kIdTab, &CZukaView::OnUpdateEditCommand)
ON_COMMAND(CZukaView::kIdCancelMode, &CZukaView::OnCancelMode)
ON_COMMAND_RANGE(CZukaView::kIdWordRightOrDraw, CZukaView::kIdWordRightOrDraw, &CZukaView::OnMoveOrDraw)
ON_COMMAND_RANGE(CZukaView::kIdWordLeftOrDraw, CZukaView::kIdWordLeftOrDraw, &CZukaView::OnMoveOrDraw)
ON_COMMAND_RANGE(CZukaView::kIdScrollUpOrDraw, CZukaView::kIdScrollDownOrDraw, &CZukaView::OnMoveOrDraw)
ON_COMMAND_RANGE(CZukaView::kIdSelectLeftOrErase, CZukaView::kIdSelectLeftOrErase, &CZukaView::OnSelectOrErase)
ON_COMMAND_RANGE(CZukaView::kIdSelectRightOrErase, CZukaView::kIdSelectUpOrErase, &CZukaView::OnSelectOrErase)
ON_COMMAND_RANGE(CZukaView::kIdSelectDownOrErase, CZukaView::kIdSelectDownOrErase, &CZukaView::OnSelectOrErase)
ON_COMMAND_RANGE(CZukaView::kIdSelectWordLeftOrErase, CZukaView::kIdSelectWordRightOrErase, &CZukaView::OnSelectOrErase)
ON_UPDATE_COMMAND_UI(CZukaView::kIdShiftRight, &CZukaView::OnUpdateShift)
ON_UPDATE_COMMAND_UI(CZukaView::kIdShiftLeft, &CZukaView::OnUpdateShift)
ON_UPDATE_COMMAND_UI(CZukaView::kIdFind, &CZukaView::OnUpdateRunsWhenRead)
ON_UPDATE_COMMAND_UI(CZukaView::kIdFindNext, &CZukaView::OnUpdateRunsWhenRead)
ON_UPDATE_COMMAND_UI(CZukaView::kIdFindPrevious, &CZukaView::OnUpdateRunsWhenRead)
ON_UPDATE_COMMAND_UI(CZukaView::kIdFindWordForward, &CZukaView::OnUpdateRunsWhenRead)
ON_COMMAND(CZukaView::kIdDeleteLines, &CZukaView::OnDeleteLines)
ON_COMMAND_RANGE(CZukaView::kIdShortTextFirst, CZukaView::kIdShortTextLast, &CZukaView::OnShortText)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdShortTextFirst, CZukaView::kIdShortTextLast, &CZukaView::OnUpdateShortText)
ON_COMMAND(CZukaView::kIdInsertDocPath, &CZukaView::OnInsertDocPath)
ON_UPDATE_COMMAND_UI(CZukaView::kIdInsertDocPath, &CZukaView::OnUpdateInsertDocPath)
ON_UPDATE_COMMAND_UI_RANGE(33081, 33090, &CZukaView::OnUpdateRegisteredTool)  // スクリプト１..
ON_UPDATE_COMMAND_UI_RANGE(33156, 33165, &CZukaView::OnUpdateRegisteredTool)  // タイプ別スクリプト１..
ON_COMMAND(CZukaView::kIdSelectWordRight, &CZukaView::OnSelectWordRight)
ON_COMMAND(CZukaView::kIdSelectWordLeft, &CZukaView::OnSelectWordLeft)
ON_COMMAND(CZukaView::kIdDuplicateLine, &CZukaView::DuplicateLine)
ON_UPDATE_COMMAND_UI(CZukaView::kIdDuplicateLine, &CZukaView::OnUpdateNoSelectionEdit)
ON_COMMAND(CZukaView::kIdBreaksToLineEnds, &CZukaView::LayoutBreaksToLineEnds)
ON_UPDATE_COMMAND_UI(CZukaView::kIdBreaksToLineEnds, &CZukaView::OnUpdateBreaksToLineEnds)
ON_COMMAND(CZukaView::kIdPageBreak, &CZukaView::InsertPageBreak)
ON_UPDATE_COMMAND_UI(CZukaView::kIdPageBreak, &CZukaView::OnUpdateNoSelectionEdit)
ON_COMMAND(CZukaView::kIdRuledProtect, &CZukaView::OnToggleRuledProtect)
ON_UPDATE_COMMAND_UI(CZukaView::kIdRuledProtect, &CZukaView::OnUpdateRuledProtect)
ON_COMMAND(CZukaView::kIdRepeatCount, &CZukaView::OnRepeatCount)
ON_COMMAND(CZukaView::kIdHalfPageDown, &CZukaView::OnHalfPageDown)
ON_COMMAND(CZukaView::kIdHalfPageUp, &CZukaView::OnHalfPageUp)
ON_COMMAND_RANGE(CZukaView::kIdImeToggle, CZukaView::kIdImeOff, &CZukaView::OnIme)
ON_COMMAND(CZukaView::kIdFontBigger, &CZukaView::OnFontBigger)
ON_UPDATE_COMMAND_UI(CZukaView::kIdFontBigger, &CZukaView::OnUpdateFontBigger)
ON_COMMAND(CZukaView::kIdToggleLayoutMode, &CZukaView::OnToggleLayoutMode)
ON_UPDATE_COMMAND_UI(CZukaView::kIdToggleLayoutMode, &CZukaView::OnUpdateLayoutMode)
ON_COMMAND(CZukaView::kIdToggleLineNumbers, &CZukaView::OnToggleLineNumbers)
ON_UPDATE_COMMAND_UI(CZukaView::kIdToggleLineNumbers, &CZukaView::OnUpdateLineNumbers)
ON_COMMAND(CZukaView::kIdToggleHScrollBar, &CZukaView::OnToggleHScrollBar)
ON_UPDATE_COMMAND_UI(CZukaView::kIdToggleHScrollBar, &CZukaView::OnUpdateHScrollBar)
ON_COMMAND(CZukaView::kIdFontSmaller, &CZukaView::OnFontSmaller)
ON_UPDATE_COMMAND_UI(CZukaView::kIdFontSmaller, &CZukaView::OnUpdateFontSmaller)

// zuka/view/mouse
ON_COMMAND(CZukaView::kIdControlCodeInput, &CZukaView::OnControlCodeInput)
ON_COMMAND(CZukaView::kIdPrevLineChar, &CZukaView::OnPrevLineChar)
ON_COMMAND(CZukaView::kIdFileInfo, &CZukaView::OnFileInfo)
ON_COMMAND(CZukaView::kIdViCommand, &CZukaView::OnViCommand)
ON_COMMAND(CZukaView::kIdReconvert, &CZukaView::OnReconvert)

// zuka/view/rules, the line sort
ON_COMMAND(CZukaView::kIdSortAscending, &CZukaView::OnSortAscending)
ON_UPDATE_COMMAND_UI(CZukaView::kIdSortAscending, &CZukaView::OnUpdateLineOrderCommand)
ON_COMMAND(CZukaView::kIdSortDescending, &CZukaView::OnSortDescending)
ON_UPDATE_COMMAND_UI(CZukaView::kIdSortDescending, &CZukaView::OnUpdateLineOrderCommand)
ON_COMMAND(CZukaView::kIdReverseLines, &CZukaView::OnReverseLines)
ON_UPDATE_COMMAND_UI(CZukaView::kIdReverseLines, &CZukaView::OnUpdateLineOrderCommand)
ON_COMMAND(CZukaView::kIdBlockSort, &CZukaView::OnBlockSort)
ON_UPDATE_COMMAND_UI(CZukaView::kIdBlockSort, &CZukaView::OnUpdateLineOrderCommand)

// zuka/view/rules, ruled lines
ON_COMMAND_RANGE(CZukaView::kIdThinRules, CZukaView::kIdThickRules, &CZukaView::OnRuleStyle)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdThinRules, CZukaView::kIdThickRules, &CZukaView::OnUpdateRuleStyle)
ON_COMMAND(CZukaView::kIdStringRules, &CZukaView::OnRuleStyle)
ON_UPDATE_COMMAND_UI(CZukaView::kIdStringRules, &CZukaView::OnUpdateRuleStyle)
ON_COMMAND(CZukaView::kIdEditRuleString, &CZukaView::OnEditRuleString)
ON_COMMAND_RANGE(CZukaView::kIdEraseUpOnly, CZukaView::kIdEraseDownOnly, &CZukaView::OnSelectOrErase)
ON_COMMAND(CZukaView::kIdRuleRowAfter, &CZukaView::OnRuleRowAfter)
ON_UPDATE_COMMAND_UI(CZukaView::kIdRuleRowAfter, &CZukaView::OnUpdateEditCommand)
ON_COMMAND(CZukaView::kIdRuleRowBefore, &CZukaView::OnRuleRowBefore)
ON_UPDATE_COMMAND_UI(CZukaView::kIdRuleRowBefore, &CZukaView::OnUpdateEditCommand)

// zuka/view/assist
ON_COMMAND_RANGE(CZukaView::kIdNextHeadSymbol, CZukaView::kIdPrevHeadSymbol, &CZukaView::OnHeadSymbol)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdNextHeadSymbol, CZukaView::kIdPrevHeadSymbol, &CZukaView::OnUpdateHeadSymbol)
ON_COMMAND_RANGE(CZukaView::kIdHeadSymbolBackward, CZukaView::kIdHeadSymbolForward, &CZukaView::OnHeadReference)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdHeadSymbolBackward, CZukaView::kIdHeadSymbolForward, &CZukaView::OnUpdateHeadSymbolReference)
ON_COMMAND_RANGE(CZukaView::kIdLineHeadBackward, CZukaView::kIdLineHeadBackward, &CZukaView::OnHeadReference)
ON_UPDATE_COMMAND_UI(CZukaView::kIdLineHeadBackward, &CZukaView::OnUpdateLineHeadReference)
ON_COMMAND_RANGE(CZukaView::kIdLineHeadForward, CZukaView::kIdLineHeadForward, &CZukaView::OnHeadReference)
ON_UPDATE_COMMAND_UI(CZukaView::kIdLineHeadForward, &CZukaView::OnUpdateLineHeadReference)
ON_COMMAND_RANGE(CZukaView::kIdNextKeyword, CZukaView::kIdPrevKeyword, &CZukaView::OnKeyword)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdNextKeyword, CZukaView::kIdPrevKeyword, &CZukaView::OnUpdateKeyword)
ON_COMMAND_RANGE(CZukaView::kIdReferenceBackward, CZukaView::kIdReferenceForward, &CZukaView::OnReferenceInput)
ON_UPDATE_COMMAND_UI(CZukaView::kIdReferenceBackward, &CZukaView::OnUpdateReferenceBackward)
ON_UPDATE_COMMAND_UI(CZukaView::kIdReferenceForward, &CZukaView::OnUpdateReferenceForward)
ON_COMMAND(CZukaView::kIdContinuationInput, &CZukaView::OnContinuationInput)

// zuka/view/commands
ON_COMMAND(CZukaView::kIdSumNumbers, &CZukaView::OnSumNumbers)
ON_UPDATE_COMMAND_UI(CZukaView::kIdSumNumbers, &CZukaView::OnUpdateBoxStatistics)
ON_COMMAND(CZukaView::kIdAverageNumbers, &CZukaView::OnAverageNumbers)
ON_UPDATE_COMMAND_UI(CZukaView::kIdAverageNumbers, &CZukaView::OnUpdateBoxStatistics)
ON_COMMAND(CZukaView::kIdStdDevNumbers, &CZukaView::OnStdDevNumbers)
ON_UPDATE_COMMAND_UI(CZukaView::kIdStdDevNumbers, &CZukaView::OnUpdateBoxStatistics)
ON_COMMAND(CZukaView::kIdInsertDifferences, &CZukaView::OnInsertDifferences)
ON_UPDATE_COMMAND_UI(CZukaView::kIdInsertDifferences, &CZukaView::OnUpdateBoxStatistics)
ON_COMMAND(CZukaView::kIdPasteMetafileImage, &CZukaView::OnPasteMetafileImage)
ON_UPDATE_COMMAND_UI(CZukaView::kIdPasteMetafileImage, &CZukaView::OnUpdatePasteMetafileImage)
ON_COMMAND(CZukaView::kIdCharCodeDump, &CZukaView::OnCharCodeDump)
ON_UPDATE_COMMAND_UI(CZukaView::kIdCharCodeDump, &CZukaView::OnUpdateCharCodeDump)
ON_COMMAND(CZukaView::kIdInsertControlCode, &CZukaView::OnInsertControlCode)
ON_UPDATE_COMMAND_UI(CZukaView::kIdInsertControlCode, &CZukaView::OnUpdateEditCommand)
ON_COMMAND(CZukaView::kIdBrowseMode, &CZukaView::OnBrowseMode)
ON_UPDATE_COMMAND_UI(CZukaView::kIdBrowseMode, &CZukaView::OnUpdateBrowseMode)
ON_COMMAND(CZukaView::kIdCompareDocuments, &CZukaView::OnCompareDocuments)
ON_UPDATE_COMMAND_UI(CZukaView::kIdCompareDocuments, &CZukaView::OnUpdateCompareDocuments)
ON_COMMAND(CZukaView::kIdGoToPartnerLine, &CZukaView::OnGoToPartnerLine)
ON_UPDATE_COMMAND_UI(CZukaView::kIdGoToPartnerLine, &CZukaView::OnUpdateHasComparePartner)
ON_COMMAND(CZukaView::kIdClearCompare, &CZukaView::OnClearCompare)
ON_UPDATE_COMMAND_UI(CZukaView::kIdClearCompare, &CZukaView::OnUpdateHasComparePartner)
ON_COMMAND(CZukaView::kIdNextDiffBoundary, &CZukaView::OnNextDiffBoundary)
ON_UPDATE_COMMAND_UI(CZukaView::kIdNextDiffBoundary, &CZukaView::OnUpdateHasComparePartner)
ON_COMMAND(CZukaView::kIdPrevDiffBoundary, &CZukaView::OnPrevDiffBoundary)
ON_UPDATE_COMMAND_UI(CZukaView::kIdPrevDiffBoundary, &CZukaView::OnUpdateHasComparePartner)
ON_COMMAND(CZukaView::kIdFontMinimum, &CZukaView::OnFontMinimum)
ON_UPDATE_COMMAND_UI(CZukaView::kIdFontMinimum, &CZukaView::OnUpdateFontMinimum)
ON_COMMAND(CZukaView::kIdFontRestore, &CZukaView::OnFontRestore)
ON_UPDATE_COMMAND_UI(CZukaView::kIdFontRestore, &CZukaView::OnUpdateFontRestore)
ON_COMMAND(CZukaView::kIdTakeFromPartner, &CZukaView::OnTakeFromPartner)
ON_UPDATE_COMMAND_UI(CZukaView::kIdTakeFromPartner, &CZukaView::OnUpdateTakeFromPartner)
ON_COMMAND(CZukaView::kIdTakeFromPartnerAndCompare, &CZukaView::OnTakeFromPartnerAndCompare)
ON_UPDATE_COMMAND_UI(CZukaView::kIdTakeFromPartnerAndCompare, &CZukaView::OnUpdateTakeFromPartner)
ON_COMMAND(CZukaView::kIdExternalHelp, &CZukaView::OnExternalHelp)
ON_COMMAND(CZukaView::kIdInsertReservedWord, &CZukaView::OnInsertReservedWord)
ON_COMMAND(CZukaView::kIdRedraw, &CZukaView::OnRedraw)
ON_COMMAND(CZukaView::kIdJumpBack, &CZukaView::OnJumpBack)
ON_COMMAND(CZukaView::kIdRedrawTiming, &CZukaView::OnRedrawTiming)
ON_COMMAND(CZukaView::kIdScrollToEndTiming, &CZukaView::OnScrollToEndTiming)

// zuka/view/print
ON_COMMAND(57607, &CZukaView::OnFilePrint)
ON_COMMAND(57608, &CZukaView::OnFilePrintDirect)
ON_COMMAND(57606, &CZukaView::OnFilePrintSetup)
ON_COMMAND(57609, &CZukaView::OnFilePrintPreview)
ON_COMMAND(33146, &CZukaView::OnPrintPageSettings)
ON_COMMAND(33228, &CZukaView::OnDocPrintPageSettings)
END_MESSAGE_MAP()

BOOL CZukaView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The base call looks through the command table above and then offers the message to the
    // document. Whatever is handled there ends the routing, so the services cannot override a
    // command that the view already takes.
    if (CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // The code is passed on unchanged, so update requests come this way as well as commands. An ID
    // that has only an update entry in the table stops above for its update, while the command
    // itself arrives here unless the document takes it.
    return ViewServices().RouteViewCommand(this, nID, nCode, pExtra, pHandlerInfo);
}
