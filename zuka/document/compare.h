// Comparing two documents line by line: the partner link, the shared runs of lines as pairs of compare
// blocks, the marks of every line (common, changed, only here, the partner has extra lines here), the
// count of differences on the status line, the partner-line look-ups of the view's navigation, taking
// the partner's version of a difference, and the diff text in the classic line-oriented form.
//
// Each document holds one CDocCompare, built over the document through CCompareHost. The common head
// and tail are found directly; the middle with the O(NP) difference algorithm of Wu, Manber, Myers and
// Miller over line hashes, where equal hashes are always confirmed by comparing the texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

class CDocServices;
class CLineList;

// What the comparison needs of the document it belongs to.
class CCompareHost {
public:
    virtual CLineList& GetCompareLines() = 0;
    virtual const std::string& GetComparePath() const = 0;
    virtual CDocServices& GetCompareServices() = 0;
    // Repaints the document's views after its marks changed.
    virtual void RedrawCompare() {}
    // Shows the Output window and appends the diff text to it.
    virtual void WriteCompareOutput(const std::string& /*text*/) {}

protected:
    ~CCompareHost() = default;
};

// The mark bits that starting or ending a comparison leaves alone.
inline constexpr std::uint16_t kCompareKeptMarkBits = 0x8000;

// Bits of the application's find options that choose how lines are compared.
inline constexpr DWORD kFindCompareIgnoreBlanks = 0x8000000;   // blanks and tabs are skipped
inline constexpr DWORD kFindCompareBlankRuns = 0x10000000;     // a run of blanks counts as one blank
inline constexpr DWORD kFindCompareIgnoreCase = 0x20000000;    // single-byte letters without case

// How two lines are compared; ignoring blanks wins over folding runs of blanks.
struct LineCompareMode {
    enum Blanks : std::uint8_t { kExact, kRunsAsOne, kIgnore };
    Blanks blanks = kExact;
    bool ignoreCase = false;

    static LineCompareMode FromFindOptions(DWORD findOptions);
};

// Lines are given without their line ends. Equal lines always have equal hashes.
bool CompareLinesEqual(std::string_view a, std::string_view b, LineCompareMode mode);
std::uint32_t CompareLineHash(std::string_view line, LineCompareMode mode);

// One run of common lines in one document; the k-th block of a document and the k-th block of its
// partner are the two halves of the same run.
struct CompareBlock {
    std::int32_t firstLine = 0;  // 0-based
    std::int32_t lineCount = 0;
    std::int32_t End() const { return firstLine + lineCount; }
};

// A run seen from one document: where it starts here and in the partner.
struct MatchingBlock {
    std::int32_t firstHere = 0;
    std::int32_t firstThere = 0;
    std::int32_t lineCount = 0;
};

// The gap between two runs that holds a line: [startHere, endHere) here and the partner's lines
// [startThere, endThere) in the same place.
struct DiffRange {
    int startHere = 0;
    int endHere = 0;
    int startThere = 0;
    int endThere = 0;
};

class CDocCompare {
public:
    explicit CDocCompare(CCompareHost& host) : m_host(host) {}
    // A document that goes away ends the comparison on its partner's side; its own text is not touched.
    ~CDocCompare();
    CDocCompare(const CDocCompare&) = delete;
    CDocCompare& operator=(const CDocCompare&) = delete;

    CCompareHost& GetHost() const { return m_host; }
    CDocCompare* GetPartner() const { return m_partner; }
    bool IsComparing() const { return m_partner != nullptr; }

    // Compares this document with the partner, lines equal as `findOptions` says; with writeText the
    // diff text goes to the Output window.
    void CompareWith(CDocCompare& partner, bool writeText, DWORD findOptions);
    // Unlinks both documents, frees their blocks, clears their marks and redraws them; returns the
    // former partner (null when there was none).
    CDocCompare* EndCompare();

    // The partner's line for line n (-1 when not comparing); see the definition for the rules.
    int GetPartnerLine(int n) const;
    // The gap that holds line n; false when not comparing.
    bool GetDiffRange(int n, DiffRange* range) const;
    // Replaces the gap that holds line n by the partner's lines of it. Sets the gap's start, its new
    // end and the change in lines; `replaced` (may be null) gets the text taken out. False when not
    // comparing or when the line list refused the change.
    bool TakeFromPartner(int n, int* start, int* end, int* lineDelta, std::string* replaced);
    // The runs in document order; empty when not comparing or when there is no run.
    std::vector<MatchingBlock> GetMatchingBlocks() const;

    const std::vector<CompareBlock>& GetBlocks() const { return m_blocks; }
    int GetHeadCount() const { return m_headCount; }
    int GetTailCount() const { return m_tailCount; }
    // Gaps before, between and after the runs; -1 when there is no run.
    int CountDifferences() const;
    // The diff text of this document against its partner (empty when not comparing).
    std::string MakeDiffText() const;

private:
    // Drops this side's part of the comparison: partner, blocks, marks; then redraws.
    void ClearSide();
    // The runs of the middle between head and tail, in document order.
    std::vector<MatchingBlock> CompareMiddle(LineCompareMode mode) const;
    void SetBlocks(const std::vector<MatchingBlock>& runs);
    // Every gap in order: before the first run, between runs, after the last (one gap without runs).
    std::vector<DiffRange> GetGaps() const;
    void MarkLines();

    CCompareHost& m_host;
    CDocCompare* m_partner = nullptr;  // not owned; both sides point to each other
    std::vector<CompareBlock> m_blocks;  // sorted by first line
    int m_headCount = 0;
    int m_tailCount = 0;
};
