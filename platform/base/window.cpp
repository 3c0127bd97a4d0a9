// Window handles and message queues (window.h): the table of windows and their threads' queues, sends
// served while a thread waits, posts, the pump, and the messages registered by name.
#include "platform/base/window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/hooks.h"
#include "platform/base/window_internal.h"

namespace base_internal {

// Delivers messages to window procedures on the thread that created the window. A send within one
// thread is a direct call; a send to another thread becomes a SendRequest in the owner's
// ThreadQueue, served when the owner pumps, peeks or waits in a send of its own, and complete()
// passes the answer back. Posts wait in the same ThreadQueue for PumpMessages, or for PeekMessage
// and DispatchMessage. An event descriptor wakes the owner for both kinds. Mutexes of the table,
// queues and requests are released before a procedure or completion callback runs, so either may
// call back in here.
struct SendRequest {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Guards the members below; those above are set before the request is queued and do not change
    // afterwards.
    std::mutex m;
    bool done = false;
    bool ok = false;
    LRESULT result = 0;
    std::shared_ptr<ThreadQueue> waiter;  // woken when done
    SendDone onDone;                      // a send from another instance: writes the answer back
};

struct ThreadQueue {
    std::mutex m;
    std::deque<MSG> posts;
    // Shared ownership lets a sender that timed out return while the receiver still works on the
    // request.
    std::deque<std::shared_ptr<SendRequest>> sends;
    int fd = -1;
    // Set under m when the thread ends. Whoever adds an entry checks it under the same lock, so
    // nothing is added after the final clearing.
    bool closed = false;

    // Non-blocking, because clearWakeup also reads when no wake-up is pending.
    ThreadQueue() { fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
    ~ThreadQueue() {
        if (fd >= 0) close(fd);
    }
    // Wake-ups add up in one counter and a single read clears them all, so a woken thread must
    // look at the queues and not count wake-ups.
    void wake() const {
        std::uint64_t one = 1;
        ssize_t n = write(fd, &one, sizeof one);
        (void)n;  // a full counter is still readable, which is all a wake-up needs
    }
};

}  // namespace base_internal

namespace {

using base_internal::SendRequest;
using base_internal::ThreadQueue;

// lookup copies both pointers, so a procedure that destroys its own window keeps running on a live
// function object.
struct WindowEntry {
    std::shared_ptr<ThreadQueue> owner;
    std::shared_ptr<WindowProcFn> proc;
};

// Never destroyed: the instance listener may still reach it while the process exits.
struct WindowTable {
    std::mutex m;
    std::unordered_map<DWORD, WindowEntry> map;
};

WindowTable& table() {
    static WindowTable* t = new WindowTable;
    return *t;
}

// Finishes a request once; a second call changes nothing. The callback and the waiter are taken
// out under the lock but used after it, so a callback may take its time or send messages itself.
void complete(const std::shared_ptr<SendRequest>& req, bool ok, LRESULT result) {
    base_internal::SendDone done;
    std::shared_ptr<ThreadQueue> waiter;
    {
        std::lock_guard<std::mutex> lock(req->m);
        if (req->done) return;
        req->done = true;
        req->ok = ok;
        req->result = result;
        done = std::move(req->onDone);
        waiter = req->waiter;
    }
    if (waiter) waiter->wake();
    if (done) done(ok, result);
}

bool isDone(SendRequest& req) {
    std::lock_guard<std::mutex> lock(req.m);
    return req.done;
}

// A thread's queue lives as long as the thread; when the thread ends, its windows die with it and the
// sends still waiting for it fail.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue) return;
        std::deque<std::shared_ptr<SendRequest>> pending;
        {
            // Closing and emptying happen under one lock: a sender either gets in before and is
            // failed below, or sees closed and gives up.
            std::lock_guard<std::mutex> lock(queue->m);
            queue->closed = true;
            pending.swap(queue->sends);
            queue->posts.clear();
        }
        // Without this, a sender with no time limit would wait for ever on a thread that has gone.
        for (auto& req : pending) complete(req, false, 0);
        WindowTable& t = table();
        std::lock_guard<std::mutex> lock(t.m);
        for (auto it = t.map.begin(); it != t.map.end();) {
            if (it->second.owner == queue)
                it = t.map.erase(it);
            else
                ++it;
        }
    }
};

thread_local QueueHolder t_queue;

// Creates the queue on first use, so a thread that never touches windows or messages has no
// descriptor.
const std::shared_ptr<ThreadQueue>& myQueue() {
    if (!t_queue.queue) t_queue.queue = std::make_shared<ThreadQueue>();
    return t_queue.queue;
}

