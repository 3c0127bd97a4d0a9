// Reserved-word sets (res_word_set.h): the compressed prefix trees and their look-up, a set's words
// read, written and changed (which drops its trees), and the map of the sets by name.
#include "zuka/settings/res_word_set.h"
#include "zuka/settings/settings_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"

namespace {

constexpr std::size_t kMaxPath = 260;  // a whole path, its NUL included
constexpr const char* kEscapedInFileNames = "%/:,;*?\"<>|\\";
constexpr std::string_view kIgnoreCaseLine = "<ignore case>";

bool IsLead(char c) { return isDBCSLeadByte(static_cast<unsigned char>(c)); }

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char FoldAscii(char c, bool ignoreCase) { return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The bytes from the start in which a and b agree; a two-byte character counts only when both of its bytes
// agree and is compared exactly, so a split never falls inside a character.
std::size_t CommonPrefixLength(std::string_view a, std::string_view b, bool ignoreCase) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size()) {
        if (IsLead(a[i])) {
            if (i + 1 >= a.size() || i + 1 >= b.size() || a[i] != b[i] || a[i + 1] != b[i + 1]) break;
            i += 2;
        } else if (FoldAscii(a[i], ignoreCase) == FoldAscii(b[i], ignoreCase)) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

bool SameWord(std::string_view a, std::string_view b, bool ignoreCase) {
    return a.size() == b.size() && CommonPrefixLength(a, b, ignoreCase) == a.size();
}

// Inserts word into the sibling list at slot. Walks down instead of recursing: a set whose words are
// prefixes of one another makes a tree as deep as its longest word.
void ResWordTreeInsert(std::unique_ptr<ResWordNode>* slot, std::string_view word, bool ignoreCase) {
    for (;;) {
        if (!*slot) {
            *slot = std::make_unique<ResWordNode>(std::string(word), 1);
            return;
        }
        ResWordNode* node = slot->get();
        std::size_t p = 0;
        for (;; node = node->nextSibling.get()) {
            if (SameWord(word, node->fragment, ignoreCase)) {
                node->endsWord = 1;
                return;
            }
            p = CommonPrefixLength(word, node->fragment, ignoreCase);
            if (p > 0) break;
            if (!node->nextSibling) {
                node->nextSibling = std::make_unique<ResWordNode>(std::string(word), 1);
                return;
            }
        }
        if (p == node->fragment.size()) {  // the fragment begins the word: go on below it
            word.remove_prefix(p);
            slot = &node->firstChild;
            continue;
        }
        // Split: the rest of the fragment moves down with the node's mark and children.
        auto rest = std::make_unique<ResWordNode>(node->fragment.substr(p), node->endsWord);
        rest->firstChild = std::move(node->firstChild);
        node->fragment.resize(p);
        if (p == word.size()) {
            node->endsWord = 1;
        } else {
            rest->nextSibling = std::make_unique<ResWordNode>(std::string(word.substr(p)), 1);
            node->endsWord = 0;
        }
        node->firstChild = std::move(rest);
        return;
    }
}

// Whether fragment stands at the start of text; lastIsWordChar tells whether its last character is a
// one-byte word character (a trail byte that looks like a letter is not one).
bool FragmentMatches(const std::string& fragment, const char* text, std::size_t size, bool ignoreCase,
                     bool& lastIsWordChar) {
    if (fragment.size() > size) return false;
    for (std::size_t i = 0; i < fragment.size();) {
        if (IsLead(fragment[i]) && i + 1 < fragment.size()) {
            if (fragment[i] != text[i] || fragment[i + 1] != text[i + 1]) return false;
            lastIsWordChar = false;
            i += 2;
        } else {
            if (FoldAscii(fragment[i], ignoreCase) != FoldAscii(text[i], ignoreCase)) return false;
            lastIsWordChar = IsWordChar(fragment[i]);
            ++i;
        }
    }
    return true;
}

// The longest word on a path from node that ends at a word boundary; 0 for none.
int ResWordTreeFind(const ResWordNode* node, const char* text, std::size_t size, bool ignoreCase) {
    std::size_t consumed = 0;
    std::size_t best = 0;
    while (node) {
        bool lastIsWordChar = false;
        while (node && !FragmentMatches(node->fragment, text + consumed, size - consumed, ignoreCase, lastIsWordChar))
            node = node->nextSibling.get();
        if (!node) break;
        consumed += node->fragment.size();
        if (node->endsWord && (!lastIsWordChar || consumed >= size || !IsWordChar(text[consumed]))) best = consumed;
        node = node->firstChild.get();
    }
    return static_cast<int>(best);
}

std::string JoinPath(const std::string& dir, const std::string& fileName) {
    if (dir.empty() || dir.back() == '/') return dir + fileName;
    return dir + "/" + fileName;
}


// The file name with its escapes' hexadecimal digits in lower case, as another writer may have made it.
std::string LowerCaseEscapes(std::string fileName) {
    for (std::size_t i = 0; i + 2 < fileName.size(); ++i) {
        if (IsLead(fileName[i])) {
            ++i;
        } else if (fileName[i] == '%') {
            for (std::size_t k = i + 1; k <= i + 2; ++k) fileName[k] = FoldAscii(fileName[k], true);
            i += 2;
        }
    }
    return fileName;
}

// A word that would be read as a section head, a comment or the case mark, or as an escape, keeps its
// first byte escaped; every other word is its line, as files have always had it.
bool NeedsEscapedStart(const std::string& word) {
    return !word.empty() && (word[0] == '[' || word[0] == ';' || word[0] == '/' || word == kIgnoreCaseLine ||
                             BeginsWithLineStartEscape(word));
}

void AppendWords(std::string& file, const std::vector<std::string>& words, const char* lineEnd) {
    for (const std::string& word : words) {
        if (NeedsEscapedStart(word))
            AppendLineWithEscapedStart(file, word);
        else
            file.append(word);
        file.append(lineEnd);
    }
    file.append(lineEnd);
}

}  // namespace

ResWordNode::~ResWordNode() {
    // Frees the nodes below and beside this one from a list of its own, never recursing along a path.
    std::vector<std::unique_ptr<ResWordNode>> pending;
    if (firstChild) pending.push_back(std::move(firstChild));
    if (nextSibling) pending.push_back(std::move(nextSibling));
    while (!pending.empty()) {
        std::unique_ptr<ResWordNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->firstChild) pending.push_back(std::move(node->firstChild));
        if (node->nextSibling) pending.push_back(std::move(node->nextSibling));
    }
}

