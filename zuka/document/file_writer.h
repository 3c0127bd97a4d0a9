// Writing a document's lines to a file in its character code, line end and byte-order mark, and the
// one way every file of ours is replaced: a uniquely named temporary file in the target's folder,
// every write checked, fsync'ed, renamed over the target, the folder fsync'ed. The target path thus
// always names a whole file, old or new, whatever happens while saving; a file with other hard links,
// one whose owner, group or attributes a new file cannot get, or a name no rename can replace (a file
// that is itself a mount point), is rewritten in place, and meanwhile its old text is whole in a copy
// and its new text in the temporary file. Only where no temporary file can be made beside it is a file
// written straight, as a save without the detour does.
//
// Every name a save makes for itself does not exist before (it is created exclusively, never through
// a link), fits in the names the folder takes and is never the backup name unless the backup option
// asks for one. Where the target's whole name with their suffix would be too long, each of them (the
// temporary file, the copy of the old text, the record and its temporary file) takes a shorter form
// of it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"

class CAppOptions;
class CDocServices;
class CLineList;
struct CDocFileState;

// Application option bits the writer reads.
inline constexpr DWORD kAppOptionLongFileNames = 0x8;        // suffixes are appended to the whole name
inline constexpr DWORD kAppOptionSafeSave = 0x4000;          // save through a temporary file
inline constexpr DWORD kAppOptionStripBlanks = 0x8000000;    // remove trailing blanks and tabs on save

// ---- Names -----------------------------------------------------------------------------------------
// Removes the blanks and tabs right before the line's line end (or at its end); the line end stays.
void StripTrailingBlanks(std::string& line);
// True when nothing exists under the name, else whether removing it worked.
bool DeleteFileIfExists(const char* path);
// True when `from` does not exist, else whether renaming it worked.
bool MoveFileIfExists(const char* from, const char* to);
// The temporary-file name of a path: its extension replaced by ".$$$", or with option bit 0x8
// ".$$$" appended.
void MakeTempFileName(std::string& path, DWORD appOptions);
// The backup name of a path by the `backup` option (1 or other: ".bak" beside the file; 2: the folder
// "backup" beside the file; 3: `backupDir`; 4: `backupDir` with ".bak" appended).
void GetBackupPath(std::string& out, const char* path, const CAppOptions& options);
// Creates the folder the backup name lies in when it is missing (kinds 2 to 4); false with errno set
// when it cannot.
bool MakeBackupFolder(const std::string& backupPath);

// "ファイルの更新に失敗しました。\n（テンポラリファイル '%s' を作成しました。）" with the name.
std::string UpdateFailedMessage(const std::string& tempPath);
// "can't write '%s' (reason)": the path and the system's wording of the error (none for 0).
std::string CantWriteMessage(const std::string& path, int err);
// " (reason)" with the system's wording of the error, the same whatever the locale; empty for 0.
std::string SystemReason(int err);

// ---- Replacing a file ----------------------------------------------------------------------------
// A new file for `target` (a Shift-JIS path): written into a temporary file beside the target's
// real file (symbolic links followed), which Commit renames over it. Until Commit the target is
// untouched. The replacement gets the target's owner, group, extended attributes (its access ACL among
// them) and permission bits; a target they cannot all be given to, or with other hard links, is
// rewritten in place instead, so that it keeps them and every name keeps seeing it, but only once the
// new text is whole and fsync'ed in the temporary file, the old text is whole in a backup copy and room
// for the new size is reserved; a failure after that puts the old bytes back from the copy. A rename
// that fails because the name cannot be replaced (EBUSY, EXDEV) turns into that rewrite. Where no
// temporary file can be made beside the target (a folder the user may not write, a path too long for
// one) the new text waits in memory and Commit writes it straight into the target, as a save without
// the detour does. An object destroyed uncommitted removes its temporary file unless Keep was called.
// The writer marks its own files with the name of the file they are for and holds a lock on them until
// they are renamed or removed, so that the clean-up (RemoveLeftoverTempFiles) takes only what a save
// of that file left and leaves a file being written alone.
class CFileReplacement {
public:
    CFileReplacement() = default;
    ~CFileReplacement();
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    // Creates the temporary file (O_EXCL, a new name when the preferred one is taken, a shorter form of
    // the target's name when the rule's would be longer than a name may be), or opens the
    // target to be written in place when none can be made; false with *error set when neither can be
    // done or the target is a loop of symbolic links.
    bool Begin(const std::string& target, DWORD appOptions, std::string* error);
    // Where a file rewritten in place keeps its old text meanwhile (Shift-JIS): kept afterwards when
    // `keep` (the user's backup), else removed once the new text is in place and fsync'ed. Without a
    // call, or where that name cannot take the copy, a new file of the save's own beside the target
    // ("<name>.$$$.old"), removed afterwards.
    void SetInPlaceBackup(const std::string& sjisPath, bool keep);
    // The new file is a copy of `sjisPath` (a backup): it gets that file's permission bits and, where it
    // may, its owner, group and extended attributes; where the group or the ACL cannot be kept, the
    // group has no access. Never the set-user-ID and set-group-ID bits. Called before Begin, its
    // temporary file is marked as made for a save of `sjisPath`.
    void TakeAttributesOf(const std::string& sjisPath);
    // Buffered writes; false once any write has failed (the failure is sticky).
    bool Write(std::string_view bytes);
    // Copies a file's bytes; false when it cannot be read or the copy fails.
    bool CopyFrom(const std::string& sjisPath);
    // Flushes, gives the file the target's owner, attributes and permission bits, fsyncs and closes it.
    bool Finish();
    // Renames the finished file over the target and fsyncs the folder (or rewrites it in place).
    bool Commit();
    // Leaves the temporary file (its text is whole) and a copy of the old text in place for the user, who
    // is told their names: no clean-up removes them afterwards.
    void Keep();
    void Discard();

