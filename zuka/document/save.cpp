// Saving a document (save.h): the checks and scripts that run before every save, then the direct or
// safe save with its backup, and appending to another file.
#include "zuka/document/save.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/base/document.h"
#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_internal.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/file_path.h"
#include "zuka/text/line_list.h"

namespace {

std::string ReadOnlyMessage(const char* path) {
    return std::string("'") + path + "' \x82\xcd\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x90\xea\x97\x70\x82\xc5\x82\xb7\x81\x42"
           /* は読み取り専用です。 */ "\n\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* 保存できません。 */;
}

// "バックアップファイル '%s' の作成に失敗しました。" followed by the system's reason.
std::string BackupFailedMessage(const std::string& backup, int err) {
    return "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x83\x74\x83\x40\x83\x43\x83\x8b" /* バックアップファイル */
           " '" + backup + "' \x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
           /* の作成に失敗しました。 */ + SystemReason(err);
}

// Asked before a text whose reading lost characters overwrites the file it came from.
constexpr const char* kOverwriteLossyQuestion =
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc5\x95\xcf\x8a\xb7\x82\xc5\x82\xab\x82\xc8\x82\xa9\x82\xc1\x82\xbd"
    "\x95\xb6\x8e\x9a\x82\xaa '?' \x82\xc9\x82\xc8\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"
    /* 読み込みで変換できなかった文字が '?' になっています。 */
    "\n\x82\xb1\x82\xcc\x82\xdc\x82\xdc\x8f\xe3\x8f\x91\x82\xab\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9"
    "\x81\x48" /* このまま上書き保存しますか？ */;

// Asked before a text read from a Unicode file with characters replaced by near ones is saved back in a
// Unicode code, which would write the near ones: names each character and what it becomes.
std::string OverwriteSubstitutedQuestion(const std::vector<char32_t>& substituted) {
    std::string text = "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc5\x8b\xdf\x82\xa2\x95\xb6\x8e\x9a\x82\xc9\x92u\x82\xab\x8a\xb7\x82\xa6\x82\xbd\x95\xb6\x8e\x9a\x82\xaa\x81" "A\x92u\x82\xab\x8a\xb7\x82\xa6\x82\xbd\x82\xdc\x82\xdc\x95\xdb\x91\xb6\x82\xb3\x82\xea\x82\xdc\x82\xb7\x81" "F"
        /* 読み込みで近い文字に置き換えた文字が、置き換えたまま保存されます： */;
    char name[16];
    for (char32_t ch : substituted) {
        const int code = zk::unicodeToCp932(ch);
        std::snprintf(name, sizeof name, "\nU+%04X ", static_cast<unsigned>(ch));
        text += name;
        text += "\x81\xa8 " /* → */;
        if (code > 0xFF) text += static_cast<char>(code >> 8);
        if (code >= 0) text += static_cast<char>(code & 0xFF);
    }
    return text + "\n" "\x82\xb1\x82\xcc\x82\xdc\x82\xdc\x8f\xe3\x8f\x91\x82\xab\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H" /* このまま上書き保存しますか？ */;
}

std::string OnSaveQuestion(const std::string& path) {
    return "\x83\x74\x83\x40\x83\x43\x83\x8b '" /* ファイル */ + path +
           "' \x82\xcc\x90\xe6\x93\xaa\x8d\x73\x82\xc9\x82\xa0\x82\xe9\x95\xdb\x91\xb6\x8e\x9e\x82\xcc\x83\x4c\x81\x5b"
           "\x91\x80\x8d\xec\x82\xf0\x8e\xc0\x8d\x73\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"
           /* の先頭行にある保存時のキー操作を実行しますか？ */;
}

// Asked before a save overwrites a file that another program changed since it was read or saved.
constexpr const char* kOverwriteChangedQuestion =
    "\x8f\xe3\x8f\x91\x82\xab\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48" /* 上書き保存しますか？ */;
// Said once by the auto-save timer, which never overwrites such a file.
constexpr const char* kAutoSaveLeavesChanged =
    "\x8e\xa9\x93\xae\x95\xdb\x91\xb6\x82\xc5\x82\xcd\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb9"
    "\x82\xf1\x81\x42" /* 自動保存では上書きしません。 */;

void Warn(const WriteRequest& request, const std::string& text) {
    if (request.services) request.services->ShowMessage(text, MB_OK | MB_ICONEXCLAMATION);
}

DWORD AppOptions(const WriteRequest& request) { return request.options ? request.options->appOptions : 0; }

bool Exists(const char* path) {
    std::string os;
    struct stat st;
    return SjisToOs(path, os) && stat(os.c_str(), &st) == 0;
}

// Copies the target to its backup name; false with *err set, the message shown by the caller.
bool MakeBackup(const WriteRequest& request, const char* path, std::string& backup, int* err) {
    GetBackupPath(backup, path, *request.options);
    if (!MakeBackupFolder(backup)) {
        *err = errno;
        return false;
    }
    return CopyFileReplacing(path, backup, AppOptions(request), err);
}

// What the file at a path is now; not known when there is none.
CFileStamp StampOf(const char* path) {
    std::string os;
    struct stat st;
    if (!SjisToOs(path, os) || stat(os.c_str(), &st) != 0) return {};
    return {1, FileTimeFromTimespec(st.st_mtim), static_cast<std::int64_t>(st.st_size), st.st_dev, st.st_ino, path};
}

// The file's times after a save, so that the changed-on-disk check stays quiet.
bool RecordFileTime(CDocFileState& file, const char* path) {
    std::string os;
    struct stat st;
    if (!SjisToOs(path, os) || stat(os.c_str(), &st) != 0) return false;
    file.m_bFileTimeKnown = 1;
    file.m_modTime = st.st_mtim.tv_sec;
    file.m_lastWriteTime = FileTimeFromTimespec(st.st_mtim);
    file.m_fileSize = st.st_size;
    file.m_stamp = StampOf(path);
    return true;
}

// False when the document's own file changed since it was read or saved (its time, size or inode)
// and the user did not say to overwrite it; the auto-save timer leaves it and says so once a change.
bool MayOverwrite(const WriteRequest& request, const char* path) {
    CDocFileState& file = *request.file;
    if (!file.m_stamp.known || !request.documentPath || !IsSamePath(path, request.documentPath) ||
        !IsSamePath(path, file.m_stamp.path.c_str()))
        return true;
    const CFileStamp now = StampOf(path);
    // A file removed since holds nobody's text; the save makes it again.
    if (!now.known || now.Same(file.m_stamp)) return true;
    const std::string changed = WithPath(kChangedOnDisk, path);
    if (request.unattended) {
        if (!now.Same(file.m_reportedStamp)) Warn(request, changed + kAutoSaveLeavesChanged);
        file.m_reportedStamp = now;
        return false;
    }
    return request.services &&
           request.services->ShowMessage(changed + kOverwriteChangedQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool SafeSave(const WriteRequest& request, const char* path) {
    CDocFileState& file = *request.file;
    CFileReplacement out;
    std::string error;
    if (!out.Begin(path, AppOptions(request), &error)) {
        Warn(request, error);
        return false;
    }
    WriteStatus status = EncodeLines(request, out, nullptr);
    if (status == WriteStatus::kOk && !out.Finish()) status = WriteStatus::kWriteFailed;
    if (status == WriteStatus::kWriteFailed) Warn(request, CantWriteMessage(path, out.Error()));
    if (status != WriteStatus::kOk) return false;

    std::string backup;
    int backupError = 0;
    bool backedUp = !(request.options && request.options->backup != 0 && Exists(path)) ||
                    MakeBackup(request, path, backup, &backupError);
    if (!backedUp && (out.WritesDirectly() || backupError == ENAMETOOLONG)) {
        // No temporary file could be made, or the backup's name is one the folder cannot take, so that
        // no save could ever make it: the save goes on as one without the detour does.
        Warn(request, BackupFailedMessage(backup, backupError));
        backedUp = true;
    }
    UseBackupForInPlace(out, request, path);
    bool relock = ReleaseLockOn(file, path);
    const bool ok = backedUp && out.Commit();
    if (relock || request.takeLock) TakeLockOn(file, path);
    if (!ok) {
        out.Keep();
        Warn(request, backedUp ? out.FailureMessage()
                               : UpdateFailedMessage(out.TempPath()) + "\n" + BackupFailedMessage(backup, backupError));
    }
    return ok;
}

bool DirectSave(const WriteRequest& request, const char* path) {
    if (request.options && request.options->backup != 0 && Exists(path)) {
        std::string backup;
        int err = 0;
        if (!MakeBackup(request, path, backup, &err)) Warn(request, BackupFailedMessage(backup, err));
    }
    return WriteDocumentFile(request, path, nullptr) == WriteStatus::kOk;
}

}  // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to, DWORD appOptions, int* err) {
    int failure = ENOMEM;
    try {
        CFileReplacement out;
        out.TakeAttributesOf(from);
        if (out.Begin(to, appOptions, nullptr) && out.CopyFrom(from) && out.Finish() && out.Commit()) return true;
        failure = out.Error() ? out.Error() : EIO;
    } catch (const std::bad_alloc&) {
    }
    if (err) *err = failure;
    return false;
}

namespace {

bool SaveFileUnguarded(const WriteRequest& request, const char* path) {
    CDocFileState& file = *request.file;
    if (IsFileReadOnly(path)) {
        Warn(request, ReadOnlyMessage(path));
        return false;
    }
    // A rewrite of this file that died part way: its copies are put where this save cannot touch them,
    // and the user told; they stay until the user removes them.
    const InterruptedRewrite interrupted = CheckInterruptedRewrite(path, request.services, false);
    if (!MayOverwrite(request, path)) return false;
    bool overwritesLossyRead = file.m_bReadLossy && request.documentPath && IsSamePath(path, request.documentPath);
    if (overwritesLossyRead && request.services &&
        request.services->ShowMessage(kOverwriteLossyQuestion, MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    const bool unicode = file.m_charCode == kCharCodeUtf8 || file.m_charCode == kCharCodeUtf16Le;
    const bool overwritesSubstituted = unicode && !file.m_readSubstituted.empty() && request.documentPath &&
                                       IsSamePath(path, request.documentPath);
    if (overwritesSubstituted && request.services &&
        request.services->ShowMessage(OverwriteSubstitutedQuestion(file.m_readSubstituted),
                                      MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    bool saved = (AppOptions(request) & kAppOptionSafeSave) ? SafeSave(request, path) : DirectSave(request, path);
    file.m_partialFrom = file.m_partialTo = -1;
    if (!saved) return false;
    if (overwritesLossyRead) file.m_bReadLossy = 0;
    if (overwritesSubstituted) file.m_readSubstituted.clear();
    // The target is whole: what killed saves left beside it, and a file kept after a failed one, go.
    RemoveLeftoverTempFiles(path);
    ForgetInterruptedRewrite(path, interrupted);
    return RecordFileTime(file, path);
}

// Runs a save; memory running out on the way fails that save alone, with the target untouched.
template <typename Save>
bool GuardMemory(const WriteRequest& request, const char* path, Save save) {
    try {
        return save();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    request.file->m_partialFrom = request.file->m_partialTo = -1;
    TellOutOfMemory(request.services, path);
    return false;
}

}  // namespace

bool SaveFile(const WriteRequest& request, const char* path) {
    return GuardMemory(request, path, [&] { return SaveFileUnguarded(request, path); });
}

bool WriteTo(const WriteRequest& request, const char* path, int* lineCount) {
    return GuardMemory(request, path, [&] {
        if (IsFileReadOnly(path)) {
            Warn(request, ReadOnlyMessage(path));
            return false;
        }
        // The copies of an interrupted rewrite of this file are kept out of the way first.
        const InterruptedRewrite interrupted = CheckInterruptedRewrite(path, request.services, false);
        // The old bytes go first into the new file, which then replaces the old one whole. The lock the
        // request may ask for belongs to the document's own file, not to this one.
        WriteRequest append = request;
        append.takeLock = false;
        WriteStatus status = WriteDocumentFile(append, path, Exists(path) ? path : nullptr, nullptr, lineCount);
        if (status != WriteStatus::kOk) return false;
        RemoveLeftoverTempFiles(path);
        ForgetInterruptedRewrite(path, interrupted);
        return true;
    });
}

bool WriteBackup(const WriteRequest& request, const std::string& documentPath) {
    if (documentPath.empty() || !request.options) return false;
    return GuardMemory(request, documentPath.c_str(), [&] {
        std::string backup;
        GetBackupPath(backup, documentPath.c_str(), *request.options);
        if (!MakeBackupFolder(backup)) {
            Warn(request, BackupFailedMessage(backup, errno));
            return false;
        }
        WriteRequest copy = request;
        copy.takeLock = false;
        copy.attributesFrom = documentPath.c_str();
        // No clean-up here: what a killed backup leaves is marked as the document's (attributesFrom),
        // whose next successful save removes it.
        return WriteDocumentFile(copy, backup.c_str(), nullptr) == WriteStatus::kOk;
    });
}

// ---- Before saving -------------------------------------------------------------------------------

COnSaveConsent& OnSaveConsent() {
    static COnSaveConsent consent;
    return consent;
}

bool COnSaveConsent::IsAllowed(const std::string& path, CDocServices& services) {
    if (m_allowed.count(path)) return true;
    if (m_refused.count(path)) return false;
    bool yes = services.ShowMessage(OnSaveQuestion(path), MB_YESNO | MB_ICONQUESTION) == IDYES;
    (yes ? m_allowed : m_refused).insert(path);
    return yes;
}

void RunSaveScript(CSaveNotes& notes, CDocServices& services, const std::string& documentPath,
                   const std::string& scriptAtSave) {
    if (notes.m_bSaveScriptRunning || documentPath.empty() || scriptAtSave.empty()) return;
    notes.m_bSaveScriptRunning = true;
    if (scriptAtSave[0] == '#')
        services.ExecuteViKeysInFirstView(scriptAtSave.substr(1));
    else if (services.RunScriptFileInFirstView(scriptAtSave))
        services.WaitForRunningScripts();
    notes.m_bSaveScriptRunning = false;
}

void RunOnSaveDirective(CSaveNotes& notes, CDocServices& services, const std::string& documentPath,
                        const CLineList& lines) {
    if (notes.m_bOnSaveRunning || documentPath.empty()) return;
    std::string ext, keys;
    GetLowerExtension(documentPath.c_str(), ext);
    if (!ParseOnSaveDirective(lines.GetLineText(0), ext, keys)) return;
    // The keys come from the file itself: they run only for files the user has allowed.
    if (!OnSaveConsent().IsAllowed(documentPath, services)) return;
    notes.m_bOnSaveRunning = true;
    services.ExecuteViKeysInFirstView(keys);
    notes.m_bOnSaveRunning = false;
}

bool RunSaveSequence(CSaveNotes& notes, const WriteRequest& request, const char* path,
                     const std::string& documentPath, const std::string& scriptAtSave) {
    if (request.services) {
        RunSaveScript(notes, *request.services, documentPath, scriptAtSave);
        RunOnSaveDirective(notes, *request.services, documentPath, *request.lines);
    }
    return SaveFile(request, path);
}
