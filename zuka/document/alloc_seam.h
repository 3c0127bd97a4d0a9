// Memory running out while a file is read or saved must cost the user that one read or save, never the
// process and every other unsaved document. The reader and the writer call NoteAllocation before each
// allocation whose failure they survive; a hook that throws std::bad_alloc there stands for an
// allocator that fails at that point (tests; an address-space limit would break the sanitizers).
#pragma once

#include <atomic>
#include <cstddef>

using FileAllocationHook = void (*)(std::size_t bytes);

inline std::atomic<FileAllocationHook> g_fileAllocationHook{nullptr};

// Installs the hook (null for none); the delayed reader's thread reads it too.
inline void SetFileAllocationHook(FileAllocationHook hook) { g_fileAllocationHook.store(hook); }

inline void NoteAllocation(std::size_t bytes)
{
    if (FileAllocationHook hook = g_fileAllocationHook.load(std::memory_order_relaxed))
        hook(bytes);
}
