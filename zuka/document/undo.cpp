// The undo manager and the undo group.
#include "zuka/document/undo.h"

#include <algorithm>

#include "platform/base/document.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/line_list.h"

namespace {

// The caret and range a group reports, gathered over its records in replay order.
class GroupReport {
public:
    explicit GroupReport(bool largestCaret) : m_largestCaret(largestCaret) {}

    // Folds one record's result into the running report. A record whose caret has a negative line
    // is left out; the first one counted sets all three positions, and later ones can only widen
    // the range.
    void Add(int linesBefore, int linesAfter, const TextPos& caret, const TextPos& start, const TextPos& end)
    {
        if (caret.line < 0)
            return;
        if (!m_any) {
            m_any = true;
            m_caret = caret;
            m_start = start;
            m_end = end;
            return;
        }
        // Lines a later record added push the end of what earlier records changed down with them.
        const int grown = linesAfter - linesBefore;
        if (grown > 0 && m_end.line + grown >= end.line)
            m_end.line += grown;
        m_start = std::min(m_start, start);
        m_end = std::max(m_end, end);
        // Undo walks backwards, so it reports the caret of the oldest record counted; Redo reports
        // the greatest caret of all.
        m_caret = m_largestCaret ? std::max(m_caret, caret) : caret;
    }

    void Report(TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) const
    {
        *caret = m_caret;
        *rangeStart = m_start;
        *rangeEnd = m_end;
    }

private:
    bool m_largestCaret;
    bool m_any = false;
    TextPos m_caret{0, 0};
    TextPos m_start{0, 0};
    TextPos m_end{0, 0};
};

void ReportNothing(TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    *caret = kNoCaret;
    *rangeStart = kNoCaret;
    *rangeEnd = kNoCaret;
}

// A replay rewrites text that may lie anywhere in the document, so the whole list is checked after it
// (in debug and sanitizer builds only), not just the lines an edit touched.
void CheckReplayed(const CLineList* lines)
{
    if (lines == nullptr)
        return;
    lines->CheckInvariants();
    lines->CheckLineEnds();
}

}  // namespace

// ---- CUndoGroup ----

void CUndoGroup::Add(std::unique_ptr<CUndoItem> record, bool atHead)
{
    if (atHead)
        m_records.push_front(std::move(record));
    else
        m_records.push_back(std::move(record));
}

std::unique_ptr<CUndoItem> CUndoGroup::RemoveLast()
{
    if (m_records.empty())
        return nullptr;
    std::unique_ptr<CUndoItem> record = std::move(m_records.back());
    m_records.pop_back();
    return record;
}

// Replays from newest to oldest, since a record's positions fit the text as it stood just after
// that record. The iterator is held across each replay, so the container must keep it valid while
// a cleared mark is pushed at the tail.
void CUndoGroup::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    GroupReport report(false);
    // Mark records that the replay adds go to the tail, behind this walk.
    for (auto it = m_records.end(); it != m_records.begin();) {
        --it;
        const int before = lines->GetLineCount();
        TextPos c = kNoCaret, s = kNoCaret, e = kNoCaret;
        (*it)->Undo(lines, &c, &s, &e);
        report.Add(before, lines->GetLineCount(), c, s, e);
    }
    report.Report(caret, rangeStart, rangeEnd);
}

void CUndoGroup::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd)
{
    GroupReport report(true);
    // Mark records that the replay adds go to the head, behind this walk.
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        const int before = lines->GetLineCount();
        TextPos c = kNoCaret, s = kNoCaret, e = kNoCaret;
        (*it)->Redo(lines, &c, &s, &e);
        report.Add(before, lines->GetLineCount(), c, s, e);
    }
    report.Report(caret, rangeStart, rangeEnd);
}

// ---- CUndoManager ----

CUndoManager::CUndoManager(const CDocument* owner, const CAppOptions* options, const bool* autoIndentRemoval)
    : m_owner(owner), m_options(options), m_autoIndentRemoval(autoIndentRemoval)
{
}

