// Named mutexes and named file mappings as files in the private runtime folder (named.h): the table of
// open handles, the guard lock under which a name is created, the mutexes' ownership and waits, and the
// mappings' creation, opening and views.
#include "platform/base/named.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/base/handles_internal.h"
#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"

namespace base_internal {

DWORD KernelObject::Wait(DWORD) { return WAIT_FAILED; }

namespace {

struct HandleTable {
    std::mutex m;
    std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> map;
    ULONG_PTR next = 1;
};

HandleTable& handles() {
    static HandleTable* t = new HandleTable;
    return *t;
}

}  // namespace

HANDLE registerObject(std::shared_ptr<KernelObject> object) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> lock(t.m);
    ULONG_PTR value;
    do {
        value = (t.next++ & 0x3FFFFFFF) << 2;  // multiples of 4, as Windows hands them out
    } while (value == 0 || t.map.count(value));
    t.map.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupObject(HANDLE handle) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.map.find(reinterpret_cast<ULONG_PTR>(handle));
    return it == t.map.end() ? nullptr : it->second;
}

bool unregisterObject(HANDLE handle) {
    std::shared_ptr<KernelObject> object;
    {
        HandleTable& t = handles();
        std::lock_guard<std::mutex> lock(t.m);
        auto it = t.map.find(reinterpret_cast<ULONG_PTR>(handle));
        if (it == t.map.end()) return false;
        object = std::move(it->second);
        t.map.erase(it);
    }
    return true;  // `object` dies here, outside the table's lock
}

}  // namespace base_internal

