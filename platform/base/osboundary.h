// The operating system boundary. Inside the system names and texts are Shift-JIS; Linux speaks UTF-8.
// File names, directory listings, program arguments, the environment, shell command lines and their
// output cross here with zkutil's codec. What does not come back unchanged from the trip (a character
// code page 932 lacks, a one-way mapping such as U+301C, bytes that are not UTF-8) is carried in an
// escaped form: each such character or byte as a pair of user-defined codes (leads 0xF0-0xF9), and
// every user-defined character of a real name escaped the same way. So every name Linux can hold has
// exactly one Shift-JIS form, turned back into its exact bytes at every system call, and a name that
// converts plainly is held as plain Shift-JIS. "OS form" below means the bytes Linux is given.
//
// Private folders: the configuration folder ($ZUKA_HOME, else $XDG_CONFIG_HOME/zuka, else
// ~/.config/zuka) and the runtime folder ($XDG_RUNTIME_DIR/zuka, else /tmp/zuka-<uid>) are created
// 0700 and refused when another user owns them. Every descriptor opened here is O_CLOEXEC.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/base/types.h"

// ---- Names and texts ------------------------------------------------------------------------------
// Shift-JIS (escapes included) to the OS form; false with a message for text that is no name's form:
// an invalid or duplicate code, a zero byte, a user-defined code outside a valid pair, or an escape
// of what crosses plainly.
bool SjisToOs(const std::string& sjis, std::string& os, std::string* error = nullptr);
// The OS form to Shift-JIS, escaping what does not cross; false only for a zero byte.
bool OsToSjis(const std::string& os, std::string& sjis, std::string* error = nullptr);
// A name as the user knows it, in UTF-8 for the window system: escapes as their characters, a raw
// byte as U+FFFD; text that is no name's form as the codec shows it.
std::string ShownNameUtf8(const std::string& sjis);
// The message for a name (OS form) that cannot be carried, as the window system lost its bytes.
std::string NameRefusedMessage(const std::string& os);
// Whether the bytes are UTF-8 throughout (no overlong form, no surrogate).
bool IsUtf8(const std::string& bytes);
// The character that an escape pair at the start of the text spells (U+FFFD for a raw byte), or -1
// when none starts there.
long EscapedCharacterAt(const char* text, std::size_t length);
// Whether the text holds an escape pair.
bool HoldsEscapes(const std::string& sjis);
// The text as document text takes it: each escaped character in the code the codec gives it (a
// one-way code such as U+301C's 0x8160), else '?'; `status`, when given, gathers the ZK_CONV_* bits.
std::string TextFormOf(const std::string& sjis, unsigned* status = nullptr);
// Program arguments as Shift-JIS. One that cannot be carried (a zero byte cannot come from the
// system) is left out, so that the others still count, and its message is added to `errors`; false
// when any was left out.
bool ArgumentsToSjis(int argc, const char* const* argv, std::vector<std::string>& out,
                     std::vector<std::string>* errors = nullptr);
// An environment variable as Shift-JIS; false when unset, or with a message when it does not convert.
bool GetEnvironmentSjis(const char* name, std::string& value, std::string* error = nullptr);
// A UTF-8 message text of this library in Shift-JIS, for display.
std::string SjisText(const char* utf8);

// Text that a program writes (UTF-8), arriving in pieces: converts to Shift-JIS and keeps back a
// character cut at the end of a piece for the next one. Bytes that cannot be carried become '?' and
// are reported through Status().
class COutputDecoder {
public:
    std::string Feed(const char* data, size_t length);
    std::string Finish();                // what was kept back, as '?' when it never completed
    unsigned Status() const { return m_status; }  // ZK_CONV_* bits seen so far

private:
    std::string m_pending;
    unsigned m_status = 0;
};

// ---- Files --------------------------------------------------------------------------------------
// The current folder in Shift-JIS, of any length; empty when it cannot be read.
std::string CurrentDirectorySjis();
// The absolute form of a name given now: against `folder` (absolute, as the current folder reads)
// when the name is relative. "." components and doubled '/' go; a ".." that leads the name takes the
// folder's parent; a ".." after a name of the path stays, as the system follows a link there. An empty
// name stays empty; against an empty folder a relative name stays as it is.
std::string AbsolutePathIn(const std::string& name, const std::string& folder);
// The same against the current folder. Every name a document, a list or a record keeps is made
// absolute once, where it is given, so that a later change of the current folder cannot move it.
std::string AbsolutePath(const std::string& name);
// chdir(2) of a Shift-JIS path; false for an empty path, one that cannot be carried, or a failure.
bool ChangeDirectorySjis(const std::string& path);
// open(2) of a Shift-JIS path with O_CLOEXEC always added; -1 with a message on failure.
int OpenFile(const std::string& sjisPath, int flags, unsigned mode = 0666, std::string* error = nullptr);

FILETIME FileTimeFromTimespec(const timespec& ts);

struct DirEntry {
    std::string name;  // Shift-JIS
    bool isDirectory = false;
    ULONGLONG size = 0;
    FILETIME modified{0, 0};
};
// The entries of a folder except "." and "..", every name of any bytes, in the order the file system gives.
bool ListDirectory(const std::string& sjisFolder, std::vector<DirEntry>& entries, std::string* error = nullptr);
// The same for the entries whose names are not UTF-8 alone: those a listing in Unicode leaves out.
bool ListEntriesNotUtf8(const std::string& sjisFolder, std::vector<DirEntry>& entries, std::string* error = nullptr);

// ---- Private folders and temporary files ----------------------------------------------------------
// Each makes sure the folder exists, is a real folder of this user and is 0700. The runtime folder in
// /tmp is refused when it is a link, no folder, another user's or of another mode, and is given as a
// path through the descriptor it was checked on (this process's alone: never hand it to another).
bool RuntimeFolder(std::string& os, std::string* error = nullptr);
bool ConfigFolder(std::string& os, std::string* error = nullptr);
// The temporary folder: "tmp" in the configuration folder, so that files left there (the crash file)
// survive a log-out, as the temporary folder does on Windows.
bool TempFolder(std::string& os, std::string* error = nullptr);
// Creates the folder (and missing parents) 0700, or checks an existing one: a symbolic link, a
// non-folder or another user's folder is refused; a folder of this user open to others is made 0700.
bool EnsurePrivateFolder(const std::string& os, std::string* error = nullptr);

// The temporary folder in Shift-JIS, ending in '/'; the length copied, or the size needed when
// `size` is too small, or 0 on failure.
DWORD GetTempPath(DWORD size, char* buffer);
// Creates the temporary file of that fixed name anew (a leftover is removed first) with O_EXCL, 0600,
// for writing; the descriptor, and in `os` its path; -1 with a message.
int CreateFixedTempFile(const char* name, std::string& os, std::string* error = nullptr);
// A new file of a unique name in the temporary folder, 0600, open for reading and writing.
int CreateUniqueTempFile(const char* prefix, std::string& os, std::string* error = nullptr);

// The path of the running program, in Shift-JIS (the class library's module file name).
DWORD GetModuleFileName(HINSTANCE module, char* buffer, DWORD size);