    const std::string& TempPath() const { return m_tempSjis; }  // Shift-JIS, for messages; empty for none
    // The target is written straight, without a temporary file.
    bool WritesDirectly() const { return m_memFd >= 0 || m_targetFd >= 0; }
    int Error() const { return m_errno; }
    // After a failed Commit: where the new text is and, for a file rewritten in place, where the old is,
    // then the target and the system's reason.
    std::string FailureMessage() const;

private:
    // How far an in-place rewrite came.
    enum class InPlace { kNotStarted, kUntouched, kRestored, kTorn, kDone };

    bool Flush();
    bool RewriteInPlace();
    bool BeginDirect(bool exists);
    bool CommitDirect();
    bool CopyInPlace();
    bool CopyOldText(const std::string& targetSjis, std::string& chunk);
    bool RestoreInPlace(std::string& chunk);
    bool WriteRewriteRecord();
    void Unlock();
    void CloseDirect();

    std::string m_targetOs;  // the real file that is replaced
    std::string m_targetSjis;  // as the caller named it, for messages
    std::string m_tempOs;
    bool m_rewriteInPlace = false;  // the target is rewritten in place, not replaced
    std::string m_inPlaceBackupOs;  // where its old text is copied meanwhile, once it is
    std::string m_inPlaceBackupSjis;
    bool m_inPlaceKeep = false;
    std::string m_chosenBackupSjis;  // SetInPlaceBackup's, used once a rewrite in place is decided
    bool m_chosenBackupKeep = false;
    std::string m_attributesOs;  // TakeAttributesOf's file
    std::string m_markName;      // the name of the file whose save the temporary file is for, when not the target's
    InPlace m_inPlace = InPlace::kNotStarted;
    std::string m_tempSjis;
    std::string m_buffer;
    int m_fd = -1;
    int m_lockFd = -1;  // a second descriptor of the temporary file that holds its lock after Finish
    int m_oldLockFd = -1;  // the copy of the old text made for a rewrite in place, locked while it runs
    int m_memFd = -1;     // written straight: the new text, kept until Commit
    int m_targetFd = -1;  // written straight: the target, open for writing
    bool m_createdTarget = false;  // written straight: the target did not exist and was made empty
    int m_errno = 0;
    bool m_failed = false;
    bool m_committed = false;
    bool m_keep = false;
};

// Removes the files beside `target` (a Shift-JIS path, symbolic links followed) that saves of this very
// file made for themselves and that no writer holds locked: what saves killed part way left, once a
// later save of the target has succeeded. A file named to the user (one kept after a failed save, the
// copies of a torn rewrite) is never one of them, nor the target itself.
void RemoveLeftoverTempFiles(const std::string& target);

