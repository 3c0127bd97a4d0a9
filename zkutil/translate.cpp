// HTML references, tabs and blanks, and the selection conversions by code number.
#include <iterator>
#include <string_view>

#include "zkutil/sjis_internal.h"
#include "zkutil/zkutil.h"

using zk::detail::byteAt;
using zk::detail::charLength;

namespace {

struct Entity {
    char ch;
    std::string_view reference;
};

constexpr Entity kEntities[] = {{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'"', "&quot;"}};

// The character of a numeric reference "&#NNN;" or "&#xHH;" at p, or -1; `length` receives the
// bytes of the reference.
long numericReference(const char* p, const char* end, std::size_t& length) {
    const char* q = p + 2;  // past "&#"
    int base = 10;
    if (q < end && (*q == 'x' || *q == 'X')) {
        base = 16;
        ++q;
    }
    const char* digits = q;
    long value = 0;
    while (q < end && (base == 16 ? isHexChar(byteAt(q)) : (*q >= '0' && *q <= '9'))) {
        value = value * base + toHexVal(byteAt(q));
        if (value > 0x10FFFF) return -1;
        ++q;
    }
    if (q == digits || q == end || *q != ';') return -1;
    length = static_cast<std::size_t>(q + 1 - p);
    return value;
}

// Appends what the reference at p (a '&') stands for and returns its length, or 0 when it is no
// reference that Shift-JIS can hold without change (it then stays as it is).
std::size_t decodeReference(const char* p, const char* end, std::string& out) {
    std::string_view rest(p, static_cast<std::size_t>(end - p));
    for (const Entity& entity : kEntities) {
        if (rest.substr(0, entity.reference.size()) == entity.reference) {
            out += entity.ch;
            return entity.reference.size();
        }
    }
    if (rest.substr(0, 6) == "&nbsp;") {
        out += ' ';
        return 6;
    }
    if (rest.substr(0, 2) != "&#") return 0;
    std::size_t length = 0;
    long ch = numericReference(p, end, length);
    bool oneWay = false;
    // A zero byte would end the text for every caller, and a one-way code is another character.
    int code = ch > 0 ? zk::unicodeToCp932(static_cast<char32_t>(ch), &oneWay) : -1;
    if (code < 0 || oneWay) return 0;
    zk::detail::appendCode(out, static_cast<unsigned>(code));
    return length;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool transTextHtml(const char* begin, const char* end, std::string& out) {
    out.clear();
    out.reserve(static_cast<std::size_t>(end - begin) + 16);
    bool changed = false;
    for (const char* p = begin; p < end;) {
        int length = charLength(p, end);
        const Entity* found = nullptr;
        if (length == 1) {
            for (const Entity& entity : kEntities)
                if (*p == entity.ch) found = &entity;
        }
        if (found) {
            out += found->reference;
            changed = true;
        } else {
            out.append(p, static_cast<std::size_t>(length));
        }
        p += length;
    }
    return changed;
}

bool transHtmlText(const char* begin, const char* end, std::string& out) {
    out.clear();
    out.reserve(static_cast<std::size_t>(end - begin));
    bool changed = false;
    for (const char* p = begin; p < end;) {
        if (*p == '&') {
            if (std::size_t taken = decodeReference(p, end, out)) {
                p += taken;
                changed = true;
                continue;
            }
        }
        int length = charLength(p, end);
        out.append(p, static_cast<std::size_t>(length));
        p += length;
    }
    return changed;
}

// Columns count from `begin` and start again after each line end; a two-byte character is two
// columns wide.
bool transTabSpace(const char* begin, const char* end, std::string& out, int tabWidth) {
    if (tabWidth < 1) tabWidth = 8;
    out.clear();
    out.reserve(static_cast<std::size_t>(end - begin) + 16);
    bool changed = false;
    int column = 0;
    for (const char* p = begin; p < end;) {
        int length = charLength(p, end);
        if (*p == '\t') {
            int next = column - column % tabWidth + tabWidth;
            out.append(static_cast<std::size_t>(next - column), ' ');
            column = next;
            changed = true;
        } else {
            out.append(p, static_cast<std::size_t>(length));
            column = isLineEnd(*p) ? 0 : column + length;
        }
        p += length;
    }
    return changed;
}

// A run of blanks that reaches a tab stop becomes a tab when it is two blanks or more; a lone blank
// before a stop stays a blank until the run goes on to the next stop and takes it along.
bool transSpaceTab(const char* begin, const char* end, std::string& out, int tabWidth) {
    if (tabWidth < 1) tabWidth = 8;
    out.clear();
    out.reserve(static_cast<std::size_t>(end - begin));
    bool changed = false;
    int column = 0;
    std::size_t blanks = 0;  // blanks at the end of out, since the last tab stop or other character
    for (const char* p = begin; p < end;) {
        int length = charLength(p, end);
        out.append(p, static_cast<std::size_t>(length));
        if (*p == '\t') {
            column = column - column % tabWidth + tabWidth;
            blanks = 0;
        } else if (*p == ' ') {
            ++column;
            ++blanks;
            if (column % tabWidth == 0 && blanks >= 2) {
                out.resize(out.size() - blanks);
                out += '\t';
                if (blanks > static_cast<std::size_t>(tabWidth)) out += '\t';
                blanks = 0;
                changed = true;
            }
        } else {
            column = isLineEnd(*p) ? 0 : column + length;
            blanks = 0;
        }
        p += length;
    }
    return changed;
}

namespace {

using RangeConversion = bool (*)(const char*, const char*, std::string&);

bool tabSpace(const char* b, const char* e, std::string& out) { return transTabSpace(b, e, out, 8); }
bool spaceTab(const char* b, const char* e, std::string& out) { return transSpaceTab(b, e, out, 8); }
bool sjisJis(const char* b, const char* e, std::string& out) { return trans_SJIS_JIS(b, e, out, 'B'); }
bool jisSjis(const char* b, const char* e, std::string& out) { return trans_JIS_SJIS(b, e, out); }
bool sjisEuc(const char* b, const char* e, std::string& out) { return trans_SJIS_EUC(b, e, out); }
bool eucSjis(const char* b, const char* e, std::string& out) { return trans_EUC_SJIS(b, e, out); }

// The conversion of each selection-conversion code.
constexpr RangeConversion kConversions[] = {
    tabSpace,             // 0 タブ → 半角スペース
    spaceTab,             // 1 半角スペース → タブ
    transKanaHira,        // 2 カタカナ → ひらがな
    transHiraKana,        // 3 ひらがな → カタカナ
    transToZenkakuKana,   // 4 半角カタカナ → 全角カタカナ
    transToHankakuKana,   // 5 全角カタカナ → 半角カタカナ
    transToZenkakuAlnum,  // 6 半角英数字 → 全角英数字
    transToHankakuAlnum,  // 7 全角英数字 → 半角英数字
    transToZenkakuDigit,  // 8 半角数字 → 全角数字
    transToHankakuDigit,  // 9 全角数字 → 半角数字
    transToUpper,         // 10 英小文字 → 英大文字
    transToLower,         // 11 英大文字 → 英小文字
    transTextHtml,        // 12 < > ＆ → ＆lt; ＆gt; ＆amp;
    transHtmlText,        // 13 ＆lt; ＆gt; ＆amp; → < > ＆
    transSpaceZenHan,     // 14 全角スペース → 半角スペース
    transSpaceHanZen,     // 15 半角スペース → 全角スペース
    transToZenkaku,       // 16 半角文字 → 全角文字
    transToHankaku,       // 17 全角文字 → 半角文字
    sjisJis,              // 18 SJIS → JIS, always back to one-byte characters with ESC ( B
    jisSjis,              // 19 JIS → SJIS
    sjisEuc,              // 20 SJIS → EUC
    eucSjis,              // 21 EUC → SJIS
};

}  // namespace

bool doTranslate(int code, std::string& text) {
    if (code < 0 || code >= static_cast<int>(std::size(kConversions))) return false;
    std::string out;
    if (!kConversions[code](text.data(), text.data() + text.size(), out)) return false;
    text.swap(out);
    return true;
}
