// The ex-command table and the :set option table, searched in their order, with their lookups and
// the small parsers of register names and delimited texts.
#include <cstring>

#include "zuka/text/sjis.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/vi_internal.h"

namespace {

using vi::IsAsciiLetter;

// Turns typed ex command text into table rows and argument pieces, working on read-only tables
// with no state kept between calls. The scanners take the caller's cursor and advance it past what
// they consumed, even when they report failure, so a caller that may need to read the text again
// must keep its own copy. In ex::Global, for instance, the delimited pattern is cut first, then
// the command word after it is looked up, and the cursor left behind marks that command's
// argument. Commands match by prefix, while options need their exact name.
constexpr std::uint32_t kNone = kExNoAddress;
constexpr std::uint32_t kCur = kExCurrentLine;
constexpr std::uint32_t kAll = kExWholeText;
constexpr std::uint32_t kE = kExEdits;

}  // namespace

// The order decides the abbreviations: "e" is edit, "s" substitute, "c" cc, "l" ls, "t" copy.
const ExCommandDef g_exCommands[kExCommandRows + 1] = {
    {"", 0, kCur},
    {"afill", 67, kCur | kE},
    {"autofill", 67, kCur | kE},
    {"bsort", 60, kAll | kE},
    {"brsort", 61, kAll | kE},
    {"build", 75, kNone},
    {"cc", 79, kNone},
    {"cd", 1, kNone},
    {"cls", 53, kNone},
    {"copy", 2, kCur | kE},
    {"delete", 3, kCur | kE},
    {"diff", 42, kNone},
    {"edit", 4, kNone},
    {"ee", 29, kNone},
    {"er", 6, kNone},
    {"exit", 17, kNone},
    {"file", 7, kE},
    {"global", 36, kAll},
    {"grep", 74, kNone},
    {"gsubstitute", 64, kE},
    {"help", 52, kNone},
    {"hh", 72, kNone},
    {"join", 19, kCur | kE},
    {"k", 54, kCur},
    {"L", 68, kCur},
    {"ls", 32, kNone},
    {"lock", 76, kNone},
    {"lset", 78, kNone},
    {"move", 8, kCur | kE},
    {"map", 80, kNone},
    {"mark", 54, kCur},
    {"maximize", 59, kNone},
    {"mru", 48, kNone},
    {"next", 9, kNone},
    {"npane", 44, kNone},
    {"N", 26, kNone},
    {"open", 31, kNone},
    {"ofiles", 49, kNone},
    {"print", 39, kCur},
    {"PRINT", 47, kCur},
    {"pc", 73, kNone},
    {"ppane", 45, kNone},
    {"prof", 30, kNone},
    {"pwd", 10, kNone},
    {"pyank", 20, kNone},
    {"put", 63, kCur | kE},
    {"quit", 11, kNone},
    {"Q", 13, kNone},
    {"read", 14, kCur | kE},
    {"reverse", 55, kAll | kE},
    {"rewind", 26, kNone},
    {"rsort", 51, kAll | kE},
    {"run", 27, kNone},
    {"substitute", 15, kCur | kE},
    {"sg", 33, kCur},
    {"sgc", 34, kCur},
    {"script", 28, kNone},
    {"set", 23, kNone},
    {"settype", 69, kNone},
    {"sort", 50, kAll | kE},
    {"split", 38, kNone},
    {"t", 2, kCur | kE},
    {"tag", 40, kNone},
    {"taglist", 41, kNone},
    {"telnet", 71, kNone},
    {"tdiff", 66, kCur},
    {"tile", 43, kNone},
    {"type", 58, kNone},
    {"tvdiff", 70, kCur},
    {"unlock", 77, kNone},
    {"unmap", 81, kNone},
    {"vglobal", 37, kAll},
    {"vtile", 46, kNone},
    {"write", 16, kAll},
    {"w>>", 35, kAll},
    {"write>>", 35, kAll},
    {"wq", 17, kNone},
    {"W", 18, kNone},
    {"xit", 62, kNone},
    {"xtile", 56, kNone},
    {"xscr", 57, kNone},
    {"yank", 24, kCur},
    {">", 21, kCur | kE},
    {"<", 22, kCur | kE},
    {"&", 65, kE},
    {nullptr, 0, 0},
};

