// Random contents for the settings files and damaged copies of texts, for the round-trip and damage
// properties of the settings tests. Every generator draws from the test's seeded engine, so a failing
// round comes back with the same seed.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/menu_def.h"

namespace settingstest {

inline std::size_t Below(std::mt19937& random, std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

// Catalogue rows whose name finds their own command (of rows sharing a name only the first does).
inline const std::vector<const CommandDef*>& NamedCommands() {
    static const std::vector<const CommandDef*> rows = [] {
        std::vector<const CommandDef*> found;
        for (int g = 0; g < kCommandGroupCount; ++g)
            for (const CommandDef* row = g_commandGroups[g].rows; row->id != 0; ++row)
                if (FindCommandByName(row->name) == row) found.push_back(row);
        return found;
    }();
    return rows;
}

// Every key of the key-name table with every set of modifiers, each kept with chance keep (the plain
// '[', ';', '/' and '#', whose lines look like section heads and comments, always), bound to a random
// command; the flags are those a read gives back.
inline std::vector<ACCEL> RandomKeyEntries(std::mt19937& random, double keep) {
    std::vector<ACCEL> entries;
    std::bernoulli_distribution kept(keep);
    for (int g = 0; g < kKeyNameGroupCount; ++g) {
        for (const KeyNameDef* row = g_keyNameGroups[g].rows; row->code != 0; ++row) {
            const std::string name = row->name;
            const bool lookalike = name == "[" || name == ";" || name == "/" || name == "#";
            for (int mods = 0; mods < 8; ++mods) {
                const BYTE flags = static_cast<BYTE>((mods & 1 ? FSHIFT : 0) | (mods & 2 ? FCONTROL : 0) |
                                                     (mods & 4 ? FALT : 0));
                if (!(lookalike && mods == 0) && !kept(random)) continue;
                const CommandDef* command = NamedCommands()[Below(random, NamedCommands().size())];
                entries.push_back({static_cast<BYTE>(flags | row->flag | FNOINVERT), row->code,
                                   static_cast<WORD>(command->id)});
            }
        }
    }
    std::shuffle(entries.begin(), entries.end(), random);
    return entries;
}

// A caption of brackets, quotes, backslashes, blanks, "//", a tab and double-byte characters, among them
// ones whose trail byte is 0x5c (a backslash when read byte by byte).
inline std::string RandomCaption(std::mt19937& random) {
    static const char* const pieces[] = {
        "(", ")", "\"", "'", "\\", " ", "//", "\t", "[", ";", "#", "a", "Z", "0x", "...", "&",
        "\x95\x5c" /* 表 */, "\x83\x5c" /* ソ */, "\x94\x5c" /* 能 */, "\x83\x74\x83\x40\x83\x43\x83\x8b" /* ファイル */,
        "\x82\xa0" /* あ */};
    std::string caption;
    for (std::size_t n = Below(random, 12); n > 0; --n) caption += pieces[Below(random, std::size(pieces))];
    return caption;
}

inline WORD RandomAccessKey(std::mt19937& random) {
    static const WORD keys[] = {0, 'F', 'x', '(', ')', '\'', '"', '\\', ' ', '/', '#', 0x7F, 0xB1};
    return keys[Below(random, std::size(keys))];
}

// A list of items (some with their own captions, some showing the catalogue name), separators,
// menu-bar breaks and popups nested up to depth, some of them without children.
inline void FillRandomMenuList(CMenuDefList& list, std::mt19937& random, int depth) {
    for (std::size_t n = 1 + Below(random, 6); n > 0; --n) {
        auto* node = new CMenuDefItem();
        node->accessKey = RandomAccessKey(random);
        switch (Below(random, depth > 0 ? 6 : 4)) {
        case 0:
            node->type = kMenuSeparator;
            node->accessKey = 0;
            break;
        case 1:
            node->type = Below(random, 3) ? kMenuItem : kMenuBarBreak;
            node->accessKey = 0;
            if (node->type == kMenuItem) node->id = NamedCommands()[Below(random, NamedCommands().size())]->id;
            break;
        case 2:
        case 3:
            node->id = static_cast<DWORD>(Below(random, 0x10000));
            node->text = RandomCaption(random);
            break;
        default:
            node->type = kMenuPopup;
            node->text = RandomCaption(random);
            if (Below(random, 4)) {
                node->children = std::make_unique<CMenuDefList>();
                FillRandomMenuList(*node->children, random, depth - 1);
            }
        }
        list.AddItem(node);
    }
}

// Thirteen definitions, each a popup holding a random list.
inline void RandomMenuSet(CMenuDefSet& set, std::mt19937& random) {
    set.ResetToDefaults(g_defaultMenuRows);
    CMenuDefList& root = *set.Root();
    root.DeleteAll();
    for (int d = 0; d < kMenuDefCount; ++d) {
        auto* definition = new CMenuDefItem();
        definition->type = kMenuPopup;
        definition->text = RandomCaption(random);
        definition->children = std::make_unique<CMenuDefList>();
        FillRandomMenuList(*definition->children, random, 3);
        root.AddItem(definition);
    }
}

// Words of every kind a set can hold: beginning with what marks heads, comments and escapes, the case
// mark itself, blanks inside and around, double-byte characters.
inline std::vector<std::string> RandomWords(std::mt19937& random) {
    static const char* const starts[] = {"[", ";", "/", "#", "(", ")", "\\", "\\x3b", "\\x5c", "\\x5b", "\\xde",
                                         "<", " ", "if", "\x95\x5c" /* 表 */, "[[", ";;", "//", "-"};
    static const char* const rests[] = {"", "x", "[", "]", ";", " ", "f", "def", "\x83\x5c" /* ソ */, "=", "\t"};
    std::vector<std::string> words;
    for (std::size_t n = 1 + Below(random, 30); n > 0; --n) {
        std::string word = Below(random, 20) ? starts[Below(random, std::size(starts))] : "<ignore case>";
        for (std::size_t k = Below(random, 4); k > 0; --k) word += rests[Below(random, std::size(rests))];
        words.push_back(word);
    }
    return words;
}

// ---- damaged copies ----

// The lines of a text without their line ends (CR LF or LF).
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::size_t cut = end;
        if (cut > pos && text[cut - 1] == '\r') --cut;
        lines.push_back(text.substr(pos, cut - pos));
        pos = end + 1;
    }
    return lines;
}

