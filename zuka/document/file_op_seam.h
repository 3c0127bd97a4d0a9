// The system calls of a save that decide whether it survives a crash: the writes, the fsyncs, the
// renames and the reservation of a file's room. The writer announces each one right before it makes it.
// Tests install an observer there to count them (a helper process kills itself at each in turn, and
// the test looks at what is left on disk) or to make one fail with an errno of their choosing, which
// real disks give only by chance. With no observer installed an announcement is one load and one test.
#pragma once

enum class FileOp { kWrite, kFsync, kRename, kAllocate };

// Called right before each such call; a result other than 0 is an errno that the call then fails with.
using FileOpObserver = int (*)(FileOp op);

inline FileOpObserver g_fileOpObserver = nullptr;

// Installs an observer (null for none); returns the previous one.
inline FileOpObserver SetFileOpObserver(FileOpObserver observer) {
    FileOpObserver previous = g_fileOpObserver;
    g_fileOpObserver = observer;
    return previous;
}

// The writer's announcement: 0 to go on, else the errno the observer wants the call to fail with.
inline int ObserveFileOp(FileOp op) { return g_fileOpObserver ? g_fileOpObserver(op) : 0; }
