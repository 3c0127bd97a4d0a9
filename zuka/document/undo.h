// The undo history of a document: the abstract record, the group that bundles the records of one
// command, and the manager that replays them on the document's line list, knows which record matches
// the state last saved, merges consecutive typing and keeps the history within the undo level.
//
// Records are created by the editing code and handed to CUndoManager::AddUndo, which owns them from
// then on. The concrete records are in undo_records.h.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>

#include "zuka/text/mark_undo.h"
#include "zuka/text/text_pos.h"

class CAppOptions;
class CDocument;
class CLineList;

// Flags of a record.
inline constexpr std::uint16_t kUndoUndoesToSaved = 0x1;    // undoing it returns to the saved state
inline constexpr std::uint16_t kUndoRedoesToSaved = 0x2;    // redoing it returns to the saved state
inline constexpr std::uint16_t kUndoCaretAtStart = 0x8;     // deletion: after undo the caret goes to the start
inline constexpr std::uint16_t kUndoShiftLeft = 0x10;       // shift: a left shift
inline constexpr std::uint16_t kUndoMarkRecord = 0x100;
inline constexpr std::uint16_t kUndoGroupRecord = 0x200;
inline constexpr std::uint16_t kUndoNoMerge = 0x400;        // typing is never merged into it (save point)
inline constexpr std::uint16_t kUndoPartnerRecord = 0x800;  // takes a line from the comparison partner
inline constexpr std::uint16_t kUndoReplacement = 0x1000;   // overwrite or replace
inline constexpr std::uint16_t kUndoSelfUpdating = 0x2000;  // updates the views itself
inline constexpr std::uint16_t kUndoFullRedraw = 0x4000;    // the view redraws its whole window afterwards
inline constexpr std::uint16_t kUndoMergeable = 0x8000;     // an insertion later typing may be merged into

// The flags that say where the saved state lies relative to a record.
inline constexpr std::uint16_t kUndoSaveFlags = kUndoUndoesToSaved | kUndoRedoesToSaved | kUndoNoMerge;

// The typing-merge bit of the application's edit options.
inline constexpr std::uint32_t kEditOptionMergeTyping = 0x2;

class CUndoItem {
public:
    explicit CUndoItem(std::uint16_t flags) : m_flags(flags) {}
    virtual ~CUndoItem() = default;
    CUndoItem(const CUndoItem&) = delete;
    CUndoItem& operator=(const CUndoItem&) = delete;

    // Replay the change on `lines` and report the caret after it and the range that changed; a caret
    // line of -1 means that no text changed and the caret stays.
    virtual void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) = 0;
    virtual void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) = 0;

    std::uint16_t GetFlags() const { return m_flags; }
    bool HasFlags(std::uint16_t flags) const { return (m_flags & flags) != 0; }
    void AddFlags(std::uint16_t flags) { m_flags = static_cast<std::uint16_t>(m_flags | flags); }
    void ClearFlags(std::uint16_t flags) { m_flags = static_cast<std::uint16_t>(m_flags & ~flags); }

private:
    std::uint16_t m_flags;
};

class CUndoGroup final : public CUndoItem {
public:
    explicit CUndoGroup(std::uint16_t flags) : CUndoItem(static_cast<std::uint16_t>(flags | kUndoGroupRecord)) {}

    // Undoes from the last record to the first and reports the caret of the earliest record that had
    // one; redoes from the first to the last and reports the largest caret. The range covers every
    // record's range; a group whose records reported no caret reports {0, 0} for all three.
    void Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;
    void Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd) override;

    void Add(std::unique_ptr<CUndoItem> record, bool atHead);
    bool IsEmpty() const { return m_records.empty(); }
    int GetCount() const { return static_cast<int>(m_records.size()); }
    CUndoItem* GetLast() const { return m_records.empty() ? nullptr : m_records.back().get(); }
    std::unique_ptr<CUndoItem> RemoveLast();
    const std::list<std::unique_ptr<CUndoItem>>& GetRecords() const { return m_records; }

private:
    // A list: a record being replayed may add mark records at the head or tail of its own group, and
    // the walk must go on over the records that were there.
    std::list<std::unique_ptr<CUndoItem>> m_records;
};

