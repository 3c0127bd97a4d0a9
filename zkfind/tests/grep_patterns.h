// Generated ASCII regular expressions and lines that CZkFind and `grep -E` read the same way: . [ ] * + ?
// ( | ) ^ $, with no top-level |, no leading repeat, ^ and $ only at the ends, no stray ], no empty []
// and no - last in a set. Shared by the tests that judge a search against GNU grep.
#pragma once

#include <random>
#include <string>

namespace zkfind_test {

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

inline std::string makeLine(std::mt19937& rng)
{
    static const char kChars[] = "aaabbbcccxy .*()|$-";
    std::uniform_int_distribution<int> length(0, 24), which(0, sizeof kChars - 2);
    std::string line(static_cast<std::size_t>(length(rng)), ' ');
    for (char& c : line)
        c = kChars[which(rng)];
    return line;
}

}  // namespace zkfind_test