CUndoManager::~CUndoManager()
{
    TruncateAt(0);
}

// Without an owner the document counts as modified, so no record is flagged as leading back to a
// saved state.
bool CUndoManager::OwnerModified() const
{
    return m_owner == nullptr || m_owner->IsModified();
}

bool CUndoManager::MergeTypingEnabled() const
{
    return (m_options != nullptr && (m_options->editOptions & kEditOptionMergeTyping) != 0) ||
           (m_autoIndentRemoval != nullptr && *m_autoIndentRemoval);
}

int CUndoManager::UndoLevel() const
{
    return m_options != nullptr ? m_options->undoLevel : 0;
}

const CUndoItem* CUndoManager::GetRecord(int index) const
{
    return index >= 0 && index < GetRecordCount() ? m_records[static_cast<std::size_t>(index)].get() : nullptr;
}

// Closes only a group that OpenGroupAtLastExecuted opened during a replay. That group outlives the
// replay, and new edits must not land in it; a group opened by BeginUndoGroup stays open.
void CUndoManager::CloseReplayGroup()
{
    if (m_openGroup != nullptr && m_openGroupIsReplay) {
        m_openGroup = nullptr;
        m_openGroupIsReplay = false;
    }
}

// Removes the records in [from, to) and keeps m_openGroup and m_lastExecuted consistent with what
// remains. It does not touch m_doneCount: each caller has to adjust that itself.
void CUndoManager::EraseRecords(int from, int to)
{
    from = std::clamp(from, 0, GetRecordCount());
    to = std::clamp(to, from, GetRecordCount());
    if (from == to)
        return;
    // Done before the erase, while the records still exist, so that m_openGroup never points to a
    // destroyed group.
    for (int i = from; i < to; ++i) {
        if (m_records[static_cast<std::size_t>(i)].get() == m_openGroup) {
            m_openGroup = nullptr;
            m_openGroupIsReplay = false;
        }
    }
    // Erasing [0, 3) turns a m_lastExecuted of 5 into 2, while a value of 1 becomes -1 because its
    // record is gone.
    if (m_lastExecuted >= to)
        m_lastExecuted -= to - from;
    else if (m_lastExecuted >= from)
        m_lastExecuted = -1;
    m_records.erase(m_records.begin() + from, m_records.begin() + to);
}

// Takes ownership of the record, which ends in one of three ways: inside the open group, merged
// into the last insertion, or as a new step of the history. A merged record is destroyed here, so
// callers must not keep a pointer to it.
void CUndoManager::AddUndo(std::unique_ptr<CUndoItem> record, bool atHead)
{
    if (record == nullptr)
        return;
    if (m_state == kIdle)
        CloseReplayGroup();
    // Set before the group branch, so a record inside a group carries the flag too;
    // UndoLastAndDrop reads it from such an inner record.
    if (!OwnerModified())
        record->AddFlags(kUndoUndoesToSaved);
    if (m_openGroup != nullptr) {
        m_openGroup->Add(std::move(record), atHead);
        return;
    }
    // A new edit makes the undone records impossible to redo. It also leaves the last done record
    // at the end of the list, which the merge and the push_back below rely on.
    TruncateAt(m_doneCount);

    // An insertion from (0,4) to (0,5) followed by one starting at (0,5) becomes one record,
    // undone in one step. kUndoNoMerge, set by MarkSavePoint, keeps typing after a save out of the
    // record that leads to the saved text.
    if (MergeTypingEnabled() && m_doneCount != 0 && record->HasFlags(kUndoMergeable)) {
        CUndoItem* last = m_records[static_cast<std::size_t>(m_doneCount - 1)].get();
        auto* lastInsert = dynamic_cast<CUndoInsert*>(last);
        auto* newInsert = dynamic_cast<CUndoInsert*>(record.get());
        if (lastInsert != nullptr && newInsert != nullptr && last->HasFlags(kUndoMergeable) &&
            !last->HasFlags(kUndoNoMerge) && lastInsert->GetEnd() == newInsert->GetStart()) {
            lastInsert->SetEnd(newInsert->GetEnd());
            lastInsert->AppendText(newInsert->GetText());
            return;
        }
    }

    m_records.push_back(std::move(record));
    ++m_doneCount;
    const int level = UndoLevel();
    // A level of 0 means no limit. With a level of 100, the 101st record pushes out the oldest
    // one; a group counts as a single record however much it holds.
    if (level != 0 && GetRecordCount() > level)
        TrimOldest(GetRecordCount() - level);
}

