// Delayed reading of large files (delayed_read.h): the table of documents read in the background, the
// user-interface thread's hold on their lines, and the worker thread that reads the rest.
#include "zuka/document/delayed_read.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"

namespace {

constexpr const char* kProgressFormat =
    "\x92x\x89\x84\x83\x8a\x81[\x83h\x8e\xc0\x8ds\x92\x86\x82\xc5\x82\xb7...(%2d%%)" /* 遅延リード実行中です...(%2d%%) */;

std::atomic<DelayedReadProgressHook> g_progressHook{nullptr};

// A text the main frame frees; dropped here when the post cannot be made.
void PostStatusText(HWND mainWindow, const char* text)
{
    if (!mainWindow)
        return;
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    if (!PostMessage(mainWindow, UM_SETSTATUSTEXT, reinterpret_cast<WPARAM>(copy), 0))
        delete[] copy;
}

// The lines the worker appends under one taking of the line list's lock: few enough that a paint
// waiting for the lock waits some microseconds, enough that taking the lock is not the read's cost.
constexpr int kDelayedLinesPerLock = 64;

// Painting must never wait for the reader: it runs only when nothing else wants the processor.
void LowerThreadPriority()
{
    sched_param param{};
    param.sched_priority = 0;
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

}  // namespace

void SetDelayedReadProgressHook(DelayedReadProgressHook hook) { g_progressHook.store(hook); }

// ---- The table ----------------------------------------------------------------------------------

bool CDelayedReadTable::Add(CZukaDoc* doc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CZukaDoc*& slot : m_slots) {
        if (!slot) {
            slot = doc;
            m_count.fetch_add(1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void CDelayedReadTable::Remove(CZukaDoc* doc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CZukaDoc*& slot : m_slots)
        if (slot == doc) {
            slot = nullptr;
            m_count.fetch_sub(1, std::memory_order_release);
        }
}

std::vector<CZukaDoc*> CDelayedReadTable::Documents() const
{
    std::vector<CZukaDoc*> docs;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CZukaDoc* doc : m_slots)
        if (doc && std::find(docs.begin(), docs.end(), doc) == docs.end())
            docs.push_back(doc);
    return docs;
}

bool CDelayedReadTable::Contains(const CZukaDoc* doc) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_slots.begin(), m_slots.end(), doc) != m_slots.end();
}

int CDelayedReadTable::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [](CZukaDoc* d) { return d != nullptr; }));
}

void CDelayedReadTable::StartPending(HWND mainWindow)
{
    std::vector<CZukaDoc*> waiting;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (CZukaDoc* doc : m_slots)
            if (doc && doc->m_delayState.load() == kDelayWaiting)
                waiting.push_back(doc);
    }
    for (CZukaDoc* doc : waiting) {
        // A worker that ended earlier has been joined by its finishing step; join it here otherwise.
        if (doc->m_delayedThread.joinable())
            doc->m_delayedThread.join();
        doc->m_bCancelDelayed.store(false);
        doc->m_delayedMainWindow = mainWindow;
        doc->m_delayState.store(kDelayReading);
        doc->m_delayedThread = std::thread(DelayedReadThreadProc, doc, this, mainWindow);
        if (ZukaApp().services)
            ZukaApp().services->SetStatusText(
                "\x92x\x89\x84\x83\x8a\x81[\x83h\x8e\xc0\x8ds\x92\x86\x82\xc5\x82\xb7..." /* 遅延リード実行中です... */);
    }
}

void CDelayedReadTable::EndWorker(CZukaDoc* doc, bool cancelled)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        doc->m_delayState.store(cancelled ? kDelayNone : kDelayFinishing);
        for (CZukaDoc*& slot : m_slots)
            if (slot == doc) {
                slot = nullptr;
                m_count.fetch_sub(1, std::memory_order_release);
            }
    }
    m_workerEnded.notify_all();
}