// The word is matched as a case-sensitive prefix and the first row wins, so moving a row can
// change what an abbreviation means. For "g!/x/d" the word is "g", bang becomes true, the cursor
// stops at "/x/d" and the row is "global", which stands before "grep" and "gsubstitute".
const ExCommandDef* LookUpExCommand(const char** cursor, bool* bang, std::string* word) {
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    word->clear();
    // The ampersand counts as a command only when nothing follows it; otherwise the word stays
    // empty and the lookup returns null.
    if (p[0] == '&' && p[1] == '\0') {
        word->assign(1, '&');
        ++p;
    } else if (*p == '<' || *p == '>') {
        const std::size_t n = p[1] == p[0] ? 2 : 1;
        word->assign(p, n);
        p += n;
    } else {
        while (IsAsciiLetter(*p)) word->push_back(*p++);
    }
    *bang = false;
    // Blanks before the mark are not skipped, so in "w !x" bang stays false and the cursor is left
    // on "!x".
    if (*p == '!') {
        *bang = true;
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    *cursor = p;
    // An empty word would compare equal over zero characters and select the first row, so it has
    // to leave here.
    if (word->empty()) return nullptr;
    for (const ExCommandDef* row = g_exCommands; row->name; ++row)
        if (std::strncmp(row->name, word->c_str(), word->size()) == 0) return row;
    return nullptr;
}

// The place bits: 0 type flags, 2 an application byte (a string with a value), 4 find options,
// 8 the document, 0x10 edit options, 0x20 vi options.
const ViSetOptionDef g_viSetOptions[kSetOptionRows + 1] = {
    {"all", 0x80, 0, 0},
    {"charcode", 0x09, 14, 0},
    {"cc", 0x89, 14, 0},
    {"nu", 0x80, 1, 0x2},
    {"number", 0x00, 1, 0x2},
    {"EOL", 0x09, 13, 0},
    {"lnu", 0x80, 2, 0x400000},
    {"logicalnu", 0x80, 2, 0x400000},
    {"logicalnumber", 0x00, 2, 0x400000},
    {"la", 0x80, 3, 0x10000},
    {"layout", 0x00, 3, 0x10000},
    {"list", 0x00, 18, 0x103000},
    {"ai", 0x80, 5, 0x8},
    {"autoindent", 0x00, 5, 0x8},
    {"al", 0x80, 20, 0x80},
    {"autolength", 0x00, 20, 0x80},
    {"ru", 0x80, 6, 0x1},
    {"ruler", 0x00, 6, 0x1},
    {"sm", 0x90, 8, 0x10},
    {"showmatch", 0x10, 8, 0x10},
    {"grepdir", 0x03, 23, 0},
    {"ic", 0x84, 9, 0x10},
    {"ignorecase", 0x04, 9, 0x10},
    {"icl", 0x84, 24, 0x20000},
    {"iclower", 0x04, 24, 0x20000},
    {"verbose", 0x20, 15, 0x400},
    {"vs", 0x84, 10, 0x200},
    {"verbosesubst", 0x04, 10, 0x200},
    {"ro", 0x88, 11, 0x2},
    {"readonly", 0x08, 11, 0x2},
    {"restoreime", 0x20, 19, 0x4},
    {"ri", 0xA0, 19, 0x4},
    {"ts", 0x81, 4, 0},
    {"tabstop", 0x01, 4, 0},
    {"tags", 0x03, 12, 0},
    {"telmon", 0x20, 22, 0x80000000},
    {"type", 0x01, 16, 0},
    {"ll", 0x81, 7, 0},
    {"linelen", 0x01, 7, 0},
    {"viregexp", 0x04, 17, 0x8000},
    {"vr", 0x84, 17, 0x8000},
    {"fillcolumn", 0x03, 21, 0},
    {"fc", 0x83, 21, 0},
    {"beep", 0x02, 25, 0},
    {"mmcp", 0x02, 26, 0},
    {nullptr, 0, 0, 0},
};

// Only letters form the name: "ts=4" finds the "ts" row and leaves the cursor at "=4" for the
// value. A name with no exact row, such as "nonu", gives null with the cursor already past it.
const ViSetOptionDef* LookUpSetOption(const char** cursor) {
    const char* p = *cursor;
    std::string word;
    while (IsAsciiLetter(*p)) word.push_back(*p++);
    *cursor = p;
    for (const ViSetOptionDef* row = g_viSetOptions; row->name; ++row)
        if (word == row->name) return row;
    return nullptr;
}

// Returns true with the cursor just past the delimiter, or false at the end of the text with
// everything read so far still in out. ParseSubstituteArgs relies on the latter to accept a
// replacement with no closing delimiter. With '/' as delimiter, "a\/b/c" yields "a\/b" and leaves
// "c".
bool ScanDelimitedText(const char** cursor, char delimiter, std::string* out) {
    const char* p = *cursor;
    out->clear();
    while (*p) {
        if (*p == delimiter) {
            *cursor = p + 1;
            return true;
        }
        // The second byte of a Shift-JIS character can equal a backslash or another ASCII
        // delimiter, so both bytes are copied together. Testing p[1] keeps a lone lead byte from
        // carrying the scan past the terminator.
        if (IsSjisLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            out->append(p, 2);
            p += 2;
        } else if (*p == '\\' && p[1]) {
            // The backslash stays: an escaped delimiter reaches the pattern as "\" and the delimiter.
            const int n = IsSjisLeadByte(static_cast<unsigned char>(p[1])) && p[2] ? 3 : 2;
            out->append(p, n);
            p += n;
        } else {
            out->push_back(*p++);
        }
    }
    *cursor = p;
    return false;
}

// Looks at the first character only: "c" gives 3, and "C" gives 3 with append set. Null, empty or
// non-letter text gives 0, which no letter maps to.
int ParseRegisterName(const char* text, bool* append) {
    *append = false;
    const char c = text ? *text : '\0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z') {
        *append = true;
        return c - 'A' + 1;
    }
    return 0;
}
