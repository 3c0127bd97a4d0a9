// Reading a text file into a line list: the character code from a one-shot forced code, the file type
// or detection; the byte-order marks; the four line ends; the end-of-text byte; the first-lines split of
// large files; the write protection, the file times and the optional lock. Also the two directives a
// text may carry in its first line and the "[files]" section of project files, as parsing only: the
// document object applies and runs them.
//
// Files are read with `read` in chunks, never mapped: a mapped file that another program truncates
// kills the process. Sizes are 64-bit throughout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "zuka/document/doc_file_state.h"

class CDocServices;
class CLineList;

// Bits of the application options word that reading reads.
inline constexpr DWORD kAppOptionLockFiles = 0x8000;     // keep opened files open as a lock
inline constexpr DWORD kAppOptionEndOfText = 0x1000000;  // a 0x1A byte ends the text

// Results of ReadFile.
inline constexpr int kReadFailed = 0;     // not a readable file, or it could not be opened (after a message)
inline constexpr int kReadMissing = 1;    // the file does not exist or may not be read
inline constexpr int kReadComplete = 2;   // read whole (an empty file too)
inline constexpr int kReadPartial = 3;    // only its first lines: the delayed reader finishes it

// Lines a delayed read shows at once.
inline constexpr int kDelayedFirstLines = 100;

// Bytes asked of each read of a file: the room of the buffer its lines are read through (more for a
// line that takes half of it or more). The buffer lives until the last line is in, when the text is
// whole: what it holds is all that a read takes beyond the text at its peak, and a read of this many
// bytes still costs far more than the call.
inline constexpr std::size_t kFileReadPieceBytes = std::size_t{256} << 10;

// What the application and the file type decide for one read.
struct FileReadSettings {
    DWORD appOptions = 0;                       // kAppOption* bits
    BYTE delayedRdLimit = 2;                    // megabytes from which reading is delayed; 0 never
    BYTE forcedCharCode = kCharCodeNone;        // one-shot forced code, 255 none
    BYTE typeCharCode = kCharCodeAuto;          // the file type's code, 3 = detect
    bool noDelay = false;                       // one-shot request to read whole (tag jump)
    bool openReadOnly = false;                  // the user asked to open files read-only
    bool mayDelay = false;
    bool insertOnly = false;                    // a file inserted into a document: its state is left alone
    // The memory a file may take; 0 asks the system (MemAvailable). A file whose text and lines would
    // take more is refused.
    std::uint64_t memoryLimit = 0;
};

// MemAvailable of /proc/meminfo in bytes; 0 when the system does not say.
std::uint64_t AvailableMemory();

// What reading a file of `size` bytes in about `lines` lines takes: its text, a record, a length prefix
// and a zero byte per line (the records reserved with a tenth to spare) and the read buffer.
std::uint64_t ReadMemoryCost(std::int64_t size, std::uint64_t lines);

// Where a read goes on: the open file, the next offset, its code and the line split's state. It owns its
// descriptor and reads it with pread, so its file offset does not matter. ReadFile hands one out with
// kReadPartial; the delayed reader calls ReadLines (holding the target's GetLock()) until it returns true,
// then FinishDelayedRead.
class CFileLineReader {
public:
    // `buffer` is storage to read through: its bytes are dropped, its allocation is kept.
    CFileLineReader(int fd, std::int64_t offset, std::int64_t size, std::uint8_t charCode, bool endOfText,
                    std::string buffer = {});
    ~CFileLineReader();
    CFileLineReader(const CFileLineReader&) = delete;
    CFileLineReader& operator=(const CFileLineReader&) = delete;

    // Reads lines and inserts them before the target's last line, at most maxLines of them (-1 for all).
    // *lineEnd takes the code of the first line end read while it is 255. Returns true when the text
    // has ended (the end of the file or the end-of-text byte; the target's empty last line is then
    // removed when the last line has no line end), false when lines remain. A read error ends the text
    // early and sets Failed(); so does memory running out, or the lines read so far showing that the
    // whole file would take more than the limit (Errno() is then ENOMEM).
    bool ReadLines(CLineList& target, int maxLines, std::uint8_t* lineEnd);
    // The memory the read may take (0 for no limit) and the lines the file is expected to hold; the
    // estimate is raised, and checked against the limit, as the read goes on.
    void GuardMemory(std::uint64_t limit, std::uint64_t expectedLines);

