// The flags of the last search, and replacement texts: the escapes of replace and substitute expanded
// against one match.
#include <cstring>
#include <ctime>

#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/shell/search_shared.h"
#include "zuka/view/view.h"

bool g_searchWrapped = false;
bool g_bPatternError = false;

namespace {

// The conversions of the C library's strftime; anything else after '%' is the user's text.
bool IsTimeCode(char c) {
    return c != 0 && std::strchr("aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%", c) != nullptr;
}

}  // namespace

std::string FormatTimeSafely(const std::string& format, const std::tm& when) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 >= format.size() || !IsTimeCode(format[i + 1])) {
            // A lone '%', an unknown code and a double-byte character go out as they are.
            out += c;
            continue;
        }
        const char conversion[3] = {'%', format[i + 1], 0};
        ++i;
        // One code at a time: its output is short, but the room grows until it fits, so nothing is cut.
        for (std::size_t room = 64; room <= 4096; room *= 4) {
            std::string buffer(room, '\0');
            const std::size_t n = std::strftime(buffer.data(), room, conversion, &when);
            if (n > 0 || room >= 4096) {
                out.append(buffer.data(), n);
                break;
            }
        }
    }
    return out;
}

int ExpandReplacement(std::string* out, const char* replacement, const char* matched, CZukaView* view,
                      CZkFind* finder) {
    out->clear();
    int lineFeeds = 0;
    if (!replacement) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(replacement);
    auto now = [] {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return local;
    };
    const CAppOptions* options = ZukaAppCore().m_pOptions;
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    while (*p) {
        if (isDBCSLeadByte(*p) && p[1]) {
            out->append(reinterpret_cast<const char*>(p), 2);
            p += 2;
            continue;
        }
        if (*p == '&') {
            if (matched) *out += matched;
            ++p;
            continue;
        }
        if (*p != '\\') {
            *out += static_cast<char>(*p++);
            continue;
        }
        const unsigned char e = p[1];
        if (e == 0) {
            // A backslash that ends the text stands for itself.
            *out += '\\';
            ++p;
            break;
        }
        p += 2;
        switch (e) {
        case 'n': *out += '\n'; ++lineFeeds; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'D': *out += FormatTimeSafely(options ? options->dateFormat : std::string(), now()); break;
        case 'T': *out += FormatTimeSafely(options ? options->timeFormat : std::string(), now()); break;
        case 'F':
            if (doc) {
                std::string title;
                doc->GetPlainTitle(&title);
                *out += title;
            }
            break;
        case 'P':
            if (doc) *out += doc->GetPathName();
            break;
        default:
            if (e >= '1' && e <= '9' && finder)
                *out += finder->m_groupText[e - '1'];
            else if (isDBCSLeadByte(e) && *p) {
                // \ before a double-byte character: the whole character.
                *out += static_cast<char>(e);
                *out += static_cast<char>(*p++);
            } else
                *out += static_cast<char>(e);
            break;
        }
    }
    return lineFeeds;
}
