// Regular expressions against GNU grep: generated ASCII patterns over generated lines must give the
// same match positions and lengths as `LC_ALL=C grep -E -o -b` (the generator is grep_patterns.h).
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "find_helpers.h"
#include "grep_patterns.h"
#include "zkutil/tests/oracle.h"

namespace {

using zkfind_test::PatternMaker;
using zkfind_test::makeLine;

using Matches = std::vector<std::pair<long, long>>;  // offset in the file, length

// Every non-empty match of each line, searching on from the end of the last one, the way grep -o
// does; an empty match is stepped past.
Matches ourMatches(CZkFind& find, const std::vector<std::string>& lines)
{
    Matches out;
    long offset = 0;
    for (const std::string& line : lines) {
        const char* begin = line.c_str();
        const char* end = begin + line.size();
        const char* from = begin;
        while (from <= end && find.doSearch(begin, end, from)) {
            if (find.m_matchEnd > find.m_matchBegin) {
                out.emplace_back(offset + (find.m_matchBegin - begin), find.m_matchEnd - find.m_matchBegin);
                from = find.m_matchEnd;
            } else {
                from = find.m_matchBegin + 1;
            }
        }
        offset += static_cast<long>(line.size()) + 1;
    }
    return out;
}

Matches grepMatches(const std::string& output)
{
    Matches out;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t nl = output.find('\n', pos);
        if (nl == std::string::npos)
            nl = output.size();
        const std::size_t colon = output.find(':', pos);
        if (colon != std::string::npos && colon < nl)
            out.emplace_back(std::stol(output.substr(pos, colon - pos)), static_cast<long>(nl - colon - 1));
        pos = nl + 1;
    }
    return out;
}

TEST(RegexAgainstGrep, SameMatchesAsGrepE)
{
    if (!zk::oracle::available("grep"))
        GTEST_SKIP() << "grep is not installed";
    setenv("LC_ALL", "C", 1);
    std::mt19937 rng(20241215);
    PatternMaker maker(rng);
    zk::oracle::TempDir dir;
    const std::string textPath = dir.file("lines.txt");
    constexpr int kRounds = 2500;
    int compared = 0;
    std::vector<std::string> lines;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 100 == 0) {
            lines.clear();
            for (int i = 0; i < 30; ++i)
                lines.push_back(makeLine(rng));
            std::string file;
            for (const std::string& line : lines)
                file += line + "\n";
            zk::oracle::writeFile(textPath, file);
        }
        const std::string pattern = maker.make();
        if (pattern.size() > 128)
            continue;
        auto find = std::make_unique<CZkFind>();
        if (!find->setup(pattern.c_str(), FIND_REGEX)) {
            ASSERT_EQ(find->m_errorCode, 2) << pattern;  // more than 64 states; nothing else may fail
            continue;
        }
        const zk::oracle::Result grep = zk::oracle::run({"grep", "-E", "-o", "-b", "-e", pattern, textPath});
        ASSERT_TRUE(grep.status == 0 || grep.status == 1) << pattern << ": " << grep.err;
        const Matches ours = ourMatches(*find, lines);
        const Matches theirs = grepMatches(grep.out);
        if (ours != theirs) {
            std::string shown;
            for (const std::string& line : lines)
                shown += "  [" + line + "]\n";
            FAIL() << "pattern " << pattern << "\nours   " << testing::PrintToString(ours) << "\ngrep's "
                   << testing::PrintToString(theirs) << "\nlines:\n" << shown;
        }
        compared += !theirs.empty();
    }
    // The generator must produce patterns that match something, or the comparison proves little.
    EXPECT_GT(compared, kRounds / 2);
}

}  // namespace
