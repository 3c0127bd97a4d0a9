// The grep engine and its run: one compiled pattern searched over the files of a folder (and its
// subfolders) or over the open documents, each matching line reported with its path and number.
//
// Threads: the user-interface thread sets the run up (SetUpGrepSearch, CZukaAppCore::RunGrep) and the
// worker walks. The search object belongs to the run and only one thread uses it at a time: the worker,
// or the user-interface thread while the worker waits in a send for it to grep an open document. It is
// never stored in g_pActiveFind, so a search made on the user-interface thread meanwhile builds its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/types.h"

class CZkFind;
class CZukaDoc;
struct ExCommandArgs;
enum class ExExit;

using GrepMatchCallback = void (*)(const char* path, int line, const char* lineStart, const char* lineEnd);
using GrepFolderCallback = void (*)(const char* directory);
// A file or folder the walk could not open, or whose name has no Shift-JIS form: its path in Shift-JIS,
// '?' for each character of the name that has none.
using GrepSkipCallback = void (*)(const char* path);

// ---- The state of the one grep (set on the user-interface thread before the worker starts) ----
extern std::string g_grepDir;       // the folder to grep; unused when g_grepHasDir is false
extern bool g_grepHasDir;           // false: the open documents are grepped
extern std::string g_grepMasks;     // file-name patterns separated by ";" (no blanks trimmed)
extern bool g_grepRecurse;
extern std::string g_grepPattern;
extern BYTE g_grepCharCode;         // 0 Shift-JIS, 1 EUC-JP, 2 JIS, 3 detect per file, 4 UTF-16LE, 5 UTF-8
extern bool g_grepHideErrors;       // no "can't open" lines
extern GrepMatchCallback g_grepMatchCallback;
extern GrepFolderCallback g_grepFolderCallback;
// Told of each file the walk skips because it cannot open it (unless errors are hidden); may be null.
// The worker has no user-interface hook for boxes, and the user sees the list whole where the matches
// are: the run sets WriteGrepSkipped.
extern GrepSkipCallback g_grepSkipCallback;
extern std::string g_patternErrorText;
// The run's compiled pattern; freed by the worker when it ends (or by the run when none started).
extern std::unique_ptr<CZkFind> g_grepFind;
// Cross-thread flags. g_grepCancel is notified when set, so a wait on it ends.
extern std::atomic<bool> g_grepCancel;
extern std::atomic<bool> g_grepRunning;
extern std::atomic<bool> g_grepAborted;
extern std::atomic<int> g_grepMatchCount;
extern std::atomic<HWND> g_hGrepProgressDlg;

// Character codes of a grep.
inline constexpr BYTE kGrepSjis = 0, kGrepEuc = 1, kGrepJis = 2, kGrepDetect = 3, kGrepUtf16 = 4, kGrepUtf8 = 5;
// findOptions of the grep.
inline constexpr DWORD kFindOptionKeepHistory = 0x1;   // clear: the dialog starts in the last grep folder
inline constexpr DWORD kFindOptionGroupByFile = 0x4;
inline constexpr DWORD kFindOptionRecurse = 0x80;
inline constexpr DWORD kFindOptionHideErrors = 0x100;
inline constexpr DWORD kFindOptionClearOutput = 0x1000;
inline constexpr DWORD kFindOptionOpenFiles = 0x2000;

// ---- The engine (worker thread) ----
// The callbacks stored, the pattern compiled into a new g_grepFind; false (and no object) when it does
// not compile, with the compiler's text in g_patternErrorText. Without a match callback a run only
// counts the matching lines (GrepDirectory's result), numbering and reporting none.
BOOL SetUpGrepSearch(const char* pattern, int flags, GrepMatchCallback matchCallback,
                     GrepFolderCallback folderCallback);
// The matching lines of one folder: each mask in turn, then (recursing) the subfolders.
int GrepDirectory(const std::string& dir);
int GrepFile(const std::string& path);
void ReportGrepMatch(const char* path, int line, const char* lineStart, const char* lineEnd);
// The walk's memory of the folders it is inside (device and inode), emptied before a run.
void ResetGrepWalk();

// Masks match names case-sensitively, '*' any run of characters (a leading '.' too), '?' one
// character, "[...]" one of a set, '\' the character after it; "*.*" matches every name.
bool GrepMaskMatches(const char* mask, const char* name);

// What follows the shown part of a line too long to be shown whole (a line without a line end for a
// megabyte and more): grep reports that line by its first megabyte and this mark.
inline constexpr const char kCutLineMark[] = "...";

// A reported name as the Output window shows it: control characters written "\n", "\t", "\r" or
// "\xHH", a backslash "\\" and a double quote "\"", so that a name is one line and its quotes end it.
// Double-byte characters stay whole (a second byte 0x5C is no backslash).
std::string EscapeReportedName(const std::string& name);
// The name again from its shown form; false when the text holds no escape of EscapeReportedName.
bool UnescapeReportedName(const std::string& shown, std::string* name);

// Helpers of the file scan, on bytes or (wide) 16-bit little-endian units.
// The last character of the first run of CR and LF: LF for LF, CR LF and CR CR LF text, CR for CR
// text; 0 when there is none.
char DetectLineSeparator(const char* block, size_t length, bool wide);
// Just after the last separator in [begin, end); begin when there is none.
const char* FindLastLineStart(const char* begin, const char* end, char separator, bool wide);
// The first byte c in [p, end); end when there is none.
const char* FindByte(const char* p, const char* end, char c);

// The lines of one open document searched with g_grepFind (user-interface thread): the name is the path,
// or ":" and the title without a trailing " *" for a document without one.
int GrepDocumentLines(CZukaDoc* doc);

// Whether a worker thread of a grep is still to be joined (the run joins it before it returns).
bool IsGrepWorkerJoinable();

// The folder callback of a run: the folder shown in the progress dialog.
void ShowGrepProgress(const char* directory);

// ---- The ex command "grep" ----
// The double-quoted word at text: up to the next double quote not after a backslash, quotes included;
// without one the word up to the first blank. The length taken.
size_t ParseQuotedArgument(const char* text, std::string* word);
// The ex arguments split as the command reads them: pattern (quotes removed), directory (empty: none
// given), masks (empty: none given), and whether a blank followed the pattern.
struct GrepExArguments {
    std::string pattern;
    std::string directory;
    std::string masks;
    bool blankAfterPattern = false;
};
GrepExArguments SplitGrepExArguments(const char* arguments);
ExExit ExGrepCommand(ExCommandArgs& args);
