// Delayed reading of large files: the application's table of documents whose first lines are shown
// while the rest waits for, or is being read by, a worker thread of idle priority.
//
// The worker appends to the document's line list one line per hold of the list's lock and talks to
// the main frame only by posted messages: UM_SETSTATUSTEXT with a text the frame frees (delete[]),
// UM_DELAYEDREADDONE when it ends. The document's state and cancel flag are atomics; the table is
// changed under its mutex, whose condition tells a waiting CancelAndWait that a worker has ended.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/base/types.h"

class CZukaDoc;

class CDelayedReadTable {
public:
    static constexpr int kSlotCount = 32;

    CDelayedReadTable() = default;
    CDelayedReadTable(const CDelayedReadTable&) = delete;
    CDelayedReadTable& operator=(const CDelayedReadTable&) = delete;

    // Puts the document in the first free slot; false when all slots are taken (the caller then reads
    // the file whole at once).
    bool Add(CZukaDoc* doc);
    // Frees every slot that holds the document.
    void Remove(CZukaDoc* doc);
    bool Contains(const CZukaDoc* doc) const;
    int GetCount() const;

    // From the application's idle processing: starts a worker for every waiting document, which posts
    // its messages to `mainWindow`.
    void StartPending(HWND mainWindow);
    // On the user-interface thread: stops the document's delayed read and returns once its state is 0
    // and its worker has been joined. A read not yet started is dropped without waiting.
    void CancelAndWait(CZukaDoc* doc);

    // The worker's end: the state moves on and the document leaves the table in one step.
    void EndWorker(CZukaDoc* doc, bool cancelled);
    // The documents in the table now (waiting or being read).
    std::vector<CZukaDoc*> Documents() const;
    bool IsEmpty() const { return m_count.load(std::memory_order_acquire) == 0; }

private:
    std::atomic<int> m_count{0};  // the slots taken
    mutable std::mutex m_mutex;
    std::condition_variable m_workerEnded;
    std::array<CZukaDoc*, kSlotCount> m_slots{};
};

// The user-interface thread's hold on the lines of the documents in the table. The thread takes one
// around every message it handles and every idle pass (the hooks the application installs), so that
// whatever it reads of such a document's lines in them (the idle update of the commands, ex commands
// and their ranges, searches, :g, grep over the open documents, a script's questions, painting) is
// read under the list's lock, as the worker appends under it. The lock is recursive: the code inside
// takes it again for its own part. Between messages the thread holds nothing and the worker goes on.
// User-interface thread only.
class CDelayedReadHold {
public:
    explicit CDelayedReadHold(CDelayedReadTable* table);
    ~CDelayedReadHold();
    CDelayedReadHold(const CDelayedReadHold&) = delete;
    CDelayedReadHold& operator=(const CDelayedReadHold&) = delete;

    // The hooks' form of the same.
    static void Enter(CDelayedReadTable* table);
    static void Leave();
    // The document's lines are held now.
    static bool Holds(const CZukaDoc* doc);
    // The holds of the document let go for good: it goes away (a locked mutex is never destroyed), or
    // its read is ending and the thread waits for that (a cancel waits for the worker, which must take
    // the lock once more to see it; grep waits for the read's end). Messages handled meanwhile take
    // and leave their own holds as ever.
    static void Forget(CZukaDoc* doc);
};

// The worker thread's function: reads the remainder, ends the worker's turn and posts
// UM_DELAYEDREADDONE to the main window. Returns 0.
unsigned DelayedReadThreadProc(CZukaDoc* doc, CDelayedReadTable* table, HWND mainWindow);

// For tests: called on the worker thread, outside the line list's lock, each time the progress
// percentage moved (after its message was posted). Null for none.
using DelayedReadProgressHook = void (*)(CZukaDoc* doc, int percent);
void SetDelayedReadProgressHook(DelayedReadProgressHook hook);