    // ZK_CONV_* bits of the decoding so far.
    unsigned ConvStatus() const { return m_convStatus; }
    // The characters of a UTF-8 or UTF-16 file replaced by near ones so far, in order, each once.
    const std::vector<char32_t>& Substituted() const { return m_substituted; }
    // The three-byte characters of an EUC-JP file read so far (the two bytes after 0x8F, sorted).
    const std::vector<std::uint16_t>& EucThreeByte() const { return m_eucThreeByte; }
    // The kJisSymbols bits of the codes whose JIS X 0208 character the file used throughout.
    unsigned JisSymbols() const;
    bool Failed() const { return m_failed; }
    // The file's size was not the one it had at the open when the read ended (another program cut it
    // short or wrote on): the text read may be neither the old file nor the new one.
    bool Changed() const { return m_changed; }
    int Errno() const { return m_errno; }
    std::int64_t Offset() const { return m_offset; }  // the next byte of the file to read
    // The first byte of the file not yet split into lines: how far the text has been read.
    std::int64_t Position() const
    {
        return std::max<std::int64_t>(0, m_offset - static_cast<std::int64_t>(m_end - m_start));
    }
    std::int64_t Size() const { return m_size; }
    std::uint8_t CharCode() const { return m_charCode; }
    int Fd() const { return m_fd; }
    // Hands the descriptor over (to become the document's lock); the reader no longer closes it.
    int ReleaseFd();

private:
    bool ReadLinesUnguarded(CLineList& target, int maxLines, std::uint8_t* lineEnd);
    bool Fill();
    bool EmitLine(CLineList& target, std::string_view bytes);
    void EstimateLines(std::size_t from);
    // Raises the estimate from the lines read so far; false when the file would pass the limit.
    bool CheckMemory();
    void ReserveLines(CLineList& target);

    int m_fd;
    std::int64_t m_offset;    // file offset of the next byte to read into the buffer
    std::int64_t m_size;
    std::uint8_t m_charCode;
    bool m_endOfText;
    bool m_done = false;
    bool m_failed = false;
    int m_errno = 0;
    unsigned m_convStatus = 0;
    std::string m_buffer;     // room to read into: [m_start, m_end) read and not yet split off
    std::size_t m_start = 0;  // first byte of m_buffer not yet split off
    std::size_t m_end = 0;    // just past the last byte read
    bool m_eof = false;       // nothing more to read into the buffer
    bool m_changed = false;
    std::string m_line;       // scratch for decoding
    int m_jisShift = 0;       // JIS: the set in force at the end of the last line
    std::vector<char32_t> m_substituted;
    std::vector<std::uint16_t> m_eucThreeByte;
    // For the six codes of kJisSymbols in a UTF-8 or UTF-16 file: how often the JIS X 0208 character
    // was read, and how often the code in all, counted from the first such character on (the lines
    // before it counted then), so that a file that used both characters of one code is told apart.
    std::uint64_t m_jisSymbolReads[6] = {};
    std::uint64_t m_jisSymbolCodes[6] = {};
    bool m_countingJisSymbols = false;
    std::size_t m_lineEstimate = 0;  // lines the whole file is likely to hold: its first piece, then the read
    std::uint64_t m_memoryLimit = 0;
    std::uint64_t m_linesRead = 0;
    std::size_t m_reservedLines = 0;  // the target's line count its records have room for
};

struct FileReadResult {
    int result = kReadFailed;            // kRead*
    unsigned convStatus = 0;             // ZK_CONV_* bits of the lines read so far
    std::uint64_t memoryEstimate = 0;    // what the guard took the whole read to cost, in bytes
    std::unique_ptr<CFileLineReader> rest;  // with kReadPartial: where the delayed reader goes on
};

// Reads the file at a Shift-JIS path into `target`, an emptied list holding its one empty line; lines
// go before that line. Fills the file fields of `state`; an insert sets only the character code, the BOM
// flag and a line end still unknown, and leaves protection, lock and times alone. Messages and status
// text go through `services`. With kReadPartial the first kDelayedFirstLines lines are in; the document
// turns off wrapping for its type and hands `rest` to the delayed reader.
//
// Characters that Shift-JIS cannot hold become '?': the user is told, and `state.m_bReadLossy` is set
// (not for an insert) so that overwriting the file asks first; so does the last byte of a UTF-16 file
// of odd length. One-way mappings are told in the status bar only.
//
// A file whose text and lines would take more than the memory limit is refused with a message before
// it is read, or as soon as its lines show it; so is a read during which memory runs out. `target` then
// holds its one empty line again.
FileReadResult ReadFile(const std::string& path, CLineList& target, CDocFileState& state,
                        const FileReadSettings& settings, CDocServices& services);

// After a delayed read ended: the read's descriptor becomes the document's lock when the options ask for
// one and the document is writable; otherwise it is closed. Reports the losses of the whole read. A read
// that failed part way (a read error, or memory) is reported and leaves the document protected, so that
// the shortened text is never saved over the file; false then.
bool FinishDelayedRead(std::unique_ptr<CFileLineReader> reader, const std::string& path, CDocFileState& state,
                       const FileReadSettings& settings, CDocServices& services);