namespace {

using base_internal::KernelObject;
using Clock = std::chrono::steady_clock;

// A name as a file name: letters, digits, '_' and '-' kept, every other byte as %XX, so that no name
// reaches outside the runtime folder.
std::string fileSafe(const char* name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Takes an exclusive lock, polling until the deadline (flock itself cannot wait with a bound).
bool lockWithin(int fd, DWORD timeoutMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int pause = 1;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (timeoutMs != INFINITE && Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 20);
    }
}

// Holds the guard lock of one name while its files change hands.
class Guard {
public:
    explicit Guard(const std::string& base) {
        m_fd = open((base + ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) flock(m_fd, LOCK_EX);
    }
    ~Guard() {
        if (m_fd >= 0) close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

// ---- Mutexes --------------------------------------------------------------------------------------

// One per name and process, shared by all the process's handles to that mutex.
struct MutexCore {
    std::string base;    // path without suffix; empty for a mutex of this process only
    int existFd = -1;    // shared lock: this process holds the mutex open
    int ownFd = -1;      // exclusive lock: some thread owns it; holds the owner's pid
    int handles = 0;
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;  // set while a thread owns or is taking the file lock
    unsigned count = 0;

    DWORD wait(DWORD timeoutMs);
    bool release();
};

std::mutex g_coresMutex;
std::map<std::string, std::shared_ptr<MutexCore>> g_cores;

DWORD MutexCore::wait(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m);
    std::thread::id me = std::this_thread::get_id();
    if (owner == me && count > 0) {
        ++count;
        return WAIT_OBJECT_0;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
    while (owner != std::thread::id()) {
        if (timeoutMs == INFINITE)
            cv.wait(lock);
        else if (cv.wait_until(lock, deadline) == std::cv_status::timeout && owner != std::thread::id())
            return WAIT_TIMEOUT;
    }
    owner = me;  // other threads of this process now wait behind this one
    lock.unlock();
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        left = static_cast<DWORD>(std::max<long long>(0, ms));
    }
    DWORD result = WAIT_OBJECT_0;
    if (ownFd >= 0) {
        if (!lockWithin(ownFd, left)) {
            result = WAIT_TIMEOUT;
        } else {
            // A pid left in the file is an owner that ended without releasing.
            pid_t previous = 0;
            if (pread(ownFd, &previous, sizeof previous, 0) == static_cast<ssize_t>(sizeof previous) &&
                previous != 0)
                result = WAIT_ABANDONED;
            pid_t self = getpid();
            if (pwrite(ownFd, &self, sizeof self, 0) != static_cast<ssize_t>(sizeof self)) {
                flock(ownFd, LOCK_UN);
                result = WAIT_FAILED;
            }
        }
    }
    lock.lock();
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        count = 1;
    } else {
        owner = std::thread::id();
        cv.notify_all();
    }
    return result;
}

bool MutexCore::release() {
    std::lock_guard<std::mutex> lock(m);
    if (owner != std::this_thread::get_id() || count == 0) return false;
    if (--count > 0) return true;
    if (ownFd >= 0) {
        pid_t none = 0;
        if (pwrite(ownFd, &none, sizeof none, 0) != static_cast<ssize_t>(sizeof none)) {
            // Without the mark cleared the next owner would be told of an abandonment; still release.
        }
        flock(ownFd, LOCK_UN);
    }
    owner = std::thread::id();
    cv.notify_all();
    return true;
}

class MutexObject : public KernelObject {
public:
    explicit MutexObject(std::shared_ptr<MutexCore> core) : m_core(std::move(core)) {}
    ~MutexObject() override;
    DWORD Wait(DWORD timeoutMs) override { return m_core->wait(timeoutMs); }
    MutexCore& core() { return *m_core; }

private:
    std::shared_ptr<MutexCore> m_core;
};

MutexObject::~MutexObject() {
    std::lock_guard<std::mutex> lock(g_coresMutex);
    if (--m_core->handles > 0 || m_core->base.empty()) return;
    g_cores.erase(m_core->base);
    Guard guard(m_core->base);
    // An owner's lock goes with the descriptor; its pid stays, so a later owner hears of it.
    close(m_core->ownFd);
    close(m_core->existFd);
    m_core->ownFd = m_core->existFd = -1;
    std::string exist = m_core->base + ".exist";
    int fd = open(exist.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {  // nobody holds it any more: the mutex is gone
            unlink(exist.c_str());
            unlink((m_core->base + ".own").c_str());
        }
        close(fd);
    }
}

// Opens (create false) or creates the mutex of that name for this process. `existed` tells whether
// some process held it already.
std::shared_ptr<MutexCore> mutexCore(const char* name, bool create, bool& existed) {
    existed = false;
    if (!name || !*name) {
        if (!create) return nullptr;
        auto core = std::make_shared<MutexCore>();
        core->handles = 1;
        return core;
    }
    std::string folder;
    std::string error;
    if (!RuntimeFolder(folder, &error)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    std::string base = folder + "/mutex-" + fileSafe(name);
    std::lock_guard<std::mutex> lock(g_coresMutex);
    auto it = g_cores.find(base);
    if (it != g_cores.end()) {
        existed = true;
        ++it->second->handles;
        return it->second;
    }
    Guard guard(base);
    if (!guard.ok()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int existFd = open((base + ".exist").c_str(), flags, 0600);
    if (existFd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    bool alone = flock(existFd, LOCK_EX | LOCK_NB) == 0;
    if (alone && !create) {  // a leftover nobody holds: the mutex does not exist
        unlink((base + ".exist").c_str());
        close(existFd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    flock(existFd, LOCK_SH);
    existed = !alone;
    int ownFd = open((base + ".own").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (ownFd < 0) {
        close(existFd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A new mutex starts unowned, whatever an earlier one of that name left in the file.
    if (alone && ftruncate(ownFd, 0) != 0) {
        close(ownFd);
        close(existFd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto core = std::make_shared<MutexCore>();
    core->base = base;
    core->existFd = existFd;
    core->ownFd = ownFd;
    core->handles = 1;
    g_cores.emplace(base, core);
    return core;
}

// ---- File mappings --------------------------------------------------------------------------------

class MappingObject : public KernelObject {
public:
    MappingObject(int fd, size_t size, bool writable, std::string createdName)
        : m_fd(fd), m_size(size), m_writable(writable), m_createdName(std::move(createdName)) {}
    ~MappingObject() override {
        // The creator removes the name first: an opener that races the close then finds nothing
        // instead of a file about to lose its lock.
        if (!m_createdName.empty()) unlink(m_createdName.c_str());
        close(m_fd);
    }
    int fd() const { return m_fd; }
    size_t size() const { return m_size; }
    bool writable() const { return m_writable; }

private:
    int m_fd;
    size_t m_size;
    bool m_writable;
    std::string m_createdName;
};

std::mutex g_viewsMutex;
std::map<const void*, size_t> g_views;

bool mappingPath(const char* name, std::string& path) {
    std::string folder;
    if (!RuntimeFolder(folder)) return false;
    path = folder + "/mapping-" + fileSafe(name);
    return true;
}

}  // namespace

HANDLE CreateMutex(void*, BOOL initialOwner, const char* name) {
    bool existed = false;
    std::shared_ptr<MutexCore> core = mutexCore(name, true, existed);
    if (!core) return nullptr;
    auto object = std::make_shared<MutexObject>(core);
    HANDLE h = base_internal::registerObject(object);
    if (initialOwner && !existed) object->Wait(INFINITE);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenMutex(DWORD, BOOL, const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    std::shared_ptr<MutexCore> core = mutexCore(name, false, existed);
    if (!core) return nullptr;
    SetLastError(ERROR_SUCCESS);
    return base_internal::registerObject(std::make_shared<MutexObject>(core));
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto object = std::dynamic_pointer_cast<MutexObject>(base_internal::lookupObject(mutex));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->core().release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
    std::shared_ptr<KernelObject> object = base_internal::lookupObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(timeoutMs);
}

BOOL CloseHandle(HANDLE handle) {
    if (!base_internal::unregisterObject(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateFileMapping(HANDLE file, void*, DWORD protect, DWORD sizeHigh, DWORD sizeLow, const char* name) {
    ULONGLONG size = static_cast<ULONGLONG>(sizeHigh) << 32 | sizeLow;
    if (file != INVALID_HANDLE_VALUE || size == 0 || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!name || !*name) {
        int fd = memfd_create("zuka-mapping", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            if (fd >= 0) close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return base_internal::registerObject(std::make_shared<MappingObject>(fd, size, true, std::string()));
    }
    std::string path;
    if (!mappingPath(name, path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // The file is locked and sized before it gets its name, so nobody sees it half made.
    std::string pattern = path.substr(0, path.rfind('/') + 1) + ".new-mapping-XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
    DWORD failure = ERROR_NOT_ENOUGH_MEMORY;
    for (int tries = 0; ok && tries < 8; ++tries) {
        if (link(pattern.c_str(), path.c_str()) == 0) break;
        ok = false;
        if (errno != EEXIST) break;
        int old = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (old < 0) {
            ok = true;  // removed meanwhile: try again
            continue;
        }
        if (flock(old, LOCK_EX | LOCK_NB) == 0) {
            // Its creator is gone (the lock died with it): a leftover, replaced.
            unlink(path.c_str());
            ok = true;
        } else {
            failure = ERROR_ALREADY_EXISTS;
        }
        close(old);
    }
    unlink(pattern.c_str());
    if (!ok) {
        close(fd);
        SetLastError(failure);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return base_internal::registerObject(std::make_shared<MappingObject>(fd, size, true, path));
}

HANDLE OpenFileMapping(DWORD access, BOOL, const char* name) {
    std::string path;
    if (!name || !*name || !mappingPath(name, path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    bool writable = (access & FILE_MAP_WRITE) != 0;
    int fd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    struct stat st;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || fstat(fd, &st) != 0 || st.st_size <= 0) {
        close(fd);  // nobody holds it: its creator crashed, so it does not exist
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return base_internal::registerObject(
        std::make_shared<MappingObject>(fd, static_cast<size_t>(st.st_size), writable, std::string()));
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    auto object = std::dynamic_pointer_cast<MappingObject>(base_internal::lookupObject(mapping));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    bool write = (access & FILE_MAP_WRITE) != 0;
    ULONGLONG offset = static_cast<ULONGLONG>(offsetHigh) << 32 | offsetLow;
    long page = sysconf(_SC_PAGESIZE);
    if ((write && !object->writable()) ) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (offset % static_cast<ULONGLONG>(page) != 0 || offset >= object->size() ||
        (bytes != 0 && bytes > object->size() - offset)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t length = bytes ? bytes : object->size() - offset;
    void* view = mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, object->fd(),
                      static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_viewsMutex);
    g_views[view] = length;
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    size_t length;
    {
        std::lock_guard<std::mutex> lock(g_viewsMutex);
        auto it = g_views.find(view);
        if (it == g_views.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = it->second;
        g_views.erase(it);
    }
    munmap(const_cast<void*>(view), length);
    return TRUE;
}

SIZE_T GetMappingSize(HANDLE mapping) {
    auto object = std::dynamic_pointer_cast<MappingObject>(base_internal::lookupObject(mapping));
    return object ? object->size() : 0;
}
