// The registry hive: one SQLite database, "registry.sqlite" in the configuration folder, shared by the
// user's running instances. Names of keys and values are compared without case for single-byte letters
// only (a Shift-JIS trail byte is never folded) and keep the case they were created with. Subkeys
// enumerate in name order, values in creation order. Every write is one BEGIN IMMEDIATE transaction,
// or part of the CRegTransaction that is open on the thread, so a whole settings save is one commit.
#pragma once

#include "platform/base/types.h"

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results are ERROR_SUCCESS or an ERROR_* code. A subkey path separates its names with '\' (a
// Shift-JIS trail byte 0x5C is part of its character, not a separator); the empty path means the key
// itself.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKey(HKEY key, const char* subKey, PHKEY result);
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM access,
                    void* security, PHKEY result, LPDWORD disposition);
LONG RegCreateKey(HKEY key, const char* subKey, PHKEY result);
LONG RegCloseKey(HKEY key);

// With `data` null only the type and the size are reported. A buffer too small fails with
// ERROR_MORE_DATA and the size needed. A REG_SZ value is always stored with its terminating NUL.
LONG RegQueryValueEx(HKEY key, const char* name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, const char* name);
// Fails with ERROR_ACCESS_DENIED for a key that has subkeys; its values go with it.
LONG RegDeleteKey(HKEY key, const char* subKey);

// By index from 0; ERROR_NO_MORE_ITEMS past the end. `nameLength` is the buffer's size in bytes on
// entry and the name's length without its NUL on return.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, LPDWORD nameLength, LPDWORD reserved, char* className,
                  LPDWORD classLength, FILETIME* lastWrite);
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize);
LONG RegEnumValue(HKEY key, DWORD index, char* name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD size);

// Makes every registry write of this thread, from construction to Commit() or destruction, one
// transaction; other threads' registry calls wait meanwhile. Scopes nest; the outermost commits.
// Inside one, send to no other thread or instance: it may be waiting for the registry, and so never
// answer. Announcements go through RegPostAfterCommit; a report box (MB_OK) asked inside one is
// shown once the scope has ended.
class CRegTransaction {
public:
    CRegTransaction();
    ~CRegTransaction();
    CRegTransaction(const CRegTransaction&) = delete;
    CRegTransaction& operator=(const CRegTransaction&) = delete;
    // Ends the scope early; false when the commit failed (nothing of it was written then).
    bool Commit();

private:
    bool m_open;
    unsigned m_failures;  // the hive's count of failed writes when the scope began
};

// Makes the registry reads from construction to destruction share one read transaction, so that a
// run of reads (a start-up's settings) takes the hive's file lock once rather than once per read. The
// first write, on any thread, ends it; reads after that go one by one. Reads inside it may miss what
// another instance commits meanwhile, as if they had been made a moment earlier. Nothing inside a
// CRegTransaction; scopes do not nest (an inner one does nothing).
class CRegReadScope {
public:
    CRegReadScope();
    ~CRegReadScope();
    CRegReadScope(const CRegReadScope&) = delete;
    CRegReadScope& operator=(const CRegReadScope&) = delete;

private:
    bool m_own;
};

// Posts the message once the calling thread's outermost CRegTransaction has ended, so that whoever
// it tells (another instance reloading its settings, say) reads what was written; at once when no
// scope is open. Posted whether or not the commit succeeded: reading again what is there is harmless.
BOOL RegPostAfterCommit(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// TRUE once this process's hive is a copy in memory because its file takes no writes (it is full,
// read-only, locked by another program, failing; or it could not be used at start-up): the user is
// told so, or is about to be, with the file's path and the system's reason, and this process's changes
// are kept for the run only. A caller whose write failed then adds no message of its own.
BOOL RegHiveUnwritable();

// Closes this process's connection to the hive; the next registry call opens it again (with the
// configuration folder in force then).
void RegCloseHive();