void CDelayedReadTable::CancelAndWait(CZukaDoc* doc)
{
    switch (doc->m_delayState.load()) {
    case kDelayNone:
        break;
    case kDelayWaiting:
        Remove(doc);
        doc->m_delayState.store(kDelayNone);
        break;
    case kDelayReading: {
        doc->m_bCancelDelayed.store(true);
        // The worker must take the lines' lock once more to see the request.
        CDelayedReadHold::Forget(doc);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_workerEnded.wait(lock, [doc] { return doc->m_delayState.load() != kDelayReading; });
        doc->m_delayState.store(kDelayNone);
        break;
    }
    default:
        // The worker is done; its finishing step is dropped, as the caller empties or destroys the document.
        doc->m_delayState.store(kDelayNone);
        break;
    }
    if (doc->m_delayedThread.joinable())
        doc->m_delayedThread.join();
    doc->m_delayedReader.reset();
}

// ---- The user-interface thread's hold ----------------------------------------------------------

namespace {

// One entry for each taking of a document's lock, in the order taken; null once let go by Forget.
std::vector<CZukaDoc*> g_held;
// Where each hold's entries begin.
std::vector<std::size_t> g_holdStarts;

}  // namespace

CDelayedReadHold::CDelayedReadHold(CDelayedReadTable* table) { Enter(table); }

CDelayedReadHold::~CDelayedReadHold() { Leave(); }

void CDelayedReadHold::Enter(CDelayedReadTable* table)
{
    g_holdStarts.push_back(g_held.size());
    if (!table || table->IsEmpty())
        return;
    for (CZukaDoc* doc : table->Documents()) {
        doc->m_lines.GetLock().lock();
        g_held.push_back(doc);
    }
}

void CDelayedReadHold::Leave()
{
    if (g_holdStarts.empty())
        return;
    const std::size_t start = g_holdStarts.back();
    g_holdStarts.pop_back();
    while (g_held.size() > start) {
        if (CZukaDoc* doc = g_held.back())
            doc->m_lines.GetLock().unlock();
        g_held.pop_back();
    }
}

bool CDelayedReadHold::Holds(const CZukaDoc* doc)
{
    return doc && std::find(g_held.begin(), g_held.end(), doc) != g_held.end();
}

void CDelayedReadHold::Forget(CZukaDoc* doc)
{
    for (CZukaDoc*& held : g_held)
        if (held == doc) {
            doc->m_lines.GetLock().unlock();
            held = nullptr;
        }
}

// ---- The worker ---------------------------------------------------------------------------------

unsigned DelayedReadThreadProc(CZukaDoc* doc, CDelayedReadTable* table, HWND mainWindow)
{
    LowerThreadPriority();
    doc->ReadRemainder();
    table->EndWorker(doc, doc->m_bCancelDelayed.load());
    // The document may be gone from here on: the post carries nothing of it.
    if (mainWindow)
        PostMessage(mainWindow, UM_DELAYEDREADDONE, 0, 0);
    return 0;
}

void CZukaDoc::ReadRemainder()
{
    CFileLineReader* reader = m_delayedReader.get();
    if (!reader)
        return;
    const std::int64_t size = reader->Size();
    std::uint8_t lineEnd = m_delayedLineEnd;
    int lastPercent = 0;
    char text[128];
    while (!m_bCancelDelayed.load(std::memory_order_relaxed)) {
        bool ended;
        int added;
        {
            std::lock_guard<CLineList::Lock> lock(m_lines.GetLock());
            const int before = m_lines.GetLineCount();
            ended = reader->ReadLines(m_lines, kDelayedLinesPerLock, &lineEnd);
            added = m_lines.GetLineCount() - before;
        }
        m_delayedLineCount.fetch_add(added, std::memory_order_relaxed);
        if (ended)
            break;
        const int percent = size > 0 ? static_cast<int>(reader->Position() * 100 / size) : 100;
        if (percent != lastPercent && percent < 100) {
            lastPercent = percent;
            std::snprintf(text, sizeof text, kProgressFormat, percent);
            PostStatusText(m_delayedMainWindow, text);
            if (DelayedReadProgressHook hook = g_progressHook.load())
                hook(this, percent);
        }
    }
    m_delayedLineEnd = lineEnd;
}