class CUndoManager final : public CMarkUndoRecorder {
public:
    enum State : std::uint8_t { kIdle = 0, kUndoing = 1, kRedoing = 2, kDropping = 3 };

    // `owner` is consulted for its modified flag (null: always modified), `options` for the merging
    // bit and the undo level (null: no merging, no limit), `autoIndentRemoval` is the application's
    // mark that the view sets while it removes an unused automatic indent (null: never set). None is
    // owned; each must outlive the manager.
    explicit CUndoManager(const CDocument* owner = nullptr, const CAppOptions* options = nullptr,
                          const bool* autoIndentRemoval = nullptr);
    ~CUndoManager();
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    void SetOwner(const CDocument* owner) { m_owner = owner; }
    void SetOptions(const CAppOptions* options) { m_options = options; }
    void SetAutoIndentRemovalMark(const bool* mark) { m_autoIndentRemoval = mark; }

    void AddUndo(std::unique_ptr<CUndoItem> record, bool atHead = false);
    // The open group, created (with flags | 0x200) and added when none is open; the flags of a later
    // call on an open group are ignored.
    CUndoGroup* BeginUndoGroup(std::uint16_t flags);
    // Closes the open group; one that stayed empty leaves the history.
    void EndUndoGroup();
    CUndoGroup* GetOpenGroup() const { return m_openGroup; }

    // Undo the current record; true when the document stays modified. The two out values receive the
    // record's full-redraw and self-updating flags. With nothing to undo the caret line is -1 and the
    // result is the owner's modified state.
    bool Undo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd, std::uint32_t* fullRedraw,
              std::uint32_t* selfUpdating);
    // Redo the next record; *insertOrReplace tells whether it was an insertion or a replacement.
    bool Redo(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd, std::uint32_t* fullRedraw,
              std::uint32_t* selfUpdating, std::uint32_t* insertOrReplace);
    bool CanUndo() const;
    bool CanRedo() const { return m_doneCount < GetRecordCount(); }
    // Undo the last record and forget it (overwrite-mode backspace).
    bool UndoLastAndDrop(CLineList* lines, TextPos* caret, TextPos* rangeStart, TextPos* rangeEnd,
                         std::uint32_t* fullRedraw, std::uint32_t* selfUpdating);
    // The last record (or the open group's last record) is an overwrite or replacement.
    bool IsLastOverwrite() const;
    // Folds the last record, a deletion of an unused automatic indent, into the record before it.
    void MergeLastTwo();
    // Call only after a save has succeeded: the current state becomes the saved one.
    void MarkSavePoint();
    // Deletes the records from index n on; n becomes the done count. TruncateAt(0) clears the history.
    void TruncateAt(int n);
    void TrimOldest(int k);
    // While undoing or redoing: the record being replayed becomes (or is wrapped into) the open group,
    // so that mark records made by its replay join it.
    void OpenGroupAtLastExecuted();

    // CMarkUndoRecorder: a deletion (or a replay) is about to unset a mark.
    void RecordClearedMark(const TextPos& position, int markIndex) override;

    int GetDoneCount() const { return m_doneCount; }
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    const CUndoItem* GetRecord(int index) const;
    State GetState() const { return m_state; }

private:
    bool OwnerModified() const;
    bool MergeTypingEnabled() const;
    int UndoLevel() const;
    // A group wrapped around a replayed record stays open after the replay; an edit closes it first,
    // since a new record must never join a record that is undone or already replayed.
    void CloseReplayGroup();
    // Removes records [from, to) of the history, keeping the open group and the last executed index valid.
    void EraseRecords(int from, int to);

    int m_doneCount = 0;
    int m_lastExecuted = -1;  // index of the record last undone or redone, -1 none
    CUndoGroup* m_openGroup = nullptr;
    bool m_openGroupIsReplay = false;  // the open group was made by OpenGroupAtLastExecuted
    // Oldest first; records from index m_doneCount on are undone (the redo part). The current record is
    // the one at m_doneCount - 1.
    std::deque<std::unique_ptr<CUndoItem>> m_records;
    const CDocument* m_owner;
    const CAppOptions* m_options;
    const bool* m_autoIndentRemoval;
    State m_state = kIdle;
};