CUndoGroup* CUndoManager::BeginUndoGroup(std::uint16_t flags)
{
    if (m_state == kIdle)
        CloseReplayGroup();
    // Groups do not nest: a second call gets the group already open, its flags are ignored, and
    // the first EndUndoGroup closes it for both.
    if (m_openGroup != nullptr)
        return m_openGroup;
    auto group = std::make_unique<CUndoGroup>(flags);
    CUndoGroup* opened = group.get();
    AddUndo(std::move(group), false);
    // Set only after AddUndo, which would otherwise try to put the group into an open group
    // instead of into the history.
    m_openGroup = opened;
    m_openGroupIsReplay = false;
    return opened;
}

void CUndoManager::EndUndoGroup()
{
    CUndoGroup* group = m_openGroup;
    m_openGroup = nullptr;
    m_openGroupIsReplay = false;
    // An empty group is taken out of the history, so that it does not cost the user an undo step
    // that changes nothing.
    if (group == nullptr || !group->IsEmpty())
        return;
    for (int i = GetRecordCount() - 1; i >= 0; --i) {
        if (m_records[static_cast<std::size_t>(i)].get() != group)
            continue;
        EraseRecords(i, i + 1);
        if (i < m_doneCount)
            --m_doneCount;
        return;
    }
}

bool CUndoManager::CanUndo() const
{
    if (m_doneCount == 0)
        return false;
    if (m_doneCount > 1)
        return true;
    // One done record that is an open, still empty group does not count, because Undo would remove
    // it through EndUndoGroup before looking for a step.
    return !(m_records[0].get() == m_openGroup && m_openGroup->IsEmpty());
}

bool CUndoManager::Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd,
                        std::uint32_t* fullRedraw, std::uint32_t* selfUpdating)
{
    m_state = kUndoing;
    // Closes a group left open by an edit or by an earlier replay. Marks cleared during this
    // replay then go into the group of the record being replayed.
    EndUndoGroup();
    *fullRedraw = 0;
    *selfUpdating = 0;
    if (m_doneCount == 0) {
        m_state = kIdle;
        ReportNothing(caret, rangeStart, rangeEnd);
        return OwnerModified();
    }
    // The record stays alive through its replay even when a mark it clears wraps it into a group.
    CUndoItem* record = m_records[static_cast<std::size_t>(m_doneCount - 1)].get();
    // Both are set before the replay: RecordClearedMark may run inside it and finds the record
    // through m_lastExecuted.
    m_lastExecuted = m_doneCount - 1;
    --m_doneCount;
    *fullRedraw = record->GetFlags() & kUndoFullRedraw;
    *selfUpdating = record->GetFlags() & kUndoSelfUpdating;
    record->Undo(lines, caret, rangeStart, rangeEnd);
    CheckReplayed(lines);
    m_state = kIdle;
    // The result tells whether the document differs from its saved state after the step.
    return !record->HasFlags(kUndoUndoesToSaved);
}

