// The user's vi key mappings (vi_key_map.h): a mapping checked, added and looked up, the listing, and
// the registry value and settings-text section they are stored in, with their escapes.
#include "zuka/settings/vi_key_map.h"

#include <algorithm>

#include "platform/base/hooks.h"
#include "platform/base/profile.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"

namespace {

// A caret in the registry value. The old form wrote a caret and the control character 0x1E both as "^^"
// and read "^^" back as 0x1E; "^!" was never written, so stored values keep their reading.
constexpr char kStoredCaret = '!';

// The length of the character at text[i] for display: two for a lead byte followed by a trail byte.
std::size_t CharLength(const std::string& text, std::size_t i) {
    return i + 1 < text.size() && isDBCSLeadByte(static_cast<unsigned char>(text[i])) &&
                   isDBCSSecondByte(static_cast<unsigned char>(text[i + 1]))
               ? 2
               : 1;
}

// Control characters as '^' and the character + 0x40, a caret as "^^". The listing steps over
// two-byte characters, whose trail byte may be '^'; the stored form goes byte by byte and writes every
// caret byte as "^!", so that any bytes, well-formed or not, read back unchanged.
void AppendEscaped(std::string& out, const std::string& text, bool stored) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = stored ? 1 : CharLength(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (n == 1 && c < 0x20) {
            out += '^';
            out += static_cast<char>(c + 0x40);
        } else if (n == 1 && c == '^') {
            out += '^';
            out += stored ? kStoredCaret : '^';
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
}

// Undoes the stored escapes: '^' and a byte from '@' to '_' is that byte - 0x40, "^!" a caret, '^' and
// any other byte that byte; a '^' at the end stays.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '^' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const unsigned char next = static_cast<unsigned char>(text[++i]);
        if (next >= 0x40 && next <= 0x5F)
            out += static_cast<char>(next - 0x40);
        else
            out += next == kStoredCaret ? '^' : static_cast<char>(next);
    }
    return out;
}

// Neither stored form can carry these in a left side: the registry line ends its left side at the first
// blank and its line at "\n", and its text at a NUL.
bool IsStorableLhs(const std::string& lhs) {
    return !lhs.empty() && lhs.find_first_of(std::string(" \n\0", 3)) == std::string::npos;
}

// The plain "lhs = rhs" line reads back unchanged only when the right side holds no line end and the left
// side does not look like a comment or a section head.
bool NeedsEscapedLine(const std::string& lhs, const std::string& rhs) {
    const char first = lhs[0];
    return first == '#' || first == ';' || first == '/' || first == '[' ||
           lhs.find('\r') != std::string::npos || rhs.find_first_of("\r\n") != std::string::npos;
}

constexpr const char* kEscapedSeparator = " ^= ";

// A left side holds no blank, so its first blank tells the two line forms apart.
bool IsEscapedLine(const std::string& line, std::size_t& blank) {
    blank = line.find(' ');
    return !line.empty() && line[0] == '^' && blank != std::string::npos &&
           line.compare(blank, 4, kEscapedSeparator) == 0;
}

}  // namespace

bool CViKeyMap::CanAdd(const std::string& lhs) const {
    for (const auto& [key, entry] : m_entries) {
        const std::size_t n = std::min(key.size(), lhs.size());
        if (key.compare(0, n, lhs, 0, n) == 0) return key.size() == lhs.size();
    }
    return true;
}

bool CViKeyMap::Add(const std::string& lhs, const std::string& rhs) {
    if (!IsStorableLhs(lhs) || !CanAdd(lhs)) return false;
    CViKeyMapEntry& entry = m_entries[lhs];
    entry.running = 0;
    entry.rhs = rhs;
    return true;
}

bool CViKeyMap::Remove(const std::string& lhs) { return m_entries.erase(lhs) != 0; }

bool CViKeyMap::Lookup(const std::string& keys, CViKeyMapEntry** entry) {
    auto it = m_entries.find(keys);
    if (it == m_entries.end()) return false;
    *entry = &it->second;
    return true;
}

void CViKeyMap::RemoveAll() { m_entries.clear(); }

void CViKeyMap::List(std::string& out, bool pad) const {
    for (const auto& [lhs, entry] : m_entries) {
        out += lhs;
        if (!pad)
            out += ' ';
        else if (lhs.size() < 8)
            out.append(8 - lhs.size(), ' ');
        AppendEscaped(out, entry.rhs, false);
        out += '\n';
    }
}

bool CViKeyMap::SaveToProfile() const {
    std::string text;
    for (const auto& [lhs, entry] : m_entries) {
        text.append(lhs).append(" ");
        AppendEscaped(text, entry.rhs, true);
        text += '\n';
    }
    if (WriteProfileString("Settings", "map", text.c_str())) return true;
    ReportRegistryWriteFailed();
    return false;
}

void CViKeyMap::LoadFromProfile() {
    RemoveAll();
    const std::string text = GetProfileString("Settings", "map", "");
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;  // a last line without its "\n" was never written whole
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        Add(line.substr(0, blank), Unescape(line.substr(blank + 1)));
    }
}

void CViKeyMap::WriteSettings(std::string& file) const {
    for (const auto& [lhs, entry] : m_entries) {
        if (NeedsEscapedLine(lhs, entry.rhs)) {
            file += '^';
            AppendEscaped(file, lhs, true);
            file += kEscapedSeparator;
            AppendEscaped(file, entry.rhs, true);
        } else {
            file.append(lhs).append(" = ").append(entry.rhs);
        }
        file += "\r\n";
    }
}

void CViKeyMap::ReadSettings(CSettingsTextReader& file) {
    RemoveAll();
    std::string line;
    while (file.ReadLine(line)) {
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '/') continue;
        if (line[0] == '[') {
            file.UnreadLine();
            return;
        }
        std::string lhs, rhs;
        if (ParseMappingLine(line, lhs, rhs)) Add(lhs, rhs);
    }
}

bool CViKeyMap::ParseMappingLine(const std::string& line, std::string& lhs, std::string& rhs) {
    std::size_t blank;
    if (IsEscapedLine(line, blank)) {
        lhs = Unescape(line.substr(1, blank - 1));
        rhs = Unescape(line.substr(blank + 4));
        return true;
    }
    const std::size_t sep = line.find(" = ");
    if (sep == std::string::npos || sep == 0) return false;
    lhs = line.substr(0, sep);
    rhs = line.substr(sep + 3);
    return true;
}
