// The document's record of its file: what reading fills and writing uses. A plain value with no
// behaviour of its own, so that the reader, the writer and the document object share one set of fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "zuka/text/sjis.h"

// Protection bits of a document.
inline constexpr std::uint8_t kProtectReadOnlyRequest = 0x1;  // opened read-only at the user's request
inline constexpr std::uint8_t kProtectNotWritable = 0x2;      // the file cannot or must not be overwritten
inline constexpr std::uint8_t kProtectSpecial = 0x4;          // the Output window's document

// What a file was when a document last read or saved it: a save that finds it otherwise asks before
// it overwrites another program's change.
struct CFileStamp {
    std::uint8_t known = 0;
    FILETIME time{0, 0};
    std::int64_t size = 0;
    std::uint64_t device = 0, inode = 0;
    std::string path;  // the file it was taken of (Shift-JIS), as a document names it
    bool Same(const CFileStamp& o) const {
        return known == o.known && time.dwLowDateTime == o.time.dwLowDateTime &&
               time.dwHighDateTime == o.time.dwHighDateTime && size == o.size && device == o.device && inode == o.inode;
    }
};

struct CDocFileState {
    std::uint8_t m_charCode = kCharCodeSjis;   // character code of the file
    std::uint8_t m_bBom = 0;                   // the file has, and saving writes, a byte-order mark
    std::uint8_t m_lineEnd = kNewlineUnknown;  // line-end code; 255 until the first line end is read
    std::uint8_t m_bRewriteLineEnds = 0;       // on save every line end is written as m_lineEnd
    std::uint8_t m_protect = 0;                // kProtect* bits

    // The file kept open as a lock (-1 none) and the path it was opened by.
    int m_lockFd = -1;
    std::string m_lockPath;

    // Partial-save range: first and last line, first -1 for the whole document.
    int m_partialFrom = -1;
    int m_partialTo = -1;

    // The file's times when it was read or saved; valid only when m_bFileTimeKnown is set.
    std::uint8_t m_bFileTimeKnown = 0;
    FILETIME m_lastWriteTime{0, 0};            // with nanoseconds (100 ns units), for the changed-on-disk check
    std::int64_t m_modTime = 0;                // seconds since 1970
    std::int64_t m_fileSize = 0;               // size of the file when it was read or saved
    // Set at every read and save only (the check on activation moves m_lastWriteTime on), and the
    // change the auto-save last reported, so that it says so once.
    CFileStamp m_stamp;
    CFileStamp m_reportedStamp;

    // Reading turned characters that Shift-JIS cannot hold into '?': overwriting the file would lose
    // them, so saving over it asks first.
    std::uint8_t m_bReadLossy = 0;
    // Characters of a UTF-8 or UTF-16 file that reading replaced by near ones (U+301C by the code of
    // U+FF5E and the like): saving back in a Unicode code would write the near ones, so it asks first.
    std::vector<char32_t> m_readSubstituted;
    // The three-byte characters of an EUC-JP file (the two bytes after 0x8F, sorted): saving in EUC-JP
    // writes their codes in that form again, so that an unedited save gives the file back.
    std::vector<std::uint16_t> m_eucThreeByte;
    // kJisSymbols bits (zuka/text/charcode.h): the six codes whose JIS X 0208 character the file used;
    // saves in UTF-8 and UTF-16 write that character.
    std::uint8_t m_jisSymbols = 0;
};
