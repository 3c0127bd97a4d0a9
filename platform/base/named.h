// Named mutexes and named file mappings shared by the user's running instances, with the lifetimes of
// their Windows namesakes. Both live as files in the private runtime folder:
// - a mutex exists while some process holds a handle to it; creation says whether it existed already,
//   decided under a guard lock so that two copies started together cannot both create it; ownership is
//   recursive per thread and waited for with a time-out; a holder that dies frees it, and the next
//   owner is told (WAIT_ABANDONED);
// - a mapping is created exclusively (an existing name fails with ERROR_ALREADY_EXISTS), opened
//   read-only or writable, and mapped; the creator's close removes the name, and a leftover of a
//   creator that crashed is treated as missing and replaced by the next creation.
#pragma once

#include "platform/base/types.h"

inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD ERROR_NOT_OWNER = 288;

// A null name makes a mutex of this process only. GetLastError() is ERROR_ALREADY_EXISTS when the
// mutex existed; `initialOwner` then does not apply, as on Windows.
HANDLE CreateMutex(void* security, BOOL initialOwner, const char* name);
// Null with ERROR_FILE_NOT_FOUND when no process holds the mutex.
HANDLE OpenMutex(DWORD access, BOOL inherit, const char* name);
BOOL ReleaseMutex(HANDLE mutex);

// Mutexes and processes. WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner died), WAIT_TIMEOUT or
// WAIT_FAILED; INFINITE waits without bound.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
BOOL CloseHandle(HANDLE handle);

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// Only page-file mappings (file INVALID_HANDLE_VALUE) of a size above 0. A null name makes a mapping
// of this process only.
HANDLE CreateFileMapping(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                         const char* name);
HANDLE OpenFileMapping(DWORD access, BOOL inherit, const char* name);
// `bytes` 0 maps from the offset to the end; the offset is a multiple of the page size.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(const void* view);
// The size the mapping was created with; 0 for no mapping.
SIZE_T GetMappingSize(HANDLE mapping);