// A line of a damaged copy: its bytes, and the index of the original line it is unchanged, or -1 for a
// line that was damaged or added.
struct VariantLine {
    std::string text;
    int origin;
    bool Intact() const { return origin >= 0; }
};

// A damaged copy of lines: one to three changes, each one of deleting a line, overwriting some of its
// bytes, cutting it short, doubling it, putting a line of junk before it, or cutting the text off in
// it. Only lines that damageable allows are touched. lastLineEnd tells whether the copy's last line
// keeps its line end.
inline std::vector<VariantLine> DamageLines(const std::vector<std::string>& lines, std::mt19937& random,
                                            const std::function<bool(const std::string&)>& damageable,
                                            bool& lastLineEnd) {
    static const std::string alphabet = std::string("()\"'[]\\;/#= x0AF\t\r") + "\x82\xa0\x95\x5c";
    auto junkByte = [&] {
        const char c = Below(random, 3) ? alphabet[Below(random, alphabet.size())] : static_cast<char>(random());
        return c == '\n' ? ' ' : c;
    };
    auto junk = [&](std::size_t maxSize) {
        std::string text(Below(random, maxSize + 1), ' ');
        for (char& c : text) c = junkByte();
        return text;
    };
    std::vector<VariantLine> variant;
    for (std::size_t i = 0; i < lines.size(); ++i) variant.push_back({lines[i], static_cast<int>(i)});
    lastLineEnd = true;
    for (std::size_t changes = 1 + Below(random, 3); changes > 0 && !variant.empty(); --changes) {
        const std::size_t at = Below(random, variant.size());
        if (variant[at].Intact() && !damageable(variant[at].text)) continue;
        VariantLine& line = variant[at];
        switch (Below(random, 6)) {
        case 0:
            variant.erase(variant.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:
            for (std::size_t k = 1 + Below(random, 3); k > 0 && !line.text.empty(); --k)
                line.text[Below(random, line.text.size())] = junkByte();
            break;
        case 2:
            line.text.resize(Below(random, line.text.size() + 1));
            break;
        case 3: {
            const VariantLine copy = line;
            variant.insert(variant.begin() + static_cast<std::ptrdiff_t>(at), copy);
            break;
        }
        case 4:
            variant.insert(variant.begin() + static_cast<std::ptrdiff_t>(at), VariantLine{junk(20), -1});
            break;
        default:
            line.text.resize(Below(random, line.text.size() + 1));
            variant.resize(at + 1);
            lastLineEnd = Below(random, 2) == 0;
        }
        if (at < variant.size() && variant[at].Intact() && variant[at].text != lines[variant[at].origin])
            variant[at].origin = -1;
    }
    return variant;
}

inline std::string JoinLines(const std::vector<VariantLine>& lines, bool lastLineEnd) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i].text;
        if (i + 1 < lines.size() || lastLineEnd) text += "\r\n";
    }
    return text;
}

// The line numbers a message lists (its " line N: " parts).
inline std::vector<int> ListedLines(const std::string& message) {
    std::vector<int> numbers;
    static const std::string mark = "\n line ";
    for (std::size_t at = message.find(mark); at != std::string::npos; at = message.find(mark, at + 1))
        numbers.push_back(std::atoi(message.c_str() + at + mark.size()));
    return numbers;
}

}  // namespace settingstest
