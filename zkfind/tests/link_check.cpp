// A program that links the search library and nothing of the tests: the exported class is whole.
#include <cstdio>
#include <string>

#include "zkfind/zkfind.h"

int main()
{
    CZkFind* find = new CZkFind;
    const std::string text = "one two \x95\x5c three";  // 表
    bool ok = find->setup("t(w|h)", FIND_REGEX | FIND_SUBMATCH) &&
              find->doSearch(text.data(), text.data() + text.size(), text.data()) &&
              find->m_matchBegin == text.data() + 4 && find->m_groupText[0] == "w";
    ok = ok && find->setup("\x95\x5c", 0) && find->doSearch(text.data(), static_cast<int>(text.size()), 0) &&
         find->m_matchBegin == text.data() + 8;
    delete find;
    std::puts(ok ? "zkfind link check: passed" : "zkfind link check: FAILED");
    return ok ? 0 : 1;
}