bool CUndoManager::Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd,
                        std::uint32_t* fullRedraw, std::uint32_t* selfUpdating, std::uint32_t* insertOrReplace)
{
    m_state = kRedoing;
    EndUndoGroup();
    *fullRedraw = 0;
    *selfUpdating = 0;
    *insertOrReplace = 0;
    if (m_doneCount >= GetRecordCount()) {
        m_state = kIdle;
        ReportNothing(caret, rangeStart, rangeEnd);
        return OwnerModified();
    }
    CUndoItem* record = m_records[static_cast<std::size_t>(m_doneCount)].get();
    // With m_doneCount at 2, the record at index 2 is redone and the count becomes 3; records
    // below the count are done, the others wait for redo.
    m_lastExecuted = m_doneCount;
    ++m_doneCount;
    *fullRedraw = record->GetFlags() & kUndoFullRedraw;
    *selfUpdating = record->GetFlags() & kUndoSelfUpdating;
    record->Redo(lines, caret, rangeStart, rangeEnd);
    CheckReplayed(lines);
    *insertOrReplace = record->GetFlags() & (kUndoReplacement | kUndoMergeable);
    m_state = kIdle;
    return !record->HasFlags(kUndoRedoesToSaved);
}

bool CUndoManager::UndoLastAndDrop(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd,
                                   std::uint32_t* fullRedraw, std::uint32_t* selfUpdating)
{
    // A replay group may belong to a record already undone; left open, it would be taken below in
    // place of the last done record.
    CloseReplayGroup();
    *fullRedraw = 0;
    *selfUpdating = 0;
    std::unique_ptr<CUndoItem> record;
    if (m_openGroup != nullptr) {
        // Inside an open group only its newest record is undone and dropped; the group stays open,
        // and if it is empty nothing is replayed.
        record = m_openGroup->RemoveLast();
    } else if (m_doneCount > 0) {
        // Undone records recorded after this one could not be redone on the text it leaves.
        TruncateAt(m_doneCount);
        record = std::move(m_records[static_cast<std::size_t>(m_doneCount - 1)]);
        EraseRecords(m_doneCount - 1, m_doneCount);
        --m_doneCount;
    }
    if (record == nullptr) {
        ReportNothing(caret, rangeStart, rangeEnd);
        return OwnerModified();
    }
    *fullRedraw = record->GetFlags() & kUndoFullRedraw;
    *selfUpdating = record->GetFlags() & kUndoSelfUpdating;
    // The record is forgotten, so nothing its replay does is recorded.
    m_state = kDropping;
    record->Undo(lines, caret, rangeStart, rangeEnd);
    CheckReplayed(lines);
    m_state = kIdle;
    return !record->HasFlags(kUndoUndoesToSaved);
}

bool CUndoManager::IsLastOverwrite() const
{
    const CUndoItem* last = nullptr;
    if (m_openGroup != nullptr && !m_openGroupIsReplay)
        last = m_openGroup->GetLast();
    else if (m_doneCount > 0)
        last = m_records[static_cast<std::size_t>(m_doneCount - 1)].get();
    return last != nullptr && last->HasFlags(kUndoReplacement);
}

void CUndoManager::MergeLastTwo()
{
    // Inside an open group the deletion already undoes together with what came before it.
    if (m_openGroup != nullptr && !m_openGroupIsReplay)
        return;
    CloseReplayGroup();
    // The deletion must be the newest record of all, with nothing left to redo; folding it away
    // would otherwise change the text that later records start from.
    if (m_doneCount < 2 || m_doneCount != GetRecordCount())
        return;
    const auto* removal = dynamic_cast<const CUndoDelete*>(m_records[static_cast<std::size_t>(m_doneCount - 1)].get());
    // A save between the two records: folding them would make the saved state look reachable where it is not.
    if (removal == nullptr || removal->HasFlags(kUndoUndoesToSaved))
        return;
    const TextPos s = removal->GetStart();
    const TextPos e = removal->GetEnd();
    const int before = m_doneCount - 2;
    CUndoItem* previous = m_records[static_cast<std::size_t>(before)].get();

    // Each fold keeps the history replaying to the same texts; a deletion that fits none stays a record
    // of its own.
    auto dropLast = [this] {
        EraseRecords(m_doneCount - 1, m_doneCount);
        --m_doneCount;
    };
    if (auto* group = dynamic_cast<CUndoGroup*>(previous)) {
        const auto* inner = dynamic_cast<const CUndoInsert*>(group->GetLast());
        // A group that ends by inserting exactly the range now deleted loses that insertion
        // together with the deletion. If nothing else was in it, the group goes as well.
        if (inner == nullptr || inner->GetStart() != s || inner->GetEnd() != e)
            return;
        dropLast();
        group->RemoveLast();
        if (group->IsEmpty())
            dropLast();
        return;
    }
    auto* insertion = dynamic_cast<CUndoInsert*>(previous);
    if (insertion == nullptr || insertion->GetEnd() != e)
        return;
    // After an insertion from (0,2) to (0,5), deleting that whole range drops both records;
    // deleting (0,4) to (0,5) drops the deletion and moves the insertion's end back to (0,4).
    if (insertion->GetStart() == s) {
        dropLast();
        dropLast();
    } else if (insertion->GetStart() < s) {
        insertion->SetEnd(s);
        dropLast();
    }
}