// Copies the entry so that the table lock is free again before the caller runs the procedure or
// locks a queue.
bool lookup(HWND hwnd, WindowEntry& entry) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.map.find(HandleToULong(hwnd));
    if (it == t.map.end()) return false;
    entry = it->second;
    return true;
}

bool queueHas(ThreadQueue& q) {
    std::lock_guard<std::mutex> lock(q.m);
    return !q.posts.empty() || !q.sends.empty();
}

void serveOne(ThreadQueue& q, const std::shared_ptr<SendRequest>& req) {
    WindowEntry entry;
    // The window may have been destroyed after the send was queued; the sender then gets a failure
    // and not silence.
    if (!lookup(req->hwnd, entry) || entry.owner.get() != &q) {
        complete(req, false, 0);
        return;
    }
    LRESULT result = (*entry.proc)(req->hwnd, req->message, req->wParam, req->lParam);
    complete(req, true, result);
}

// Waits on the wake-up descriptor for at most `ms` milliseconds (negative: without bound).
void waitWakeup(ThreadQueue& q, int ms) {
    pollfd p{q.fd, POLLIN, 0};
    // The result does not matter: after a signal, a timeout or a wake-up the callers check their
    // condition again.
    poll(&p, 1, ms);
    base_internal::clearWakeup(q);
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline; -1 for no deadline.
int remainingMs(bool bounded, Clock::time_point deadline) {
    if (!bounded) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Less than one millisecond left counts as 0, which callers take as expired. The cap of 2^30
    // ms, about 12 days, keeps the value within int; the callers' loops then wait again.
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// Queues a send for a window of another thread and waits for it, serving this thread's own sends
// meanwhile unless `block` is set.
bool sendToThread(const std::shared_ptr<ThreadQueue>& target, HWND hwnd, UINT message, WPARAM wParam,
                  LPARAM lParam, bool block, DWORD timeoutMs, LRESULT* result) {
    const std::shared_ptr<ThreadQueue>& me = myQueue();
    auto req = std::make_shared<SendRequest>();
    req->hwnd = hwnd;
    req->message = message;
    req->wParam = wParam;
    req->lParam = lParam;
    // Set before the request is queued, since the receiver may complete it at once.
    req->waiter = me;
    {
        std::lock_guard<std::mutex> lock(target->m);
        if (target->closed) return false;
        target->sends.push_back(req);
    }
    target->wake();

    bool bounded = timeoutMs != INFINITE;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    bool timedOut = false;
    for (;;) {
        if (isDone(*req)) break;
        // Serving here lets two threads send to each other without deadlock: while A waits for B,
        // A still answers what B sends.
        if (!block) base_internal::serveSends(*me);
        // Checked again because a handler run by serveSends may have waited itself and used up the
        // wake-up for this request.
        if (isDone(*req)) break;
        int ms = remainingMs(bounded, deadline);
        if (ms == 0) {
            timedOut = true;
            break;
        }
        waitWakeup(*me, ms);
    }
    if (timedOut) {
        // A request still queued is withdrawn and will not run. If it is no longer there, the
        // receiver has already taken it.
        std::lock_guard<std::mutex> lock(target->m);
        auto it = std::find(target->sends.begin(), target->sends.end(), req);
        if (it != target->sends.end()) target->sends.erase(it);
    }
    // The waits above may have cleared a wake-up meant for a post or an unserved send; signal
    // again so that the thread's event loop notices it.
    base_internal::rearmWakeup(*me);
    std::lock_guard<std::mutex> lock(req->m);
    // An answer that arrived between the timeout and this lock still counts as success.
    if (!req->done) {
        // Abandoned: the receiver may still be running it; its answer goes nowhere.
        req->waiter.reset();
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    if (!req->ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *result = req->result;
    return true;
}

bool sendAny(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool block, DWORD timeoutMs,
             LRESULT* result) {
    *result = 0;
    if (!hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (base_internal::isForeignHandle(hwnd)) {
        // Even a send without a time limit is bounded here. With a reply limit of 2000, a timeout
        // of 500 waits 500 and INFINITE waits 2000.
        DWORD limit = Timeouts().instanceReplyMs.load();
        if (timeoutMs < limit) limit = timeoutMs;
        return base_internal::foreignSend(hwnd, message, wParam, lParam, limit, result);
    }
    WindowEntry entry;
    if (!lookup(hwnd, entry)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // Within one thread the procedure is called directly, so the timeout and block have no effect.
    if (entry.owner == t_queue.queue) {
        *result = (*entry.proc)(hwnd, message, wParam, lParam);
        return true;
    }
    return sendToThread(entry.owner, hwnd, message, wParam, lParam, block, timeoutMs, result);
}

}  // namespace

namespace base_internal {

ThreadQueue& currentQueue() { return *myQueue(); }

int queueWakeupFd(ThreadQueue& queue) { return queue.fd; }

void clearWakeup(ThreadQueue& queue) {
    std::uint64_t count;
    ssize_t n = read(queue.fd, &count, sizeof count);
    (void)n;
}

// Needed after clearWakeup wherever entries may remain, because the descriptor would otherwise
// stay silent until the next send or post.
void rearmWakeup(ThreadQueue& queue) {
    if (queueHas(queue)) queue.wake();
}

// Takes one request at a time and drops the lock while it runs, so handlers may send, post or
// serve in turn. Sends that arrive meanwhile are served in the same call.
int serveSends(ThreadQueue& queue) {
    int served = 0;
    for (;;) {
        std::shared_ptr<SendRequest> req;
        {
            std::lock_guard<std::mutex> lock(queue.m);
            if (queue.sends.empty()) break;
            req = std::move(queue.sends.front());
            queue.sends.pop_front();
        }
        serveOne(queue, req);
        ++served;
    }
    return served;
}

// On true, done runs once, on the window's thread: with the result, or with a failure if the
// window or thread ends first. On false, done is dropped without being called.
bool queueForeignSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, SendDone done) {
    WindowEntry entry;
    if (!lookup(hwnd, entry)) return false;
    auto req = std::make_shared<SendRequest>();
    req->hwnd = hwnd;
    req->message = message;
    req->wParam = wParam;
    req->lParam = lParam;
    req->onDone = std::move(done);
    {
        std::lock_guard<std::mutex> lock(entry.owner->m);
        if (entry.owner->closed) return false;
        entry.owner->sends.push_back(req);
    }
    entry.owner->wake();
    return true;
}

bool postLocal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> target;
    if (!hwnd) {
        // Without a window the message goes to the calling thread's own queue.
        target = myQueue();
    } else {
        WindowEntry entry;
        if (!lookup(hwnd, entry)) return false;
        target = entry.owner;
    }
    {
        std::lock_guard<std::mutex> lock(target->m);
        if (target->closed) return false;
        target->posts.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
    }
    target->wake();
    return true;
}

bool isLocalLiveWindow(HWND hwnd) {
    WindowEntry entry;
    return hwnd && lookup(hwnd, entry);
}

}  // namespace base_internal

HWND CreateWindowHandle(WindowProcFn proc) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::shared_ptr<ThreadQueue>& owner = myQueue();
    auto shared = std::make_shared<WindowProcFn>(std::move(proc));
    // After the serial wraps, values still in use are skipped; 2^24 live windows cannot exist.
    for (int tries = 0; tries < (1 << 24); ++tries) {
        // 0 means that no value could be had. The check for a value in use and the insertion share
        // one lock, so two threads cannot take the same handle.
        DWORD value = base_internal::newHandleValue();
        if (value == 0) return nullptr;
        WindowTable& t = table();
        std::lock_guard<std::mutex> lock(t.m);
        if (t.map.count(value)) continue;
        t.map.emplace(value, WindowEntry{owner, shared});
        return ULongToHandle(value);
    }
    return nullptr;
}

// Only the owning thread may destroy a window; others get FALSE. Sends still queued are left in
// place, and serveOne fails them when it no longer finds the window.
BOOL DestroyWindowHandle(HWND hwnd) {
    if (!hwnd || !t_queue.queue) return FALSE;
    {
        WindowTable& t = table();
        std::lock_guard<std::mutex> lock(t.m);
        auto it = t.map.find(HandleToULong(hwnd));
        if (it == t.map.end() || it->second.owner != t_queue.queue) return FALSE;
        t.map.erase(it);
    }
    ThreadQueue& q = *t_queue.queue;
    // The table lock is already released here, so the two locks are never held together.
    std::lock_guard<std::mutex> lock(q.m);
    q.posts.erase(std::remove_if(q.posts.begin(), q.posts.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                  q.posts.end());
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    if (base_internal::isForeignHandle(hwnd)) return base_internal::foreignIsWindow(hwnd, Timeouts().instanceReplyMs.load()) ? TRUE : FALSE;
    return base_internal::isLocalLiveWindow(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowOfThisThread(HWND hwnd) {
    WindowEntry entry;
    return hwnd && t_queue.queue && lookup(hwnd, entry) && entry.owner == t_queue.queue;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A failed send leaves result at 0, which a caller cannot tell from an answer of 0;
    // SendMessageTimeout reports the difference.
    sendAny(hwnd, message, wParam, lParam, false, INFINITE, &result);
    return result;
}

BOOL SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                        DWORD_PTR* result) {
    LRESULT r = 0;
    bool ok = sendAny(hwnd, message, wParam, lParam, (flags & SMTO_BLOCK) != 0, timeoutMs, &r);
    if (result) *result = static_cast<DWORD_PTR>(r);
    return ok ? TRUE : FALSE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && base_internal::isForeignHandle(hwnd))
        return base_internal::foreignPost(hwnd, message, wParam, lParam) ? TRUE : FALSE;
    if (!base_internal::postLocal(hwnd, message, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    ThreadQueue& q = *myQueue();
    // Waiting sends run first, before the lock is taken, because their procedures may post to this
    // queue.
    base_internal::serveSends(q);
    std::lock_guard<std::mutex> lock(q.m);
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    for (auto it = q.posts.begin(); it != q.posts.end(); ++it) {
        // A handle of -1 selects only messages without a window, a null handle selects everything,
        // and another handle only its own messages.
        if (hwnd == threadOnly ? it->hwnd != nullptr : (hwnd && it->hwnd != hwnd)) continue;
        // Two zeros mean no filter; otherwise both ends are included, so 0x400 to 0x401 matches
        // two numbers.
        if ((first || last) && (it->message < first || it->message > last)) continue;
        if (msg) *msg = *it;
        if (remove & PM_REMOVE) q.posts.erase(it);
        return TRUE;
    }
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    WindowEntry entry;
    // A message copied out by PeekMessage may outlive its window; it is then dropped with 0.
    if (!lookup(msg->hwnd, entry) || entry.owner != t_queue.queue) return 0;
    return (*entry.proc)(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int GetQueueWakeupFd() { return myQueue()->fd; }

int PumpMessages() {
    ThreadQueue& q = *myQueue();
    // Cleared before the queues are read: a post that arrives later signals again and is not lost.
    base_internal::clearWakeup(q);
    int handled = base_internal::serveSends(q);
    size_t queued;
    {
        std::lock_guard<std::mutex> lock(q.m);
        queued = q.posts.size();
    }
    // Only the posts that were there at the start: a handler that posts again must not starve the loop.
    for (size_t i = 0; i < queued; ++i) {
        MSG msg;
        {
            std::lock_guard<std::mutex> lock(q.m);
            // A handler may have taken posts itself or destroyed a window, so fewer can be left
            // than were counted.
            if (q.posts.empty()) break;
            msg = q.posts.front();
            q.posts.pop_front();
        }
        DispatchMessage(&msg);
        // Messages that found no window count too: one send and two posts give 3.
        ++handled;
        handled += base_internal::serveSends(q);
    }
    base_internal::rearmWakeup(q);
    return handled;
}

BOOL WaitMessageTimeout(DWORD timeoutMs) {
    ThreadQueue& q = *myQueue();
    bool bounded = timeoutMs != INFINITE;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    for (;;) {
        // Looking before waiting makes a timeout of 0 a plain check. Nothing is served here, so
        // the caller has to pump after TRUE.
        if (queueHas(q)) {
            // A wait in an earlier round may have drained the descriptor; signalling again keeps
            // it readable until the queue is pumped.
            q.wake();
            return TRUE;
        }
        int ms = remainingMs(bounded, deadline);
        if (ms == 0) return FALSE;
        waitWakeup(q, ms);
    }
}

BOOL WaitMessage() { return WaitMessageTimeout(INFINITE); }

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static std::mutex m;
    static std::unordered_map<std::string, UINT> numbers;
    // Wider than 16 bits, so it can reach 0x10000 and show that all 16384 numbers are used up.
    static UINT next = 0xC000;
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The lock covers both the search and the insertion, so threads registering one name together
    // get one number. Case is ignored for ASCII letters only: "Foo" and "foo" share a number.
    std::lock_guard<std::mutex> lock(m);
    if (auto it = numbers.find(key); it != numbers.end()) return it->second;
    if (next > 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    numbers.emplace(std::move(key), next);
    return next++;
}