CResWordSet::CResWordSet() = default;
CResWordSet::~CResWordSet() = default;

void CResWordSet::DropTrees() {
    m_tree.reset();
    m_ignoreCaseTree.reset();
    m_longest = std::string::npos;
}

std::size_t CResWordSet::LongestWord() const {
    if (m_longest == std::string::npos) {
        m_longest = 0;
        for (const std::string& word : m_words) m_longest = std::max(m_longest, word.size());
    }
    return m_longest;
}

void CResWordSet::ReadWords(CSettingsTextReader& file, TextScope scope) {
    m_words.clear();
    DropTrees();
    std::string line;
    while (file.ReadLine(line)) {
        if (line.empty()) continue;
        if (scope == TextScope::kSection && line[0] == '[') {
            file.UnreadLine();
            return;
        }
        // Case-blindness is the colouring rule's choice, not the set's.
        if (line[0] == ';' || line[0] == '/' || line == kIgnoreCaseLine) continue;
        UnescapeLineStart(line);
        m_words.push_back(line);
    }
}

void CResWordSet::WriteWords(std::string& file, const char* name) const {
    if (name) file.append("[reswords ").append(name).append("]\n");
    AppendWords(file, m_words, "\n");
}

void CResWordSet::CopyWords(const CResWordSet& other) {
    if (&other == this) return;
    m_words = other.m_words;
    DropTrees();
}

void CResWordSet::SetWords(std::vector<std::string> words) {
    m_words = std::move(words);
    DropTrees();
}

void CResWordSet::BuildTree(bool ignoreCase) {
    std::unique_ptr<ResWordNode>& root = ignoreCase ? m_ignoreCaseTree : m_tree;
    root.reset();
    for (const std::string& word : m_words)
        if (!word.empty()) ResWordTreeInsert(&root, word, ignoreCase);
}