// The saved text lies between two records. With m_doneCount at 3, redoing record 2 or undoing
// record 3 reaches it. The flags of an earlier save are cleared first, but kUndoNoMerge stays on
// records that had it.
void CUndoManager::MarkSavePoint()
{
    for (int i = 0; i < GetRecordCount(); ++i) {
        CUndoItem* record = m_records[static_cast<std::size_t>(i)].get();
        record->ClearFlags(kUndoUndoesToSaved | kUndoRedoesToSaved);
        if (i == m_doneCount - 1)
            record->AddFlags(kUndoRedoesToSaved | kUndoNoMerge);
        else if (i == m_doneCount)
            record->AddFlags(kUndoUndoesToSaved);
    }
}

void CUndoManager::TruncateAt(int n)
{
    n = std::clamp(n, 0, GetRecordCount());
    EraseRecords(n, GetRecordCount());
    m_doneCount = std::min(m_doneCount, n);
}

void CUndoManager::TrimOldest(int k)
{
    k = std::clamp(k, 0, GetRecordCount());
    EraseRecords(0, k);
    // The done records sit at the front, so those trimmed come off the count first: 5 done less 2
    // trimmed leaves 3.
    m_doneCount = std::max(0, m_doneCount - k);
}

// Makes the record being replayed able to take further records. A plain record is wrapped in a
// group in its own slot, so no index shifts; for a second mark in the same replay the slot already
// holds the group, which is reused.
void CUndoManager::OpenGroupAtLastExecuted()
{
    if (m_lastExecuted < 0 || m_lastExecuted >= GetRecordCount())
        return;
    std::unique_ptr<CUndoItem>& slot = m_records[static_cast<std::size_t>(m_lastExecuted)];
    auto* group = dynamic_cast<CUndoGroup*>(slot.get());
    if (group == nullptr) {
        auto wrapper = std::make_unique<CUndoGroup>(0);
        // The group stands where the record stood, also relative to the saved state.
        wrapper->AddFlags(slot->GetFlags() & kUndoSaveFlags);
        // The flags are read above, before this move empties the slot.
        wrapper->Add(std::move(slot), false);
        group = wrapper.get();
        slot = std::move(wrapper);
    }
    m_openGroup = group;
    m_openGroupIsReplay = true;
}

// Keeps a cleared mark in the history next to the change that cleared it; where it goes depends on
// m_state.
void CUndoManager::RecordClearedMark(const TextPos& position, int markIndex)
{
    auto record = std::make_unique<CUndoMark>(position, markIndex);
    switch (m_state) {
    case kIdle:
        // At the head: undoing the deletion restores the text before the mark, redoing clears the mark first.
        BeginUndoGroup(0);
        AddUndo(std::move(record), true);
        break;
    case kUndoing:
    case kRedoing:
        OpenGroupAtLastExecuted();
        // Never into the history itself: that would cut off the records still to be redone.
        if (m_openGroup != nullptr)
            AddUndo(std::move(record), m_state == kRedoing);
        break;
    case kDropping:
        break;
    }
}
