// The settings record itself and its derived state: the kinsoku class tables, the tags-file list, the dump
// for scripts, and the small text helpers that the settings model shares.
#include "zuka/settings/app_options.h"

#include <cstdio>
#include <cstring>

#include "platform/base/hooks.h"
#include "zkutil/zkutil.h"

// The two colours have no initializer in the class, so they take the system's text and window
// colours as they are at construction; later changes of the system colours don't reach them.
CAppOptions::CAppOptions() : olTextColor(GetSysColor(COLOR_WINDOWTEXT)), olBgColor(GetSysColor(COLOR_WINDOW)) {}

CAppOptions::~CAppOptions() = default;

// Rebuilds the tables from nothing, so a character removed from a string loses its class. Bits are
// or-ed in: one listed in both gyoutouKinsokuChras and burasageChras ends as 0x2 | 0x1 = 0x3.
void CAppOptions::BuildKinsokuTables() {
    kinsokuTable.fill(0);
    for (auto& table : kinsokuLeadTables) table.reset();
    const std::pair<const std::string*, BYTE> sources[] = {
        {&gyoutouKinsokuChras, KINSOKU_NOT_AT_START},
        {&gyoumatsuKinsokuChras, KINSOKU_NOT_AT_END},
        {&burasageChras, KINSOKU_HANG},
    };
    for (const auto& [text, bit] : sources) {
        const auto* p = reinterpret_cast<const unsigned char*>(text->data());
        const auto* end = p + text->size();
        for (; p < end; ++p) {
            if (!isDBCSLeadByte(*p)) {
                kinsokuTable[*p] |= bit;
                continue;
            }
            if (p + 1 >= end) break;  // a lead byte without its trail byte names no character
            // The index is valid only because a lead byte is at least 0x80: 0x81 uses slot 1. A
            // table is allocated at the first character with that lead byte, and the others stay
            // null.
            auto& table = kinsokuLeadTables[*p - 0x80];
            if (!table) table = std::make_unique<std::array<BYTE, 256>>();
            (*table)[*++p] |= bit;
        }
    }
}

// Looks up what BuildKinsokuTables stored. The trail byte is read only when the lead byte has a
// table; a null table means class 0.
BYTE CAppOptions::GetKinsokuClass(const char* p) const {
    const auto lead = static_cast<unsigned char>(p[0]);
    if (!isDBCSLeadByte(lead)) return kinsokuTable[lead];
    const auto& table = kinsokuLeadTables[lead - 0x80];
    return table ? (*table)[static_cast<unsigned char>(p[1])] : 0;
}

// Blanks are dropped in front of a name but kept behind it, and an empty name between commas is
// kept: "a, b ,,c" gives "a", "b ", "" and "c". A comma at the end adds no name.
void CAppOptions::SplitTagsFiles() {
    tagFileList.clear();
    std::size_t pos = 0;
    while (pos < tagsFiles.size()) {
        while (pos < tagsFiles.size() && tagsFiles[pos] == ' ') ++pos;
        const std::size_t comma = tagsFiles.find(',', pos);
        if (comma == std::string::npos) {
            if (pos < tagsFiles.size()) tagFileList.push_back(tagsFiles.substr(pos));
            break;
        }
        tagFileList.push_back(tagsFiles.substr(pos, comma - pos));
        pos = comma + 1;
    }
}

void CAppOptions::DumpText(std::string& text) const {
    char number[16];
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row)
        text.append(row->key).append(" = ").append(this->*row->field).append("\n");
    for (const AppOptionByteDef* row = g_appOptionByteDefs; row->key; ++row) {
        std::snprintf(number, sizeof number, "0x%02x", this->*row->field);
        text.append(row->key).append(" = ").append(number).append("\n");
    }
    for (const AppOptionDwordDef* row = g_appOptionDwordDefs; row->key; ++row) {
        std::snprintf(number, sizeof number, "0x%08x", this->*row->field);
        text.append(row->key).append(" = ").append(number).append("\n");
    }
}

// The test for n > 0 comes before the cast, since a negative n would turn into a huge size.
void MakeBlanks(std::string& s, int n) { s.assign(n > 0 ? static_cast<std::size_t>(n) : 0, ' '); }

char* NewStringCopy(const char* s) {
    const std::size_t size = std::strlen(s) + 1;
    char* copy = new char[size];
    std::memcpy(copy, s, size);
    return copy;
}

// Since out is emptied first, text must not view out's own storage. The bytes 0x41 0x09 0x5c
// become A\x09\\.
void EscapeControlChars(std::string& out, std::string_view text) {
    out.clear();
    char hex[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte that ends the text has no partner and falls through to be copied alone.
        if (isDBCSLeadByte(c) && i + 1 < text.size()) {
            // The trail byte may be 0x5c; it belongs to its character and is not a backslash.
            out.append(text.substr(i, 2));
            ++i;
        } else if (c < 0x20) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out.append(hex);
        } else if (c == '\\') {
            out.append("\\\\");
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

void UnescapeHex(std::string& s) {
    std::string out;
    out.reserve(s.size());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Pairs are tested before the backslash, otherwise a trail byte of 0x5c would start an
        // escape.
        if (isDBCSLeadByte(c) && i + 1 < n) {
            out.append(s, i, 2);
            ++i;
        } else if (c == '\\') {
            // A "\x" cut off before its two digits is taken as a plain 'x', never read past the end.
            if (i + 1 >= n) {
                out.push_back('\\');  // a backslash at the very end stays
            } else if (s[i + 1] == 'x' && i + 3 < n) {
                // The first digit fills the high four bits: "\x1f" gives 1 << 4 | 15 = 0x1f. The
                // result is stored even below 0x20, unlike a bare control byte.
                out.push_back(static_cast<char>(toHexVal(static_cast<unsigned char>(s[i + 2])) << 4 |
                                                 toHexVal(static_cast<unsigned char>(s[i + 3]))));
                // With the loop's own step this passes all four characters of the escape.
                i += 3;
            } else {
                // A doubled backslash yields one; before another character the backslash is
                // dropped and that character kept.
                out.push_back(s[++i]);
            }
        } else if (c >= 0x20) {
            out.push_back(static_cast<char>(c));
        }
    }
    s.swap(out);
}
