// Saving a document: the read-only check, the backup, direct and safe save, appending to another
// file, the backup on demand, and the steps that run before every save (the type's save script and the
// on-save directive of the first line).
//
// Every function here replaces files only through CFileReplacement, so the target names a whole file,
// old or new, at every moment. They return true only once the new file is in place; the caller then
// clears the modified flag and moves the undo history's save point, and on false leaves both alone.
#pragma once

#include <set>
#include <string>

#include "zuka/document/file_writer.h"

class CDocServices;
class CLineList;

// Saves the request's lines to `path`. With option bit 0x4000 (safe save) the text is written first and
// the backup is made only then, a failing backup stops the save and the written temporary file is left
// for the user; without it (direct save) the backup is made first and a failing one only reported.
// Both keep the target's permission bits. Afterwards the file time is current and the temporary files
// that earlier saves of the target left (killed part way, or kept after a failure) are gone.
bool SaveFile(const WriteRequest& request, const char* path);

// Appends the lines (or the partial-save range) to `path`: the new file holds its old bytes unchanged,
// then the lines. *lineCount (when given) takes the number of lines appended.
bool WriteTo(const WriteRequest& request, const char* path, int* lineCount = nullptr);

// Writes the lines to the backup name of `documentPath`; false when the document has no path.
bool WriteBackup(const WriteRequest& request, const std::string& documentPath);

// Copies a file to another name through a replacement, so `to` is never a partial file; on failure
// *err (when given) takes the system's error.
bool CopyFileReplacing(const std::string& from, const std::string& to, DWORD appOptions, int* err = nullptr);

// The session's answers to "may the keys of this file's on-save directive run?", asked once per path.
class COnSaveConsent {
public:
    bool IsAllowed(const std::string& path, CDocServices& services);
    void Forget() { m_allowed.clear(), m_refused.clear(); }

private:
    std::set<std::string> m_allowed;
    std::set<std::string> m_refused;
};
COnSaveConsent& OnSaveConsent();

// What a document notes while its pre-save steps run, so that a save they cause does not run them again.
struct CSaveNotes {
    bool m_bSaveScriptRunning = false;
    bool m_bOnSaveRunning = false;
};

// The type's save script: "#keys" runs the keys in the first view, any other text names a script file
// the first view runs; the save waits until no script runs any more.
void RunSaveScript(CSaveNotes& notes, CDocServices& services, const std::string& documentPath,
                   const std::string& scriptAtSave);
// The on-save directive of the first line, run as vi keys in the first view once the user allowed it
// for this file.
void RunOnSaveDirective(CSaveNotes& notes, CDocServices& services, const std::string& documentPath,
                        const CLineList& lines);

// The save sequence: the save script, the on-save directive, then SaveFile; its result.
bool RunSaveSequence(CSaveNotes& notes, const WriteRequest& request, const char* path,
                     const std::string& documentPath, const std::string& scriptAtSave);