bool CResWordSet::Match(const char* text, std::size_t size, int& length, bool ignoreCase) {
    const std::unique_ptr<ResWordNode>& root = ignoreCase ? m_ignoreCaseTree : m_tree;
    if (!root) BuildTree(ignoreCase);
    if (!root || !text) return false;
    const int found = ResWordTreeFind(root.get(), text, size, ignoreCase);
    if (found == 0) return false;
    length = found;
    return true;
}

bool CResWordSet::Match(const char* text, int& length, bool ignoreCase) {
    return Match(text, text ? std::strlen(text) : 0, length, ignoreCase);
}

CResWordSet* CResWordSetMap::Lookup(std::string_view name) const {
    const auto it = m_sets.find(name);
    return it == m_sets.end() ? nullptr : it->second.get();
}

void CResWordSetMap::SetAt(const std::string& name, std::unique_ptr<CResWordSet> set) {
    if (!set) {  // the map holds no empty entries, so that every listed name has its set
        RemoveKey(name);
        return;
    }
    m_sets[name] = std::move(set);
}

bool CResWordSetMap::RemoveKey(std::string_view name) {
    const auto it = m_sets.find(name);
    if (it == m_sets.end()) return false;
    m_sets.erase(it);
    return true;
}

std::string CResWordSetMap::JoinedNames() const {
    std::string names;
    for (const auto& entry : m_sets) {
        if (!names.empty()) names += ',';
        names += entry.first;
    }
    return names;
}

bool CResWordSetMap::LoadSetFile(const std::string& dir, const std::string& name) {
    std::string fileName;
    if (!SetNameToFileName(name, fileName)) {
        ReportBadSetName(name);
        return false;
    }
    const std::string path = JoinPath(dir, fileName);
    std::string text;
    if (!ReadWholeFile(path, text)) {
        text.clear();
        const std::string lower = LowerCaseEscapes(fileName);
        if (lower == fileName || !ReadWholeFile(JoinPath(dir, lower), text)) {
            ReportCantOpen(path);
            return false;
        }
    }
    auto set = std::make_unique<CResWordSet>();
    CSettingsTextReader reader{std::string_view(text)};
    set->ReadWords(reader, TextScope::kOwnFile);
    SetAt(name, std::move(set));
    return true;
}

void CResWordSetMap::SetFromFile(CSettingsTextReader& file, const std::string& name) {
    auto set = std::make_unique<CResWordSet>();
    set->ReadWords(file);
    SetAt(name, std::move(set));
}

void CResWordSetMap::WriteSections(std::string& file) const {
    for (const auto& [name, set] : m_sets) set->WriteWords(file, name.c_str());
}

void FreeMapObjects(CResWordSetMap& map) { map.RemoveAll(); }

bool SetNameToFileName(std::string_view name, std::string& fileName) {
    if (name.empty()) return false;
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (isDBCSLeadByte(c)) {
            if (i + 1 >= name.size() || !isDBCSSecondByte(static_cast<unsigned char>(name[i + 1]))) return false;
            out.append(name.substr(i, 2));
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            return false;
        } else if (std::strchr(kEscapedInFileNames, c)) {
            out += '%';
            out += toHexStr(c >> 4);
            out += toHexStr(c & 0xf);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += ".rwx";
    if (out.size() + 1 > kMaxPath) return false;
    fileName = std::move(out);
    return true;
}

void ReportBadSetName(std::string_view name) {
    std::string shown;
    EscapeControlChars(shown, name);
    const std::string text = "invalid set name '" + shown + "': it cannot name a .rwx file";
    AfxMessageBox(text.c_str());
}

bool WriteSetFile(const std::string& dir, const std::string& name, const CResWordSet& set) {
    std::string fileName;
    if (!SetNameToFileName(name, fileName)) {
        ReportBadSetName(name);
        return false;
    }
    std::string text;
    AppendWords(text, set.Words(), "\r\n");
    const std::string path = JoinPath(dir, fileName);
    if (!WriteWholeFile(path, text)) {
        ReportCantWrite(path, errno);
        return false;
    }
    return true;
}

void CAppOptions::ReadResWordSection(CSettingsTextReader& file, const char* name) {
    std::string fileName;
    if (!SetNameToFileName(name, fileName)) {
        ReportBadSetName(name);
        CResWordSet skipped;  // the body is passed over, not read as other sections
        skipped.ReadWords(file);
        return;
    }
    resWordSets.SetFromFile(file, name);
}
