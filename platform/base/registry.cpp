// The registry over one SQLite database (registry.h): opening the hive and keeping it whole (a damaged
// store is moved aside, a failed write reported once), the read scopes and write transactions, and the
// key and value functions in their Windows form.
#include "platform/base/registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/registry_internal.h"
#include "platform/base/window.h"
#include "zkutil/zkutil.h"

namespace {

constexpr std::int64_t kClassesRootId = 1;
constexpr std::int64_t kCurrentUserId = 2;
constexpr size_t kMaxNameLength = 255;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);"
    // AUTOINCREMENT: a value's id is never reused, so ids give the creation order.
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, fold);"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    " (1, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'), (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');";

struct Hive {
    std::recursive_mutex m;
    sqlite3* db = nullptr;
    pid_t pid = 0;
    int lockFd = -1;  // shared flock while this process has the hive open
    int depth = 0;    // CRegTransaction scopes open on the holding thread
    bool txnOpen = false;
    bool readOpen = false;  // a CRegReadScope's read transaction; the first write ends it
    bool toldInUse = false;  // the damaged hive another instance has open was reported
    // The hive is a copy in memory of what the file held (or nothing): the file could not be
    // written or read, and nothing of this process's changes reaches it.
    bool inMemory = false;
    // The file of the hive and its folder, checked before each write.
    std::string folder, path;
    // A write found the file unwritable (full, read-only, locked, failing): the first such failure,
    // with the path its reason is about, waits to be told until no statement of the call is in use
    // (settleFailure). `failures` counts them, so that a transaction in which one happened fails.
    bool failurePending = false;
    std::string failedShown, failedReason;
    unsigned failures = 0;
    std::unordered_map<const char*, sqlite3_stmt*> statements;
    std::unordered_map<ULONG_PTR, std::int64_t> keys;  // open key handles
    // Subkey paths walked already, by the id of the key they start from and their folded path, to the
    // key's id or 0 for none: a settings read opens the same few sections over and over. They hold
    // while the hive's data version (moved by every commit, this process's or another's) stays the
    // one they were walked at; this process's own keys made or deleted clear them at once.
    std::unordered_map<std::string, std::int64_t> paths;
    unsigned pathsVersion = 0;
    // The key last found to exist inside the open CRegTransaction: while it holds the write lock no
    // other instance can delete it, so the many calls on one key check it once (this process's own
    // deletes forget it).
    std::int64_t txnCheckedKey = 0;
    // The value last read inside the open CRegTransaction, for the same reason: a size query and the
    // read that follows it look the value up once. Any write forgets it.
    struct {
        bool valid = false;
        std::int64_t key = 0;
        std::string fold;
        DWORD type = 0;
        std::string data;
    } txnLastRead;
    ULONG_PTR nextKey = 0x1000;
};

// Never destroyed, so that no registry call made while the process exits meets a dead connection.
Hive& hive() {
    static Hive* h = new Hive;
    return *h;
}

// How deep the calling thread holds the hive's lock, and what waits for it to let go.
thread_local int t_holdDepth = 0;
thread_local std::vector<std::function<void()>> t_afterRelease;

void holdHive(Hive& h) {
    h.m.lock();
    ++t_holdDepth;
}

// Lets go of the hive; the outermost release then runs what waited for it, with the lock free.
void releaseHive(Hive& h) {
    std::vector<std::function<void()>> waiting;
    if (--t_holdDepth == 0) waiting.swap(t_afterRelease);
    h.m.unlock();
    for (std::function<void()>& action : waiting) action();
}

void settleFailure(Hive& h, bool goOn);