// ---- Detection ------------------------------------------------------------------------------------
// The walk over the candidates Shift-JIS, EUC-JP, UTF-8 and JIS; a candidate the bytes rule out is never
// the answer. A text with escape sequences of JIS and 8-bit bytes only in 0xA1-0xDF is JIS; else a text
// valid as UTF-8 throughout is UTF-8, the system's code, which a text of no 8-bit byte takes too; else
// whichever of Shift-JIS and EUC-JP is left, and with both, the reading that gives more kana and kanji,
// the line ends deciding only a tie. When no code can decode the bytes, Shift-JIS keeps them as they are.
// A character that the end of the text cuts short counts against no code it could begin.
std::uint8_t DetectCharset(const unsigned char* begin, const unsigned char* end);
inline bool IsUtf16LeBom(const unsigned char* p) { return p[0] == 0xFF && p[1] == 0xFE; }
inline bool IsUtf8Bom(const unsigned char* p) { return p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF; }

// The detection walk over pieces of a file, for files read in chunks.
class CCharsetDetector {
public:
    // Feeds the next piece; true once the code is decided.
    bool Feed(const unsigned char* data, std::size_t length);
    // The code, deciding from the counts when the walk did not decide earlier.
    std::uint8_t Finish();
    bool Decided() const { return m_decided; }

private:
    // One byte with the two that follow it (0 past the end of the text, where `ahead` says how many of
    // them are there); true when it decides.
    bool Step(unsigned char b, unsigned char next1, unsigned char next2, int ahead = 2);
    bool Fall(int candidate);
    // Adds what the Shift-JIS reading or the EUC-JP reading makes of a character to its score, while
    // both are possible; true when the walk was decided by a wide lead.
    bool Score(int candidate, int weight);
    bool RuleOutJis();
    // With UTF-8 the one candidate left: skips the whole valid sequences from data[i] on; false when
    // the walk was decided (UTF-8 fell too).
    bool SkipValidUtf8(const unsigned char* data, std::size_t length, std::size_t& i);
    // The same for EUC-JP.
    bool SkipValidEuc(const unsigned char* data, std::size_t length, std::size_t& i);

    bool m_started = false;
    bool m_decided = false;
    std::uint8_t m_code = kCharCodeSjis;
    bool m_possible[3] = {true, true, true};  // Shift-JIS, EUC-JP, UTF-8
    bool m_single = false;  // one candidate left: the walk only checks it to the end
    bool m_jisPossible = true;  // no 8-bit byte outside 0xA1-0xDF so far
    bool m_jisSeen = false;     // an escape sequence of JIS was met
    std::int64_t m_score[2] = {0, 0};  // Shift-JIS, EUC-JP: how much text each reading gives
    bool m_sjisTrail = false;
    int m_eucLeft = 0;
    int m_utf8Left = 0;
    std::uint64_t m_lfCount = 0;
    std::uint64_t m_crLfCount = 0;
    unsigned char m_held[4] = {};  // the last bytes of a piece, waiting for their look-ahead
    int m_heldCount = 0;
};

// ---- Files ----------------------------------------------------------------------------------------
// Why an existing file cannot be written: found without opening it for writing, so that watchers of
// the file (build tools, indexers, sync clients) see no write where there was none.
enum class WriteBlock {
    None,
    LockedByOther,       // another program holds a lock on it
    ReadOnlyFileSystem,  // it lies on a file system mounted read-only
    Immutable,           // it is marked immutable or append-only
    Permission,          // the user may not write it (or not even read it)
};
WriteBlock WriteBlockOf(const char* path);
// True when the existing file cannot be written (WriteBlockOf says why).
bool IsWriteLocked(const char* path);
// The extension of the path without its dot, ASCII letters in lower case; empty when none.
void GetLowerExtension(const char* path, std::string& ext);

// ---- Directives of the first line ----------------------------------------------------------------
// The on-save directive: true with the unescaped key sequence when the first line carries one for the
// extension (lower case).
bool ParseOnSaveDirective(std::string_view firstLine, std::string_view ext, std::string& keys);
// The modeline: true with the text of the tab-position list when the first line begins with one of the
// type's line-comment openers (the second tried when the first does not match).
bool ParseModeline(std::string_view firstLine, std::string_view lineCmntStr, std::string_view lineCmntStr2,
                   std::string& tabPositions);

// ---- The file list of project files ---------------------------------------------------------------
enum class ListedFileMark {
    kOpen,      // "* ": open when the project was last used
    kUnopened,  // no mark: not yet opened
};
struct ListedFile {
    int line = 0;               // line of the entry in the project document
    ListedFileMark mark = ListedFileMark::kUnopened;
    std::string name;           // relative to the project file's folder, mark and "::n" removed
    int lineNumber = -1;        // the number after "::", -1 when none
};
// The entries of the "[files]" section; entries of closed files (two blanks) are skipped.
std::vector<ListedFile> ParseFileList(const CLineList& lines);
// Removes every trailing CR and LF.
void StripTrailingNewlines(std::string& s);
// Cuts the name at "::" and returns the number after it; -1 when "::" is absent or at position 0.
int SplitLineSuffix(std::string& name);
