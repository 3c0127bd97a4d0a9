// Reserved-word sets: named word lists that colouring rules highlight at word starts. The words are kept
// as read and written, and for look-up as two compressed prefix trees (case-sensitive and case-blind),
// each built on its first use and dropped on every change of the words. Each set lives in a ".rwx" file
// in the reserved-word directory; the settings text file carries sets as "[reswords %s]" sections.
// User-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "zuka/settings/settings_file.h"

class CSettingsTextReader;

// One node of a compressed prefix tree: a word is the concatenation of the fragments on the path from a
// root node. Siblings never share a first character in the tree's comparison.
struct ResWordNode {
    ResWordNode(std::string text, BYTE ends) : endsWord(ends), fragment(std::move(text)) {}
    ~ResWordNode();  // frees the sibling chain without recursing along it
    ResWordNode(const ResWordNode&) = delete;
    ResWordNode& operator=(const ResWordNode&) = delete;

    BYTE endsWord;         // the path up to and including this fragment is a word of the set
    std::string fragment;  // never empty
    std::unique_ptr<ResWordNode> firstChild;
    std::unique_ptr<ResWordNode> nextSibling;
};

class CResWordSet {
public:
    CResWordSet();
    virtual ~CResWordSet();
    CResWordSet(const CResWordSet&) = delete;
    CResWordSet& operator=(const CResWordSet&) = delete;

    // Replaces the words by those read up to the end of the text (in a section, up to a line that begins
    // with '[', which is left for the caller). Comment lines (';' or '/'), empty lines and "<ignore case>"
    // are not words; a line whose first byte is escaped is the word it stands for.
    void ReadWords(CSettingsTextReader& file, TextScope scope = TextScope::kSection);
    // With a name, first the line "[reswords name]"; then each word and a line end; then an empty line.
    // A word that would read as something else (one beginning with '[', ';' or '/', or "<ignore case>")
    // is written with its first byte escaped, in the set's file as in a section.
    void WriteWords(std::string& file, const char* name = nullptr) const;
    void CopyWords(const CResWordSet& other);

    const std::vector<std::string>& Words() const { return m_words; }
    // For the reserved-word editor: replaces the words.
    void SetWords(std::vector<std::string> words);

    // The longest word of the set at the start of the size bytes at text that ends at a word boundary (or
    // ends in a character that needs none); length takes its byte count. The first form reads up to a NUL.
    bool Match(const char* text, std::size_t size, int& length, bool ignoreCase);
    bool Match(const char* text, int& length, bool ignoreCase);
    // The bytes of the longest word: no match reads further than one byte past them.
    std::size_t LongestWord() const;

private:
    void DropTrees();
    void BuildTree(bool ignoreCase);

    std::vector<std::string> m_words;  // in file order, each the whole line it came from
    std::unique_ptr<ResWordNode> m_tree;           // case-sensitive; null until the first look-up
    std::unique_ptr<ResWordNode> m_ignoreCaseTree; // case-blind
    mutable std::size_t m_longest = std::string::npos;  // LongestWord, until the words change
};

// The sets by name; the map owns them. Iteration (and so every listing and writing) is in name order.
class CResWordSetMap {
public:
    using Map = std::map<std::string, std::unique_ptr<CResWordSet>, std::less<>>;

    // The set of that name, or null. Colouring rules keep this pointer and are rebound after changes.
    CResWordSet* Lookup(std::string_view name) const;
    // Puts set under name, deleting any set that had the name (a null set only removes the name).
    void SetAt(const std::string& name, std::unique_ptr<CResWordSet> set);
    bool RemoveKey(std::string_view name);
    void RemoveAll() { m_sets.clear(); }
    bool IsEmpty() const { return m_sets.empty(); }
    std::size_t GetCount() const { return m_sets.size(); }
    const Map& Sets() const { return m_sets; }
    // The names joined with ",", in map order (the option "setNames").
    std::string JoinedNames() const;

    // Reads the set's ".rwx" file in dir and puts it under name. When the name cannot make a file name or
    // the file cannot be read, false after the message, and the map is as it was.
    bool LoadSetFile(const std::string& dir, const std::string& name);
    // Reads the body of a "[reswords name]" section into a new set under name.
    void SetFromFile(CSettingsTextReader& file, const std::string& name);
    // Every set as a "[reswords %s]" section, in map order.
    void WriteSections(std::string& file) const;

private:
    Map m_sets;
};

// Deletes every set of the map and empties it.
void FreeMapObjects(CResWordSetMap& map);

// The file name of a set: the name with '%' '/' ':' ',' ';' '*' '?' '"' '<' '>' '|' '\' written as '%' and two
// upper-case hexadecimal digits, two-byte characters copied whole, then ".rwx". False (fileName untouched)
// for a name that cannot name a file in the reserved-word directory: empty, holding control bytes or a
// broken two-byte character, or too long for a path.
bool SetNameToFileName(std::string_view name, std::string& fileName);
// Shows the message that a set name was refused as a file name.
void ReportBadSetName(std::string_view name);

// Creates or replaces the set's ".rwx" file in dir (words with CR LF, no header). False after the message
// when the name is refused or the file cannot be written whole.
bool WriteSetFile(const std::string& dir, const std::string& name, const CResWordSet& set);