// Held for the length of a registry call. Its end is the first moment nothing of the call uses a
// statement any more, and so where a failure of the file it met is told.
class HiveLock {
public:
    explicit HiveLock(Hive& h) : m_hive(h) { holdHive(h); }
    ~HiveLock() {
        if (t_holdDepth == 1) settleFailure(m_hive, true);
        releaseHive(m_hive);
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    Hive& m_hive;
};

// Names compared without case: ASCII letters folded, the two bytes of a Shift-JIS character kept.
std::string fold(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (isDBCSLeadByte(c) && i + 1 < name.size() && isDBCSSecondByte(static_cast<unsigned char>(name[i + 1]))) {
            out += name[i];
            out += name[++i];
        } else {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
    }
    return out;
}

// Splits a subkey path at '\' outside double-byte characters; false for an empty name inside it.
bool splitPath(const char* path, std::vector<std::string>& parts) {
    parts.clear();
    if (!path || !*path) return true;
    std::string current;
    size_t n = std::strlen(path);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (isDBCSLeadByte(c) && i + 1 < n && isDBCSSecondByte(static_cast<unsigned char>(path[i + 1]))) {
            current += path[i];
            current += path[++i];
        } else if (c == '\\') {
            if (current.empty()) return false;
            parts.push_back(std::move(current));
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    if (current.empty()) return false;
    parts.push_back(std::move(current));
    for (const std::string& p : parts)
        if (p.size() > kMaxNameLength) return false;
    return true;
}

void forgetConnection(Hive& h) {
    for (auto& entry : h.statements) sqlite3_finalize(entry.second);
    h.statements.clear();
    h.paths.clear();
    if (h.db) sqlite3_close(h.db);
    h.db = nullptr;
    if (h.lockFd >= 0) close(h.lockFd);
    h.lockFd = -1;
    h.txnOpen = false;
    h.readOpen = false;
    h.inMemory = false;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// What SQLite's integrity check finds: the file holds an intact database (a new, empty file does),
// a damaged one, or the check could not be made at all (a full device, an I/O error, a lock, no
// memory), which says nothing of the file's state. `rc` is the failure's code then.
enum class Check { kIntact, kDamaged, kFailed };

bool damageCode(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

Check checkIntegrity(sqlite3* db, int& rc) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (rc != SQLITE_OK) return damageCode(sqlite3_extended_errcode(db)) ? Check::kDamaged : Check::kFailed;
    rc = sqlite3_step(st);
    Check result;
    if (rc == SQLITE_ROW)
        result = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") == 0 ? Check::kIntact
                                                                                                  : Check::kDamaged;
    else
        result = damageCode(sqlite3_extended_errcode(db)) ? Check::kDamaged : Check::kFailed;
    if (result != Check::kFailed) rc = SQLITE_OK;
    else rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(st);
    return result;
}

// The system's words for why SQLite failed: the error of the system call behind it where there was
// one ("No space left on device"), SQLite's own otherwise ("database is locked").
std::string reasonOf(sqlite3* db, int rc) {
    const int e = db ? sqlite3_system_errno(db) : 0;
    const int primary = rc & 0xFF;
    if (e > 0 && (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN ||
                  primary == SQLITE_READONLY || primary == SQLITE_PERM))
        return std::strerror(e);
    if (primary == SQLITE_FULL) return std::strerror(ENOSPC);
    return sqlite3_errstr(rc);
}

bool hasSchema(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('keys', 'vals')", -1, &st,
                           nullptr) != SQLITE_OK)
        return false;
    bool ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 2;
    sqlite3_finalize(st);
    return ok;
}

bool openDb(const std::string& path, sqlite3*& db, std::string* reason = nullptr) {
    db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        if (reason) *reason = reasonOf(db, db ? sqlite3_extended_errcode(db) : rc);
        if (db) sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db, static_cast<int>(Timeouts().registryBusyMs.load()));
    return true;
}

// 1 for a missing or empty file or one that starts with SQLite's header, 0 for any other file, -1
// (with the system's error) for one that cannot be read.
int looksLikeDatabase(const std::string& path, int& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? 1 : -1;
    }
    char header[16] = {};
    ssize_t n;
    do n = read(fd, header, sizeof header);
    while (n < 0 && errno == EINTR);
    error = n < 0 ? errno : 0;
    close(fd);
    if (n < 0) return -1;
    return n == 0 || (n == 16 && std::memcmp(header, "SQLite format 3", 16) == 0) ? 1 : 0;
}

// Read-only means the permission bits (a process of the superuser may write anyway, and must not):
// those of the class the owner, the group and the others that this process falls in.
bool writableByBits(const struct stat& st) {
    if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == getegid()) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Why the hive cannot be written to, decided before anything opens it: the file system is mounted
// read-only, or the hive's or its folder's permission bits say so. Empty when nothing says so; `shown`
// is then the path the reason is about.
std::string readOnlyReason(const std::string& folder, const std::string& path, std::string& shown) {
    struct statvfs fs{};
    if (statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) {
        shown = path;
        return std::strerror(EROFS);
    }
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && !writableByBits(st)) {
        shown = path;
        return std::strerror(EACCES);
    }
    if (stat(folder.c_str(), &st) == 0 && !writableByBits(st)) {
        shown = folder;
        return std::strerror(EACCES);
    }
    return {};
}

// The whole of a file, read in chunks into memory SQLite may own; null when it cannot be read.
unsigned char* readWhole(const std::string& path, sqlite3_int64& size) {
    size = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    unsigned char* image = nullptr;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        image = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(st.st_size)));
        sqlite3_int64 got = 0;
        while (image && got < st.st_size) {
            const ssize_t n = read(fd, image + got, static_cast<size_t>(std::min<sqlite3_int64>(st.st_size - got, 1 << 20)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        if (image && got != st.st_size) {
            sqlite3_free(image);
            image = nullptr;
        }
        size = image ? got : 0;
    }
    close(fd);
    return image;
}

// Moves the hive and its -wal and -shm files to names of their own beside it; the new name.
std::string moveAside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    for (int n = 1; n < 1000; ++n) {
        std::string target = path + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            std::string from = path + suffix;
            if (access(from.c_str(), F_OK) == 0) rename(from.c_str(), (target + suffix).c_str());
        }
        return target;
    }
    return {};
}