// ---- Interrupted rewrites in place --------------------------------------------------------------
// A rewrite in place marks itself with a small record beside the target's real file (its name with
// ".$$$.rewrite" appended, or the shorter form of a long name) from before the first byte of the
// target is overwritten until the new text is whole and fsync'ed there. The record names where the old
// text and the new one are; one found later means that the process died (or the old bytes could not
// be put back) in between.
struct InterruptedRewrite {
    bool found = false;       // the target was left torn by a rewrite the user is told of
    bool toldBefore = false;  // the user had been told of one before this check
    std::string oldPath;      // Shift-JIS: the copy of the old text (of the latest one)
    std::string newPath;      // Shift-JIS: its new text
    std::vector<std::pair<std::string, std::string>> toldCopies;  // old and new, told before this check
};
// Looks for the record of the target (a Shift-JIS path, links followed). A record whose rewrite in
// fact never began or ended (the target holds the old or the new text whole) goes quietly with the
// copies only it needed. For a torn target: both copies move to names no save, backup, clean-up or
// list ever uses ("<copy>.interrupted"), are listed beside the target (its name with ".$$$.told"
// appended) and the user is told where each text is. `tellAgain` tells the user once more of those
// told before (an open of the file); a save does not.
InterruptedRewrite CheckInterruptedRewrite(const std::string& target, CDocServices* services, bool tellAgain);
// After a save of the target has completed: the list of the copies the user had been told of before
// that save began goes, so that the whole file opens quietly again. The copies themselves stay until
// the user removes them.
void ForgetInterruptedRewrite(const std::string& target, const InterruptedRewrite& rewrite);
// "'%s' の前回の保存は途中で中断されました。ファイルは途中まで書き換えられています。\n元の内容は
// '%s' に、\n新しい内容は '%s' にあります。"
std::string InterruptedRewriteMessage(const std::string& target, const std::string& oldPath,
                                      const std::string& newPath);

// ---- Encoding lines --------------------------------------------------------------------------------
// What a write needs of the document besides its lines.
struct WriteRequest {
    const CLineList* lines = nullptr;
    CDocFileState* file = nullptr;      // code, BOM, line end, rewrite flag, partial range, lock
    const CAppOptions* options = nullptr;
    CDocServices* services = nullptr;   // messages and the question before a lossy write
    bool typeStripsBlanks = false;      // the file type's option to strip trailing blanks
    bool takeLock = false;              // the one-shot request to lock the file just written
    const char* documentPath = nullptr; // the file the text was read from (null for none)
    const char* attributesFrom = nullptr; // a backup's document file, whose mode and owner it takes
    bool unattended = false;            // the auto-save timer: nobody is there to answer a question
};

enum class WriteStatus {
    kOk,
    kCannotCreate,  // no temporary file could be made next to the target, or the target is a link loop
    kWriteFailed,   // a write, the flush or the close failed; nothing was replaced
    kCancelled,     // the user declined writing characters the code cannot hold
    kReplaceFailed, // the temporary file is whole but could not be renamed over the target
};

// Encodes the request's lines (its partial-save range, or all) to the replacement. Asks once before
// the first line that the code cannot hold; kCancelled when the user says no. The byte-order mark is
// written only at the start of a file (`atFileStart`), never after the old bytes of an append.
WriteStatus EncodeLines(const WriteRequest& request, CFileReplacement& out, int* lineCount, bool atFileStart = true);

// For a file rewritten in place: the user's backup (the `backup` option, when not 0) holds its old
// text meanwhile and stays; without one a copy of the save's own does, removed once the new text is
// in place.
void UseBackupForInPlace(CFileReplacement& out, const WriteRequest& request, const char* path);
// "can't write '%s' (Cannot allocate memory)": memory ran out while a file was written.
void TellOutOfMemory(CDocServices* services, const char* path);

// The lock a document keeps on its file: released when it is held on `path` (true: take it again
// afterwards), and taken on `path` (a descriptor open for reading; none when that fails).
bool ReleaseLockOn(CDocFileState& file, const char* path);
void TakeLockOn(CDocFileState& file, const char* path);

// The document's write: `path` replaced by the lines (after the bytes of `prefixFile` when given).
// Reports failures with the system's messages; a failure leaves the target's old text (a file rewritten
// in place gets it back from its backup copy, or the message says where it is). Afterwards the
// partial-save range covers the whole document again and the lock is retaken as asked. With
// `keepTemp`, a temporary file that could not be renamed is left and its name put in *tempPath.
WriteStatus WriteDocumentFile(const WriteRequest& request, const char* path, const char* prefixFile,
                              std::string* tempPath = nullptr, int* lineCount = nullptr);
