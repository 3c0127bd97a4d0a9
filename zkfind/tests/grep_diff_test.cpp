// Regular expressions against GNU grep: generated ASCII patterns over generated lines must give the
// same match positions and lengths as `LC_ALL=C grep -E -o -b`. The generator keeps to syntax both
// read the same way: . [ ] * + ? ( | ) ^ $, with no top-level |, no leading repeat, ^ and $ only at
// the ends, no stray ], no empty [] and no - last in a set.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "find_helpers.h"
#include "zkutil/tests/oracle.h"

namespace {

using Matches = std::vector<std::pair<long, long>>;  // offset in the file, length

class PatternMaker {
public:
    explicit PatternMaker(std::mt19937& rng) : m_rng(rng) {}

    std::string make()
    {
        std::string pattern;
        if (chance(15))
            pattern += '^';
        pattern += sequence(0);
        if (chance(15))
            pattern += '$';
        return pattern;
    }

private:
    bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(m_rng) < percent; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    char letter() { return "abcxy"[pick(5)]; }

    std::string sequence(int depth)
    {
        std::string out;
        const int items = 1 + pick(depth ? 3 : 4);
        for (int i = 0; i < items; ++i) {
            const std::string item = atom(depth);
            out += item;
            // A repeated group that holds a repeat sends grep's own matcher into exponential time.
            const bool nested = item[0] == '(' && item.find_first_of("*+?") != std::string::npos;
            if (nested)
                continue;
            if (chance(30))
                out += "*+?"[pick(3)];
            if (chance(4))
                out += "*+?"[pick(3)];
        }
        return out;
    }

    std::string atom(int depth)
    {
        const int kind = pick(10);
        if (kind < 5)
            return std::string(1, letter());
        if (kind == 5)
            return ".";
        if (kind < 8 || depth >= 2)
            return set();
        std::string group(1, '(');
        group += sequence(depth + 1);
        for (int alternatives = pick(3); alternatives > 0; --alternatives) {
            group += '|';
            group += sequence(depth + 1);
        }
        group += ')';
        return group;
    }

    std::string set()
    {
        std::string out = "[";
        if (chance(30))
            out += '^';
        for (int members = 1 + pick(3); members > 0; --members) {
            if (chance(30)) {
                const char low = letter(), high = static_cast<char>(low + pick(4));
                out += low;
                out += '-';
                out += high;
            } else {
                out += "abcxy.*+?()|$ "[pick(14)];
            }
        }
        return out + "]";
    }

    std::mt19937& m_rng;
};

std::string makeLine(std::mt19937& rng)
{
    static const char kChars[] = "aaabbbcccxy .*()|$-";
    std::uniform_int_distribution<int> length(0, 24), which(0, sizeof kChars - 2);
    std::string line(static_cast<std::size_t>(length(rng)), ' ');
    for (char& c : line)
        c = kChars[which(rng)];
    return line;
}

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