// Called with the hive held: the box shows once the hive is free (MessageBox defers it).
void tell(const std::string& utf8) {
    std::string sjis;
    zk::utf8ToSjis(utf8.data(), utf8.size(), sjis);
    MessageBox(nullptr, sjis.c_str(), "Zuka", MB_OK | MB_ICONEXCLAMATION);
}

// Goes on with a copy in memory of what the hive holds, after telling the user once why its file cannot
// be used: its settings read as they are (what another instance committed to the log beside it
// included, where SQLite can still read that), none of this process's changes is saved, and the file
// is left exactly as it was. With nothing readable the copy is empty, and the settings start from
// their defaults.
bool openCopy(Hive& h, const std::string& path, const std::string& shown, const std::string& reason) {
    forgetConnection(h);
    sqlite3_int64 size = 0;
    unsigned char* image = nullptr;
    struct stat log{};
    if (stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0) {
        sqlite3* source = nullptr;
        if (sqlite3_open_v2(path.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(source, 1000);
            image = sqlite3_serialize(source, "main", &size, 0);
        }
        if (source) sqlite3_close(source);
    }
    if (!image) image = readWhole(path, size);
    // A copy in memory keeps no log: its header says so, or SQLite would look for one.
    if (image && size >= 100 && std::memcmp(image, "SQLite format 3", 16) == 0) image[18] = image[19] = 1;
    if (sqlite3_open_v2(":memory:", &h.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_free(image);
        forgetConnection(h);
        return false;
    }
    bool read = false;
    if (image && sqlite3_deserialize(h.db, "main", image, size, size,
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) == SQLITE_OK) {
        int rc = SQLITE_OK;
        read = checkIntegrity(h.db, rc) == Check::kIntact && hasSchema(h.db);
        if (!read) {
            sqlite3_close(h.db);
            h.db = nullptr;
            sqlite3_open_v2(":memory:", &h.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        }
    }
    if (!h.db || !exec(h.db, kSchema)) {
        forgetConnection(h);
        return false;
    }
    h.inMemory = true;
    if (!reason.empty())
        tell("設定ファイル " + shown + (read ? " に書き込めません (" : " を読み込めません (") + reason + ")。" +
         (read ? "読み込んだ設定で続けますが、変更は保存されません。" : "設定は初期値で続けますが、変更は保存されません。"));
    return true;
}

// Codes by which SQLite says the hive's file took no write: the device is full, the system refused or
// failed the write, or another program held the write lock beyond the busy time-out.
bool fileFailure(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_BUSY: return true;
        default: return false;
    }
}

void noteFailure(Hive& h, const std::string& shown, const std::string& reason) {
    ++h.failures;
    if (h.failurePending) return;
    h.failurePending = true;
    h.failedShown = shown;
    h.failedReason = reason;
}

// After a failed write to the file: kept when the file was the cause (not a refused value, say).
void noteWriteError(Hive& h) {
    if (h.inMemory || !h.db) return;
    const int rc = sqlite3_extended_errcode(h.db);
    if (fileFailure(rc)) noteFailure(h, h.path, reasonOf(h.db, rc));
}

// Before a write to the file: true (the failure kept) when the file system is read-only or the bits
// of the file or its folder say the file is not to be written. Root could write it anyway, and a
// descriptor opened earlier still would: what the user made read-only during the run stays so.
bool refuseWrite(Hive& h) {
    if (h.inMemory || !h.db || h.path.empty()) return false;
    std::string shown;
    const std::string reason = readOnlyReason(h.folder, h.path, shown);
    if (reason.empty()) return false;
    noteFailure(h, shown, reason);
    return true;
}

// Tells the user, once, of the failure a write met, with the path and the system's reason, then (with
// `goOn`) goes on with a copy in memory of what the file holds: the file is left as it is, and this
// process's changes from then on are kept for the run only, as at a start that cannot write. Not inside
// a CRegTransaction, nor while a statement is in use: the connection is replaced.
void settleFailure(Hive& h, bool goOn) {
    if (!h.failurePending || h.depth > 0) return;
    h.failurePending = false;
    tell("設定ファイル " + h.failedShown + " に書き込めません (" + h.failedReason + ")。設定の変更は保存されません。");
    if (goOn) openCopy(h, h.path, "", "");
}

// This process's id, asked by every registry call to tell an inherited connection: kept here rather
// than asked of the system each time, and taken anew in the child of every fork before it runs on.
std::atomic<pid_t> g_pid{0};

pid_t processId() {
    static const bool refreshed = [] {
        pthread_atfork(nullptr, nullptr, [] { g_pid.store(getpid(), std::memory_order_relaxed); });
        return true;
    }();
    (void)refreshed;
    pid_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// Opens the hive for this process on first use (and anew in a child that inherited the connection).
// Only a file that is no database, or one whose integrity check fails, counts as damaged and is moved
// aside. Whatever else keeps the hive from being used (a read-only file, folder or file system, a
// full device, an I/O error, a lock held by another program) leaves the file as it is: the process
// goes on with a copy in memory (openCopy).
bool ensureOpen(Hive& h) {
    if (h.db && h.pid == processId()) return true;
    if (h.db) {  // inherited across fork: never used, never closed here
        h.db = nullptr;
        h.statements.clear();
        h.paths.clear();
        h.lockFd = -1;
        h.inMemory = false;
        h.failurePending = false;
    }
    const auto opened = [&h] {
        h.pid = processId();
        return true;
    };
    const auto copy = [&](const std::string& path, const std::string& shown, const std::string& reason) {
        return openCopy(h, path, shown, reason) && opened();
    };
    std::string folder, error;
    if (!ConfigFolder(folder, &error)) {
        // No folder to read from: the defaults, in memory. The folder's own message says why.
        if (!openCopy(h, "", "", "")) return false;
        MessageBox(nullptr, error.c_str(), "Zuka", MB_OK | MB_ICONEXCLAMATION);
        return opened();
    }
    std::string path = folder + "/registry.sqlite";
    h.folder = folder;
    h.path = path;
    std::string shown;
    if (std::string reason = readOnlyReason(folder, path, shown); !reason.empty()) return copy(path, shown, reason);
    const std::string lockPath = folder + "/registry.lock";
    h.lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (h.lockFd < 0) return copy(path, lockPath, std::strerror(errno));
    flock(h.lockFd, LOCK_SH);
    // A file that is no database at all is found before SQLite opens it, so that SQLite does not
    // act on the -wal and -shm files beside it.
    int readError = 0;
    const int looks = looksLikeDatabase(path, readError);
    if (looks < 0) return copy(path, path, std::strerror(readError));
    bool damaged = looks == 0;
    if (!damaged) {
        std::string reason;
        if (!openDb(path, h.db, &reason)) return copy(path, path, reason);
        int rc = SQLITE_OK;
        const Check check = checkIntegrity(h.db, rc);
        if (check == Check::kFailed) return copy(path, path, reasonOf(h.db, rc));
        damaged = check == Check::kDamaged;
        if (damaged) {
            sqlite3_close(h.db);
            h.db = nullptr;
        }
    }
    bool damagedInUse = false;
    if (damaged) {
        // Only a hive that no other instance has open is moved; the others would keep writing to it.
        if (flock(h.lockFd, LOCK_EX | LOCK_NB) == 0) {
            std::string moved = moveAside(path);
            flock(h.lockFd, LOCK_SH);
            if (moved.empty()) {
                tell("設定ファイル " + path + " が壊れていますが、別名に移せませんでした。");
                forgetConnection(h);
                return false;
            }
            tell("設定ファイル " + path + " が壊れていたため " + moved +
                 " に移し、新しい設定ファイルを作りました。設定は初期値に戻ります。");
        } else {
            flock(h.lockFd, LOCK_SH);
            if (!h.toldInUse)
                tell("設定ファイル " + path +
                     " が壊れています。ほかの Zuka をすべて終了してから起動し直すと、新しく作り直します。");
            h.toldInUse = true;
            damagedInUse = true;
        }
        if (!openDb(path, h.db)) {
            forgetConnection(h);
            return false;
        }
    }
    // Switching to WAL needs the file alone for a moment; copies starting together take turns.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timeouts().registryBusyMs.load());
    bool written = false;  // the schema was made just now, so the hive takes writes
    for (;;) {
        int rc = sqlite3_exec(h.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        // An existing hive needs no write to be used, so opening never waits for another's save.
        if (rc == SQLITE_OK && hasSchema(h.db)) break;
        if (rc == SQLITE_OK) rc = sqlite3_exec(h.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(h.db, kSchema, nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_exec(h.db, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                rc = sqlite3_extended_errcode(h.db);
                exec(h.db, "ROLLBACK");
            }
        }
        if (rc == SQLITE_OK) {
            written = true;
            break;
        }
        rc = sqlite3_extended_errcode(h.db);
        bool busy = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
        if (!busy || std::chrono::steady_clock::now() >= deadline) {
            if (damagedInUse) {
                forgetConnection(h);
                return false;
            }
            return copy(path, path, reasonOf(h.db, rc));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whether this process can write at all: another program may hold the hive's write lock for
    // good (a session of the sqlite3 shell inside BEGIN EXCLUSIVE), or the file system may have
    // made SQLite open it read-only. Another instance's save ends well within the bound.
    if (!written && !damagedInUse) {
        if (sqlite3_db_readonly(h.db, "main") == 1) return copy(path, path, std::strerror(EROFS));
        const DWORD busyMs = Timeouts().registryBusyMs.load();
        sqlite3_busy_timeout(h.db, static_cast<int>(std::min<DWORD>(busyMs, 5000)));
        const int rc = sqlite3_exec(h.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const int code = rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(h.db);
        if (rc == SQLITE_OK) exec(h.db, "ROLLBACK");
        sqlite3_busy_timeout(h.db, static_cast<int>(busyMs));
        if (code != SQLITE_OK) return copy(path, path, reasonOf(h.db, code));
    }
    return opened();
}

// A cached statement, reset when it goes out of scope: a statement left stepping would pin its read
// snapshot, and a later write from that stale snapshot could not commit.
class Stmt {
public:
    explicit Stmt(sqlite3_stmt* st = nullptr) : m_st(st) {}
    Stmt(Stmt&& other) noexcept : m_st(other.m_st) { other.m_st = nullptr; }
    Stmt& operator=(Stmt&& other) noexcept {
        if (this != &other) {
            reset();
            m_st = other.m_st;
            other.m_st = nullptr;
        }
        return *this;
    }
    ~Stmt() { reset(); }
    operator sqlite3_stmt*() const { return m_st; }
    explicit operator bool() const { return m_st != nullptr; }

private:
    void reset() {
        if (!m_st) return;
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    sqlite3_stmt* m_st;
};

Stmt statement(Hive& h, const char* sql) {
    auto it = h.statements.find(sql);
    if (it != h.statements.end()) return Stmt(it->second);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h.db, sql, -1, &st, nullptr) != SQLITE_OK) return Stmt();
    h.statements.emplace(sql, st);
    return Stmt(st);
}

// Steps a statement that changes the hive; false, the cause kept when it was the file, on a failure.
bool stepWrite(Hive& h, sqlite3_stmt* st) {
    if (sqlite3_step(st) == SQLITE_DONE) return true;
    noteWriteError(h);
    return false;
}

void bindText(sqlite3_stmt* st, int index, const std::string& s) {
    sqlite3_bind_blob(st, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

std::string columnBlob(sqlite3_stmt* st, int index) {
    const void* p = sqlite3_column_blob(st, index);
    int n = sqlite3_column_bytes(st, index);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// A write never runs inside a read scope's transaction, whose snapshot may be older than another
// instance's last commit: the read transaction ends first, and later reads go one by one again.
void endReadScope(Hive& h) {
    if (!h.readOpen) return;

    h.readOpen = false;
    exec(h.db, "COMMIT");
}

// One write: its own BEGIN IMMEDIATE transaction, unless a CRegTransaction scope is open.
class WriteScope {
public:
    explicit WriteScope(Hive& h) : m_hive(h) {
        h.txnLastRead.valid = false;
        endReadScope(h);
        m_own = false;
        if (h.txnOpen || refuseWrite(h)) return;
        m_own = exec(h.db, "BEGIN IMMEDIATE");
        if (!m_own) noteWriteError(h);
    }
    // A failed statement can roll the whole open transaction back (a RAISE(ROLLBACK), a full disk);
    // the writes after it would then each commit alone and leave half a save, so they fail too and
    // the transaction's Commit reports the failure.
    bool ok() const { return m_own || (m_hive.txnOpen && !sqlite3_get_autocommit(m_hive.db)); }
    bool commit() {
        if (!m_own) return true;
        m_own = false;
        if (exec(m_hive.db, "COMMIT")) return true;
        noteWriteError(m_hive);
        exec(m_hive.db, "ROLLBACK");
        return false;
    }
    ~WriteScope() {
        if (m_own) exec(m_hive.db, "ROLLBACK");
    }

private:
    Hive& m_hive;
    bool m_own;
};

bool keyExists(Hive& h, std::int64_t id) {
    Stmt st = statement(h, "SELECT 1 FROM keys WHERE id = ?1");
    if (!st) return false;
    sqlite3_bind_int64(st, 1, id);
    return sqlite3_step(st) == SQLITE_ROW;
}

// The key a handle names, checked to exist still.
LONG resolve(Hive& h, HKEY key, std::int64_t& id) {
    if (!ensureOpen(h)) return ERROR_REGISTRY_IO_FAILED;
    if (key == HKEY_CURRENT_USER) {
        id = kCurrentUserId;
    } else if (key == HKEY_CLASSES_ROOT) {
        id = kClassesRootId;
    } else {
        auto it = h.keys.find(reinterpret_cast<ULONG_PTR>(key));
        if (it == h.keys.end()) return ERROR_INVALID_HANDLE;
        id = it->second;
    }
    if (h.txnOpen && id == h.txnCheckedKey) return ERROR_SUCCESS;
    if (!keyExists(h, id)) return ERROR_KEY_DELETED;
    if (h.txnOpen) h.txnCheckedKey = id;
    return ERROR_SUCCESS;
}

// The child of that name: 1 found, 0 missing, -1 on a failure.
int findChild(Hive& h, std::int64_t parent, const std::string& name, std::int64_t& child) {
    Stmt st = statement(h, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    if (!st) return -1;
    sqlite3_bind_int64(st, 1, parent);
    bindText(st, 2, fold(name));
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        child = sqlite3_column_int64(st, 0);
        return 1;
    }
    return rc == SQLITE_DONE ? 0 : -1;
}

// The walked paths that still hold. Called just after a statement has read the hive, so the version
// is the one of what that statement saw.
std::unordered_map<std::string, std::int64_t>& walkedPaths(Hive& h) {
    unsigned version = 0;
    if (sqlite3_file_control(h.db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK ||
        version != h.pathsVersion) {
        h.paths.clear();
        h.pathsVersion = version;
    }
    return h.paths;
}

HKEY newHandle(Hive& h, std::int64_t id) {
    ULONG_PTR value = h.nextKey;
    h.nextKey += 4;
    h.keys.emplace(value, id);
    return reinterpret_cast<HKEY>(value);
}

LONG copyOut(const std::string& bytes, LPBYTE data, LPDWORD size) {
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (!size) return ERROR_INVALID_PARAMETER;
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *size = needed;
    return ERROR_SUCCESS;
}

LONG copyName(const std::string& name, char* buffer, LPDWORD length) {
    if (!buffer || !length) return ERROR_INVALID_PARAMETER;
    if (*length < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Steps an enumeration ("... = ?1 ... OFFSET ?2") to the row of that index.
LONG rowAt(Stmt& st, std::int64_t id, DWORD index) {
    if (!st) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_int64(st, 2, index);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    return rc == SQLITE_ROW ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Hive& h = hive();
    HiveLock lock(h);
    std::int64_t id;
    if (LONG rc = resolve(h, key, id)) return rc;
    std::vector<std::string> parts;
    if (!splitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
    if (parts.empty()) {
        *result = newHandle(h, id);
        return ERROR_SUCCESS;
    }
    // Each leading part of the path is remembered as it is walked, a missing key as id 0, so that the
    // sections of one key cost one step each and a missing one none the second time. Only what is
    // committed is remembered: inside a transaction its keys may yet be rolled back.
    auto& walked = walkedPaths(h);
    std::string path = std::to_string(id);
    for (const std::string& part : parts) {
        path += '\\';
        path += fold(part);
        if (auto it = walked.find(path); it != walked.end()) {
            id = it->second;
        } else {
            const int found = findChild(h, id, part, id);
            if (found < 0) return ERROR_REGISTRY_IO_FAILED;
            if (found == 0) id = 0;
            if (!h.txnOpen) walked.emplace(path, id);
        }
        if (id == 0) return ERROR_FILE_NOT_FOUND;
    }
    *result = newHandle(h, id);
    return ERROR_SUCCESS;
}

LONG RegOpenKey(HKEY key, const char* subKey, PHKEY result) {
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM, void*, PHKEY result,
                    LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Hive& h = hive();
    HiveLock lock(h);
    std::vector<std::string> parts;
    if (!splitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
    std::int64_t id;
    // Inside a read scope a key that is there already opens as it would with RegOpenKeyEx, and the
    // scope goes on; a key to make ends the scope, and the path is walked again outside its snapshot.
    if (h.readOpen) {
        if (LONG rc = resolve(h, key, id)) return rc;
        bool all = true;
        for (const std::string& part : parts) {
            const int found = findChild(h, id, part, id);
            if (found < 0) return ERROR_REGISTRY_IO_FAILED;
            if (found == 0) {
                all = false;
                break;
            }
        }
        if (all) {
            if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
            *result = newHandle(h, id);
            return ERROR_SUCCESS;
        }
        endReadScope(h);
    }
    if (LONG rc = resolve(h, key, id)) return rc;
    WriteScope write(h);
    if (!write.ok()) return ERROR_REGISTRY_IO_FAILED;
    bool created = false;
    for (const std::string& part : parts) {
        int found = findChild(h, id, part, id);
        if (found < 0) return ERROR_REGISTRY_IO_FAILED;
        if (found == 1) continue;
        Stmt st = statement(h, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
        if (!st) return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(st, 1, id);
        bindText(st, 2, part);
        bindText(st, 3, fold(part));
        if (!stepWrite(h, st)) return ERROR_REGISTRY_IO_FAILED;
        id = sqlite3_last_insert_rowid(h.db);
        created = true;
        // It may be remembered as missing, and the data version moves only at the commit.
        h.paths.clear();
    }
    if (!write.commit()) return ERROR_REGISTRY_IO_FAILED;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(h, id);
    return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, const char* subKey, PHKEY result) {
    return RegCreateKeyEx(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    Hive& h = hive();
    HiveLock lock(h);
    return h.keys.erase(reinterpret_cast<ULONG_PTR>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, const char* name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Hive& h = hive();
    HiveLock lock(h);
    std::int64_t id;
    if (LONG rc = resolve(h, key, id)) return rc;
    std::string folded = fold(name ? name : "");
    auto& last = h.txnLastRead;
    if (h.txnOpen && last.valid && last.key == id && last.fold == folded) {
        if (type) *type = last.type;
        return copyOut(last.data, data, size);
    }
    Stmt st = statement(h, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    if (!st) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    bindText(st, 2, folded);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return ERROR_REGISTRY_IO_FAILED;
    const DWORD found = static_cast<DWORD>(sqlite3_column_int64(st, 0));
    if (type) *type = found;
    if (!h.txnOpen) return copyOut(columnBlob(st, 1), data, size);
    last = {true, id, std::move(folded), found, columnBlob(st, 1)};
    return copyOut(last.data, data, size);
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && size != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    std::string valueName = name ? name : "";
    if (valueName.size() > 16383) return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    if (type == REG_SZ) {
        // Readers take a string value as NUL-terminated; store it so whatever size was given.
        bytes.resize(std::strlen(bytes.c_str()));
        bytes.push_back('\0');
    }
    Hive& h = hive();
    HiveLock lock(h);
    endReadScope(h);  // a write reads what it changes outside any read scope's snapshot
    std::int64_t id;
    if (LONG rc = resolve(h, key, id)) return rc;
    WriteScope write(h);
    if (!write.ok()) return ERROR_REGISTRY_IO_FAILED;
    // A value set to what it already holds is left alone: rewriting it would change nothing but still
    // write its page to the log, and the settings are saved whole, most of them unchanged.
    {
        Stmt same = statement(h, "SELECT 1 FROM vals WHERE key = ?1 AND fold = ?2 AND type = ?3 AND data = ?4");
        if (!same) return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(same, 1, id);
        bindText(same, 2, fold(valueName));
        sqlite3_bind_int64(same, 3, type);
        bindText(same, 4, bytes);
        const int rc = sqlite3_step(same);
        if (rc == SQLITE_ROW) return write.commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
        if (rc != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
    }
    // An existing value keeps its place in the order and the case of its name.
    Stmt st = statement(h,
                                 "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                                 " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!st) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    bindText(st, 2, valueName);
    bindText(st, 3, fold(valueName));
    sqlite3_bind_int64(st, 4, type);
    bindText(st, 5, bytes);
    if (!stepWrite(h, st) || !write.commit()) return ERROR_REGISTRY_IO_FAILED;
    return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, const char* name) {
    Hive& h = hive();
    HiveLock lock(h);
    endReadScope(h);  // a write reads what it changes outside any read scope's snapshot
    std::int64_t id;
    if (LONG rc = resolve(h, key, id)) return rc;
    WriteScope write(h);
    if (!write.ok()) return ERROR_REGISTRY_IO_FAILED;
    Stmt st = statement(h, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    if (!st) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    bindText(st, 2, fold(name ? name : ""));
    if (!stepWrite(h, st)) return ERROR_REGISTRY_IO_FAILED;
    bool deleted = sqlite3_changes(h.db) > 0;
    if (!write.commit()) return ERROR_REGISTRY_IO_FAILED;
    return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
    Hive& h = hive();
    HiveLock lock(h);
    endReadScope(h);  // a write reads what it changes outside any read scope's snapshot
    std::int64_t id;
    if (LONG rc = resolve(h, key, id)) return rc;
    h.txnCheckedKey = 0;
    std::vector<std::string> parts;
    if (!splitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
    WriteScope write(h);
    if (!write.ok()) return ERROR_REGISTRY_IO_FAILED;
    for (const std::string& part : parts) {
        int found = findChild(h, id, part, id);
        if (found < 0) return ERROR_REGISTRY_IO_FAILED;
        if (found == 0) return ERROR_FILE_NOT_FOUND;
    }
    if (id == kCurrentUserId || id == kClassesRootId) return ERROR_ACCESS_DENIED;
    // Its id may come back for another key, before this transaction's commit moves the data version.
    h.paths.clear();
    Stmt st = statement(h, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    if (!st) return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
    if (rc != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
    for (const char* sql : {"DELETE FROM vals WHERE key = ?1", "DELETE FROM keys WHERE id = ?1"}) {
        st = statement(h, sql);
        if (!st) return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(st, 1, id);
        if (!stepWrite(h, st)) return ERROR_REGISTRY_IO_FAILED;
    }
    return write.commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, LPDWORD nameLength, LPDWORD, char* className,
                  LPDWORD classLength, FILETIME* lastWrite) {
    Hive& h = hive();
    HiveLock lock(h);
    std::int64_t id;
    if (LONG rc = resolve(h, key, id)) return rc;
    Stmt st = statement(h, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, name LIMIT 1 OFFSET ?2");
    if (LONG rc = rowAt(st, id, index)) return rc;
    if (className && classLength && *classLength > 0) {
        className[0] = '\0';
        *classLength = 0;
    }
    if (lastWrite) *lastWrite = FILETIME{0, 0};
    return copyName(columnBlob(st, 0), name, nameLength);
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize) {
    DWORD length = nameSize;
    return RegEnumKeyEx(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Hive& h = hive();
    HiveLock lock(h);
    std::int64_t id;
    if (LONG rc = resolve(h, key, id)) return rc;
    Stmt st = statement(h, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (LONG rc = rowAt(st, id, index)) return rc;
    if (LONG r = copyName(columnBlob(st, 0), name, nameLength)) return r;
    if (type) *type = static_cast<DWORD>(sqlite3_column_int64(st, 1));
    return copyOut(columnBlob(st, 2), data, size);
}

namespace base_internal {

bool RunAfterHiveRelease(std::function<void()> action) {
    if (t_holdDepth == 0) return false;
    t_afterRelease.push_back(std::move(action));
    return true;
}

}  // namespace base_internal

BOOL RegPostAfterCommit(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (base_internal::RunAfterHiveRelease([=] { PostMessage(hwnd, message, wParam, lParam); })) return TRUE;
    return PostMessage(hwnd, message, wParam, lParam);
}

CRegTransaction::CRegTransaction() : m_open(true) {
    Hive& h = hive();
    holdHive(h);
    m_failures = h.failures;
    if (h.depth == 0 && ensureOpen(h)) {
        endReadScope(h);
        if (!refuseWrite(h)) {
            h.txnOpen = exec(h.db, "BEGIN IMMEDIATE");
            if (!h.txnOpen) noteWriteError(h);
        }
        // A file that takes no write is told of now, and the scope's writes go to the copy in memory,
        // as one transaction still; its Commit reports the failure all the same.
        if (h.failurePending) {
            settleFailure(h, true);
            h.txnOpen = h.db && exec(h.db, "BEGIN IMMEDIATE");
        }
        h.txnCheckedKey = 0;
        h.txnLastRead.valid = false;
    }
    ++h.depth;
}

CRegTransaction::~CRegTransaction() { Commit(); }

bool CRegTransaction::Commit() {
    if (!m_open) return true;
    m_open = false;
    Hive& h = hive();
    bool ok = true;
    if (--h.depth == 0 && h.txnOpen) {
        h.txnOpen = false;
        h.txnCheckedKey = 0;
        h.txnLastRead.valid = false;
        // On the file, a write the file failed takes the rest of the scope with it: no part of a save is
        // kept. In the copy in memory (the file failed as the scope began) the writes stay for the run,
        // and the scope fails all the same.
        const bool failed = h.failures != m_failures;
        ok = (h.inMemory || !failed) && exec(h.db, "COMMIT");
        if (!ok) {
            if (!failed) noteWriteError(h);
            exec(h.db, "ROLLBACK");
        }
    }
    if (h.depth == 0) settleFailure(h, true);
    ok = ok && h.failures == m_failures;
    releaseHive(h);
    return ok;
}

CRegReadScope::CRegReadScope() : m_own(false) {
    Hive& h = hive();
    HiveLock lock(h);
    if (h.readOpen || h.depth > 0 || !ensureOpen(h)) return;
    m_own = h.readOpen = exec(h.db, "BEGIN");
}

CRegReadScope::~CRegReadScope() {
    if (!m_own) return;
    Hive& h = hive();
    HiveLock lock(h);
    if (h.db) endReadScope(h);
}

BOOL RegHiveUnwritable() {
    Hive& h = hive();
    HiveLock lock(h);
    return h.inMemory || h.failurePending;
}

void RegCloseHive() {
    Hive& h = hive();
    HiveLock lock(h);
    settleFailure(h, false);
    if (h.db && h.pid == processId()) forgetConnection(h);
    h.db = nullptr;
    h.keys.clear();
}
