// Test doubles for what the line list reads of its document, file type and undo manager, and small
// helpers to build and read lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zuka/text/line_list.h"
#include "zuka/text/line_list_owner.h"
#include "zuka/text/mark_undo.h"
#include "zuka/text/sjis.h"
#include "zuka/text/text_type_rules.h"

// Replaces the line list's collaborators with plain objects whose public fields a test sets
// beforehand or reads afterwards. FakeRules answers the file-type questions from its fields,
// FakeOwner hands those rules to the list and counts edit generations, and RecordingUndo keeps the
// marks the list reports as cleared. ListFixture joins an owner and a recorder to a list, but
// leaves the owner's rules pointer null until a test points it at rules that stay alive. Fill
// loads the text, and the remaining helpers read the list back in forms that compare easily.
class FakeRules final : public CTextTypeRules {
public:
    std::uint32_t option = 0;
    std::uint8_t tabStop = 4;
    std::vector<int> tabPositions;
    std::string openCmnt, closeCmnt, lineCmnt, lineCmnt2;
    std::uint32_t lineCmntColumn = 0;
    std::string openInBlock = "/*", closeInBlock = "*/", lineInBlock = "//";
    // Keyword rules: each word matches wherever its bytes stand, in any state.
    std::vector<std::string> keywords;

    static FakeRules C()
    {
        FakeRules rules;
        rules.openCmnt = "/*";
        rules.closeCmnt = "*/";
        rules.lineCmnt = "//";
        return rules;
    }

    std::uint32_t Option() const override { return option; }
    std::uint8_t TabStop() const override { return tabStop; }
    std::span<const int> TabPositions() const override { return tabPositions; }
    std::string_view OpenCmntStr() const override { return openCmnt; }
    std::string_view CloseCmntStr() const override { return closeCmnt; }
    std::string_view LineCmntStr() const override { return lineCmnt; }
    std::string_view LineCmntStr2() const override { return lineCmnt2; }
    std::uint32_t LineCmntColumn() const override { return lineCmntColumn; }
    std::string_view OpenCmntStrInBlock() const override { return openInBlock; }
    std::string_view CloseCmntStrInBlock() const override { return closeInBlock; }
    std::string_view LineCmntStrInBlock() const override { return lineInBlock; }
    bool MatchKeyword(const char* p, int left, std::uint32_t, int, KeywordMatch& match) const override
    {
        // The first word in list order wins, not the longest: with "in" before "int", the text
        // "int" matches 2 bytes. On no match the caller's match is left untouched.
        for (const std::string& word : keywords) {
            if (DelimiterAt(p, static_cast<std::size_t>(left), word, false)) {
                match = {static_cast<int>(word.size()), 0, false};
                return true;
            }
        }
        return false;
    }
    int KeywordReach() const override
    {
        // The longest word bounds the reach because no word looks at the byte after it. Without
        // keywords the reach is 0, and it is never -1, as no pattern here is unbounded.
        std::size_t reach = 0;
        for (const std::string& word : keywords)
            reach = std::max(reach, word.size());
        return static_cast<int>(reach);
    }
};

class FakeOwner final : public CLineListOwner {
public:
    std::uint8_t newlineCode = kNewlineCrLf;
    int generation = 0;
    // Borrowed, not owned. Null stands for a type without comment delimiters and a tab stop of 8,
    // which differs from the 4 a default FakeRules gives.
    const CTextTypeRules* rules = nullptr;

    std::uint8_t GetNewlineCode() const override { return newlineCode; }
    void BumpEditGeneration() override { ++generation; }
    const CTextTypeRules* GetTypeRules() const override { return rules; }
};

class RecordingUndo final : public CMarkUndoRecorder {
public:
    // In the order of the calls, repeats included, so a test can check order as well as content.
    std::vector<std::pair<TextPos, int>> cleared;

    void RecordClearedMark(const TextPos& position, int markIndex) override { cleared.emplace_back(position, markIndex); }
};

// Replaces the list's lines by these (each with whatever line end it holds).
inline void Fill(CLineList& list, std::initializer_list<std::string_view> lines)
{
    list.RemoveAll();
    for (std::string_view line : lines)
        list.AppendLine(line);
}

inline std::vector<std::string> Lines(const CLineList& list)
{
    // The texts are copied out of the list's views, so a result taken before an edit can still be
    // compared after it.
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetLineCount(); ++i)
        lines.emplace_back(list.GetLineText(i));
    return lines;
}

inline std::vector<int> NewlineLengths(const CLineList& list)
{
    std::vector<int> lengths;
    for (int i = 0; i < list.GetLineCount(); ++i)
        lengths.push_back(list.GetLineNode(i)->NewlineLength());
    return lengths;
}

// Every line's view ends in a readable zero byte, as the search engine relies on.
inline bool AllViewsZeroTerminated(const CLineList& list)
{
    for (int i = 0; i < list.GetLineCount(); ++i) {
        const std::string_view text = list.GetLineText(i);
        // Reads one byte beyond the view, which a string_view by itself does not promise to be
        // there; the list's storage has to supply it, for empty lines too.
        if (text.data()[text.size()] != '\0')
            return false;
    }
    return true;
}

// A list wired to a fake owner and undo recorder.
struct ListFixture {
    // Declared before the list, so that the list is destroyed first, while the owner and recorder
    // it points to still exist.
    FakeOwner owner;
    RecordingUndo undo;
    CLineList list;

    ListFixture()
    {
        // The list is given addresses inside this very fixture, so the fixture has to stay where
        // it was built.
        list.SetOwner(&owner);
        list.SetUndoRecorder(&undo);
    }
};
