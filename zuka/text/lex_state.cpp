#include "zuka/text/lex_state.h"

#include <cstring>

#include "zuka/text/sjis.h"

namespace {

unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A tag name matched without case, with no letter or digit right after it.
bool TagAt(const char* text, std::size_t bytesLeft, std::string_view tag)
{
    return DelimiterAt(text, bytesLeft, tag, true) &&
           !(bytesLeft > tag.size() && IsAsciiAlnum(static_cast<unsigned char>(text[tag.size()])));
}

}  // namespace

bool DelimiterAt(const char* text, std::size_t bytesLeft, std::string_view delimiter, bool ignoreCase)
{
    if (delimiter.empty() || bytesLeft < delimiter.size())
        return false;
    if (!ignoreCase)
        return std::memcmp(text, delimiter.data(), delimiter.size()) == 0;
    for (std::size_t i = 0; i < delimiter.size();) {
        const auto d = static_cast<unsigned char>(delimiter[i]);
        const auto t = static_cast<unsigned char>(text[i]);
        if (IsSjisLeadByte(d) && i + 1 < delimiter.size()) {
            if (t != d || text[i + 1] != delimiter[i + 1])
                return false;
            i += 2;
            continue;
        }
        if (FoldAscii(t) != FoldAscii(d))
            return false;
        ++i;
    }
    return true;
}

const char* FindDelimiter(const char* from, const char* end, std::string_view delimiter, bool ignoreCase)
{
    if (delimiter.empty())
        return nullptr;
    for (const char* p = from; p < end;) {
        if (DelimiterAt(p, static_cast<std::size_t>(end - p), delimiter, ignoreCase))
            return p;
        p += (IsSjisLeadByte(static_cast<unsigned char>(*p)) && end - p >= 2) ? 2 : 1;
    }
    return nullptr;
}

bool CheckEmbeddedStart(const char* text, std::size_t bytesLeft, std::uint32_t& state)
{
    if ((state & kLexEmbeddedBlock) != 0 || bytesLeft < 2 || text[0] != '<')
        return false;
    if (text[1] == '?') {
        state |= kLexQuestionBlock;
        return true;
    }
    if (text[1] == '%') {
        state |= kLexPercentBlock;
        return true;
    }
    if (TagAt(text, bytesLeft, "<script")) {
        state |= kLexScriptBlock;
        return true;
    }
    return false;
}

bool CheckEmbeddedEnd(const char* text, std::size_t bytesLeft, std::uint32_t& state)
{
    if (bytesLeft < 2)
        return false;
    const bool closes = ((text[0] == '?' || text[0] == '%') && text[1] == '>') || TagAt(text, bytesLeft, "</script");
    if (closes)
        state &= ~kLexEmbeddedBlock;
    return closes;
}
