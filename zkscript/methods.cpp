// The built-in methods: what a script calls with a receiver (text.length(), thisView.copy(),
// thisDocument.getTitle(), outlineBar.getRootItem()). One table of 73 rows, copied into the method
// table at every compile; each method tests its receiver's kind itself and answers a neutral value
// when it does not fit. The view, document and outline-bar methods are the editor bridge: they reach
// the editor only through window messages, naming its objects by the handles it gave out.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "zkfind/zkfind.h"
#include "zkscript/internal.h"
#include "zkscript/zkscript.h"
#include "zkutil/zkutil.h"

namespace {

// The records the editor fills by pointer during a send; the same layout as the editor's own.
struct LineRequest {  // UM_GETDOCLINE
    // Set by getLineStringMethod before the send; `text` comes back filled when the send returns.
    int32_t line = 0;
    std::string text;
};
struct SelectionRecord {  // UM_GETSELECTION
    // The order depends on the answer to the send. For a box it is first line, second line, first
    // column, second column; otherwise it is line, offset, line, offset.
    int32_t v[4] = {0, 0, 0, 0};
};
struct PositionRecord {  // UM_SELECTALL
    int line = 0;
    int offset = 0;
};

// "\nZukaScript: 無効なビューのメソッドをコールしています。\n"
constexpr const char* kInvalidView =
    "\nZukaScript: \x96\xb3\x8c\xf8\x82\xc8\x83r\x83\x85\x81[\x82\xcc\x83\x81\x83\x5c\x83\x62\x83h\x82\xf0\x83R\x81[\x83\x8b"
    "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n";
// "\nZukaScript: 無効なドキュメントのメソッドをコールしています。\n"
constexpr const char* kInvalidDocument =
    "\nZukaScript: \x96\xb3\x8c\xf8\x82\xc8\x83h\x83L\x83\x85\x83\x81\x83\x93\x83g\x82\xcc\x83\x81\x83\x5c\x83\x62\x83h\x82\xf0"
    "\x83R\x81[\x83\x8b\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n";
// "\nZukaScript: オブジェクトがアウトラインバーではありません。\n"
constexpr const char* kNotOutlineBar =
    "\nZukaScript: \x83I\x83u\x83W\x83\x46\x83N\x83g\x82\xaa\x83\x41\x83\x45\x83g\x83\x89\x83\x43\x83\x93\x83o\x81[\x82\xc5"
    "\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";

// The longest text `repeat` makes.
constexpr int64_t kRepeatLimit = 65536;

// The search object of regexpFind and the pattern it was built for; it lives across runs.
struct SearchCache {
    // The key of the cache. Clearing it alone is enough to make the next non-empty pattern build a
    // new search object.
    std::string pattern;
    // Made by regexpFind on first need and freed by deleteSearchCache; null in between is a normal
    // state.
    std::unique_ptr<CZkFind> find;
};
SearchCache& searchCache() {
    // Allocated on first use and kept for the life of the process, so no destructor of it runs at
    // exit; the search object inside is released separately.
    static auto* cache = new SearchCache;
    return *cache;
}

// A reference to the library's one receiver, not a copy: it shows whatever lib().receiver holds at
// that moment, so it must not be kept across a change of receiver.
const ScriptValue& receiver() { return lib().receiver; }

// The send returns after the window has handled the message. The methods below rely on this when
// they pass pointers to their own locals.
LRESULT sendTo(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessage(window, message, w, l); }
template <class T>
WPARAM pointerParam(T* p) {
    return reinterpret_cast<WPARAM>(p);
}

// ---- Arguments ------------------------------------------------------------------------------------

bool intArgument(const ValueArray& args, int i, int32_t& out) {
    // Strict: the text "12" is not taken as an integer, and a missing argument fails in the same
    // way. `out` keeps its old value on failure, so callers may preset a default.
    const ScriptValue* v = args.at(i);
    if (!v || !v->isInteger()) return false;
    out = v->intValue();
    return true;
}

// The strict counterpart for text, copying into `out`; textForm is the lenient one, which takes a
// value of any kind.
bool stringArgument(const ValueArray& args, int i, std::string& out) {
    const ScriptValue* v = args.at(i);
    if (!v || !v->isString()) return false;
    out = v->string();
    return true;
}

std::string textForm(const ValueArray& args, int i) {
    // A missing argument becomes the empty text, so a command called without one still sends
    // something readable.
    const ScriptValue* v = args.at(i);
    return v ? v->text() : std::string();
}

// The string receiver's text, or null for any other receiver.
const std::string* receiverText() { return receiver().isString() ? &receiver().string() : nullptr; }

// A position inside the receiver's text.
bool positionArgument(const ValueArray& args, const std::string& text, int32_t& pos) {
    // The end itself is outside: "abc" accepts 0 to 2, and an empty text accepts no position at
    // all.
    return intArgument(args, 0, pos) && pos >= 0 && static_cast<size_t>(pos) < text.size();
}

// getCharType asked only about positions inside the text: outside it nothing is read.
int charTypeAt(const std::string& text, int64_t pos) {
    // 0 is also the answer for an ordinary single byte, so callers may ask about the position just
    // behind the text and simply find no trail byte there. The 64-bit position leaves room for
    // sums of a start and a count.
    if (pos < 0 || pos >= static_cast<int64_t>(text.size())) return 0;
    return getCharType(text.c_str(), static_cast<int>(pos));
}

// ---- Receiver checks ------------------------------------------------------------------------------

HWND checkViewReceiver() {
    const ScriptValue& r = receiver();
    // A receiver of another kind is refused silently; the console message is kept for a view value
    // whose window no longer answers as a view.
    if (r.kind() != VK_VIEW) return nullptr;
    // The order matters: the handle must be a living window before it can be asked whether it is a
    // view. A script may hold the value long after the view was closed.
    if (r.handle() && IsWindow(r.handle()) && sendTo(r.handle(), UM_ISVIEW) != 0) return r.handle();
    consoleWrite(kInvalidView);
    return nullptr;
}

CZukaDoc* checkDocumentReceiver() {
    const ScriptValue& r = receiver();
    if (r.kind() != VK_DOCUMENT) return nullptr;
    // The pointer may be stale, so it is not followed here. It goes to the main frame as a mere
    // value, and the frame says whether it still names a document.
    if (r.document() && sendTo(lib().mainFrame, UM_ISDOCUMENT, pointerParam(r.document())) != 0) return r.document();
    consoleWrite(kInvalidDocument);
    return nullptr;
}

HWND checkOutlineReceiver() {
    const ScriptValue& r = receiver();
    if (r.kind() != VK_OUTLINE) return nullptr;
    if (IsWindow(r.handle())) return r.handle();
    consoleWrite(kNotOutlineBar);
    return nullptr;
}

// ---- String methods -------------------------------------------------------------------------------

void charAtMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t pos = 0;
    if (!text || !positionArgument(args, *text, pos)) {
        result.setText("");
        return;
    }
    // The kind of the byte decides: a trail byte may have a lead byte's value, and then it still
    // belongs to the character before it.
    const size_t p = static_cast<size_t>(pos);
    // With 83 5C as one double-byte character behind an `a`, positions 1 and 2 both answer the
    // whole pair, and position 0 answers `a`.
    const int type = charTypeAt(*text, pos);
    if (type == 2)
        result.setText(text->substr(p - 1, 2));
    else if (type == 1)
        result.setText(text->substr(p, 2));
    else
        result.setText(text->substr(p, 1));
}

void charTypeMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t pos = 0;
    // -1 marks a misfit, since 0 is a real answer here: the kind of a single byte.
    result.setInt(text && positionArgument(args, *text, pos) ? charTypeAt(*text, pos) : -1);
}

void charCodeMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t pos = 0;
    // One byte as 0 to 255: the cast makes 0x83 come out as 131 and not as a negative number. For
    // a double-byte character the script has to ask for both positions.
    result.setInt(text && positionArgument(args, *text, pos) ? static_cast<unsigned char>((*text)[pos]) : -1);
}

void compareMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    std::string other;
    if (!text || !stringArgument(args, 0, other)) {
        result.setInt(-1);
        return;
    }
    // Just the sign carries meaning, as strcmp promises no particular size. Bytes are compared, so
    // capitals come before small letters, and an embedded zero ends the comparison.
    result.setInt(std::strcmp(text->c_str(), other.c_str()));
}

// The size of the character at i: a lead byte with a byte after it makes two.
size_t charSize(const std::string& text, size_t i) {
    // `i` must lie inside the text. A lead byte that is the last byte counts as one, so a loop
    // stepping by this size lands on the end and not beyond it.
    return isDBCSLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

void findTextMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    const ScriptValue* what = args.at(0);
    result.setInt(-1);
    if (!text || !what || (!what->isString() && !what->isInteger())) return;
    // An integer is searched for as the single byte in its low eight bits: 65 looks for "A", and
    // so does 321.
    const std::string needle =
        what->isString() ? what->string() : std::string(1, static_cast<char>(what->intValue() & 0xFF));
    // The empty text is found at the start, even in an empty receiver.
    if (needle.empty()) {
        result.setInt(0);
        return;
    }
    // Matches start on character boundaries only: the second byte of a double-byte character is
    // never the start of a match.
    for (size_t i = 0; i + needle.size() <= text->size(); i += charSize(*text, i))
        if (text->compare(i, needle.size(), needle) == 0) {
            // A byte offset, not a count of characters: looking for the byte 5C in 83 5C 5C steps
            // over the pair and answers 2.
            result.setInt(static_cast<int32_t>(i));
            return;
        }
}

void findOneOfMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    std::string set;
    result.setInt(-1);
    // An empty set passes this test, but then matches nothing, and the -1 set above stands.
    if (!text || !stringArgument(args, 0, set)) return;
    // Whole characters are compared: a double-byte character of the set matches only itself.
    for (size_t i = 0; i < text->size(); i += charSize(*text, i)) {
        // Sizes are compared before bytes, so a lone 5C in the text is not taken for the second
        // half of 83 5C in the set.
        const size_t n = charSize(*text, i);
        for (size_t j = 0; j < set.size(); j += charSize(set, j))
            if (charSize(set, j) == n && text->compare(i, n, set, j, n) == 0) {
                result.setInt(static_cast<int32_t>(i));
                return;
            }
    }
}

void regexpFindMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    std::string pattern;
    result.setInt(-1);
    if (!text || !stringArgument(args, 0, pattern)) return;
    SearchCache& cache = searchCache();
    if (pattern != cache.pattern) {
        cache.pattern = pattern;
        // Dropping the object makes the next lines build a fresh one, so nothing set up for the
        // previous pattern is carried into the new search.
        cache.find.reset();
    }
    // Needed apart from the change of pattern: an empty pattern equals a freshly cleared key, and
    // there may be no object yet.
    if (!cache.find) cache.find = std::make_unique<CZkFind>();
    // A pattern the search class rejects finds nothing.
    if (!cache.find->setup(pattern.c_str(), FIND_REGEX)) return;
    // The match comes back as a pointer into this buffer, and its distance from here is the byte
    // offset the script gets. 0 is therefore a match at the very start, and -1 is no match.
    const char* begin = text->data();
    if (cache.find->doSearch(begin, begin + text->size(), begin) && cache.find->m_matchBegin)
        result.setInt(static_cast<int32_t>(cache.find->m_matchBegin - begin));
}

// Bytes from 0x80 up are never letters here, whatever the locale says.
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

// The test is a template argument, so each use is a plain function that fits the method table
// without carrying state. It sees one byte and not a character: in 83 41 position 1 counts as the
// letter `A`. A bad position or receiver answers 0.
template <bool (*Test)(unsigned char)>
void byteTestMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t pos = 0;
    result.setInt(text && positionArgument(args, *text, pos) && Test(static_cast<unsigned char>((*text)[pos])) ? 1 : 0);
}
bool csymByte(unsigned char c) { return isAsciiLetter(c) || isDigitByte(c) || c == '_'; }
// What may begin a name, while csymByte is what may follow: `7` passes the latter and fails here.
bool csymfByte(unsigned char c) { return isAsciiLetter(c) || c == '_'; }

void leftMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t n = 0;
    if (!text || !intArgument(args, 0, n) || n <= 0) {
        result.setText("");
        return;
    }
    // At or past the end the answer is the whole text; only positions inside it are looked at.
    if (static_cast<size_t>(n) >= text->size()) {
        result.setText(*text);
        return;
    }
    // A cut that would split a character is moved outward: for `a` and 83 5C, left(2) finds a
    // trail byte at position 2 and answers all three bytes. The result may thus be one byte longer
    // than asked.
    result.setText(text->substr(0, static_cast<size_t>(n) + (charTypeAt(*text, n) == 2 ? 1 : 0)));
}

void rightMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t n = 0;
    if (!text || !intArgument(args, 0, n) || n <= 0) {
        result.setText("");
        return;
    }
    if (static_cast<size_t>(n) >= text->size()) {
        result.setText(*text);
        return;
    }
    size_t start = text->size() - static_cast<size_t>(n);
    // The mirror of left: right(1) of `a` and 83 5C starts on the trail byte, steps back one and
    // answers the pair.
    if (charTypeAt(*text, static_cast<int64_t>(start)) == 2) --start;
    result.setText(text->substr(start));
}

void midMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t start = 0;
    // Set first, so that each early return below answers the empty text.
    result.setText("");
    if (!text || !intArgument(args, 0, start)) return;
    const int64_t length = static_cast<int64_t>(text->size());
    // A negative start becomes 0 and one beyond the end becomes the length, where charTypeAt
    // answers 0 and the substr below yields nothing.
    int64_t from = std::clamp<int64_t>(start, 0, length);
    bool movedBack = false;
    if (charTypeAt(*text, from) == 2) {
        --from;
        movedBack = true;
    }
    if (args.count() < 2) {
        result.setText(text->substr(static_cast<size_t>(from)));
        return;
    }
    int32_t countArg = 0;
    // A second argument that is there but is no integer gives the empty text; it is not treated as
    // left out.
    if (!intArgument(args, 1, countArg)) return;
    // The count was meant from the original start, so stepping back one byte adds one to keep the
    // same end. For `a`, 83 5C, `b`, mid(2, 1) starts at 1 with a count of 2 and answers the pair.
    int64_t count = static_cast<int64_t>(countArg) + (movedBack ? 1 : 0);
    // Has to come before the look at the far end, so that from + count is at most the length
    // there.
    count = std::min(count, length - from);
    if (count <= 0) return;
    // Rounds the end outward as left does: mid(0, 2) on the same text takes three bytes.
    if (charTypeAt(*text, from + count) == 2) ++count;
    result.setText(text->substr(static_cast<size_t>(from), static_cast<size_t>(count)));
}

void substringMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t a = 0, b = 0;
    result.setText("");
    if (!text || !intArgument(args, 0, a) || !intArgument(args, 1, b)) return;
    const int64_t length = static_cast<int64_t>(text->size());
    // The second argument is an end position and not a count. Both are clamped to the text, so
    // neither -1 nor a huge number reads outside it.
    const int64_t x = std::clamp<int64_t>(a, 0, length), y = std::clamp<int64_t>(b, 0, length);
    // The arguments may come in either order: substring(4, 1) equals substring(1, 4). The cut is
    // made at these exact bytes, without the rounding to whole characters that mid does.
    const int64_t low = std::min(x, y), high = std::max(x, y);
    result.setText(text->substr(static_cast<size_t>(low), static_cast<size_t>(high - low)));
}

void repeatMethod(ScriptValue& result, const ValueArray& args) {
    const std::string* text = receiverText();
    int32_t n = 0;
    if (!text || !intArgument(args, 0, n) || n <= 0 || text->empty()) {
        result.setText("");
        return;
    }
    // The product in 64 bits: 2^30 copies of a text are cut down, not wrapped round.
    const int64_t length = static_cast<int64_t>(text->size());
    int64_t times = n;
    // Whole copies only: 30000 times a text of 3 bytes is cut to 21845 copies, 65535 bytes. A text
    // longer than the limit gives no copy at all.
    if (times * length > kRepeatLimit) times = kRepeatLimit / length;
    std::string out;
    out.reserve(static_cast<size_t>(times * length));
    for (int64_t i = 0; i < times; ++i) out += *text;
    result.setText(out);
}

void lengthMethod(ScriptValue& result, const ValueArray&) {
    const std::string* text = receiverText();
    // Counted in bytes, in step with the positions the other methods take: a double-byte character
    // adds 2.
    result.setInt(text ? static_cast<int32_t>(text->size()) : 0);
}

void toIntegerMethod(ScriptValue& result, const ValueArray&) {
    const std::string* text = receiverText();
    if (!text) {
        result.setInt(0);
        return;
    }
    // atoi's reading, wrapping at 32 bits instead of overflowing.
    const char* p = text->c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    // One sign at most is read; with "--5" the digit loop stops at the second sign and the answer
    // is 0.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned, because signed overflow would be undefined: "4294967295" wraps to -1. Reading
    // stops at the first other byte, so "12ab" gives 12 and "abc" gives 0.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    result.setInt(static_cast<int32_t>(negative ? 0u - value : value));
}

template <bool Upper>
void caseMethod(ScriptValue& result, const ValueArray&) {
    const std::string* text = receiverText();
    if (!text) {
        result.setInt(0);
        return;
    }
    // The receiver is the method's own copy; the variable that held it keeps its text. The bytes of
    // a double-byte character are stepped over, so no trail byte changes case.
    std::string out = *text;
    // The step is taken after the change, which holds because a changed letter is still a single
    // byte. In 83 61 the second byte, though equal to `a`, is skipped.
    for (size_t i = 0; i < out.size(); i += charSize(out, i)) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (Upper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
        if (!Upper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
    }
    result.setText(out);
}

void translateMethod(ScriptValue& result, const ValueArray& args) {
    int32_t code = 0;
    // Without an integer code the result is left as the caller passed it in, and so it is for a
    // receiver that is neither text nor a usable view.
    if (!intArgument(args, 0, code)) return;
    if (const std::string* text = receiverText()) {
        // doTranslate works in place, so it gets a copy and the receiver keeps its text.
        std::string out = *text;
        doTranslate(code, out);
        result.setText(out);
        return;
    }
    if (HWND view = checkViewReceiver()) {
        // A view converts its own selection by the same codes, so the script gets 0 here and not
        // the converted text.
        sendTo(view, UM_CONVERTSELECTION, static_cast<WPARAM>(static_cast<uint32_t>(code)));
        result.setInt(0);
    }
}

// ---- Time methods ---------------------------------------------------------------------------------

bool receiverTime(std::tm& out) {
    if (receiver().kind() != VK_TIME) return false;
    const time_t t = static_cast<time_t>(receiver().time());
    // Breaks the time down in the local time zone, into the caller's record rather than a shared
    // one. It fails when the year does not fit.
    return localtime_r(&t, &out) != nullptr;
}

// Field picks the member and Add corrects its base: tm_mon counts from 0 and tm_year from 1900, so
// March 2024 is stored as 2 and 124 and answered as 3 and 2024.
template <int std::tm::*Field, int Add>
void timeFieldMethod(ScriptValue& result, const ValueArray&) {
    std::tm tm{};
    result.setInt(receiverTime(tm) ? tm.*Field + Add : -1);
}

void strftimeMethod(ScriptValue& result, const ValueArray& args) {
    std::tm tm{};
    std::string format;
    result.setText("");
    if (!receiverTime(tm) || !stringArgument(args, 0, format) || format.empty()) return;
    // strftime answers 0 both for an empty result and for a buffer too small: grow it a few times.
    for (size_t size = 256; size <= 65536; size *= 4) {
        std::string out(size, '\0');
        // Up to five sizes are tried, 256 to 65536 bytes. A format whose true result is empty runs
        // through all of them and ends with the empty text set above.
        const size_t n = std::strftime(out.data(), out.size(), format.c_str(), &tm);
        if (n > 0) {
            // `n` leaves out the closing zero; without this the result would carry the rest of the
            // buffer as zero bytes.
            out.resize(n);
            result.setText(out);
            return;
        }
    }
}

// ---- Object and general methods -------------------------------------------------------------------

void getCountMethod(ScriptValue& result, const ValueArray&) {
    // -1 tells a receiver that is no object from an object without members, which gives 0.
    result.setInt(receiver().isObject() ? receiver().object()->items().count() : -1);
}

void isMemberMethod(ScriptValue& result, const ValueArray& args) {
    std::string name;
    result.setInt(stringArgument(args, 0, name) && receiver().hasMember(name.c_str()) ? 1 : 0);
}

void isKindOfMethod(ScriptValue& result, const ValueArray& args) {
    int32_t kind = 0;
    // Compares bare kind numbers, so the script has to pass the same numbering as the VK_ codes.
    result.setInt(intArgument(args, 0, kind) && kind == receiver().kind() ? 1 : 0);
}

void setSettingMethod(ScriptValue&, const ValueArray&) {}

// ---- View and document methods --------------------------------------------------------------------

template <UINT Message>
void viewCommandMethod(ScriptValue& result, const ValueArray&) {
    // One body serves the commands without arguments; the message is fixed when the template is
    // instantiated. The answer is 0 whether or not there was a view to send to.
    if (HWND view = checkViewReceiver()) sendTo(view, Message);
    result.setInt(0);
}

template <UINT Message>
void cursorMethod(ScriptValue& result, const ValueArray& args) {
    if (HWND view = checkViewReceiver()) {
        const ScriptValue* n = args.at(0);
        // Left out, the count is 1. Unlike intArgument, toInt is applied to whatever kind of value
        // was given.
        const int32_t count = n ? n->toInt() : 1;
        // The cast to 32 bits first keeps a negative count from being widened with ones: -1
        // travels as 0xFFFFFFFF, which the receiving side can narrow back. The other sends of
        // signed numbers in WPARAM do the same.
        sendTo(view, Message, static_cast<WPARAM>(static_cast<uint32_t>(count)));
    }
    result.setInt(0);
}

template <UINT Message>
void viewTextMethod(ScriptValue& result, const ValueArray& args) {
    if (HWND view = checkViewReceiver()) {
        // A named local, so that the buffer behind c_str is alive until the send returns. No
        // length goes with it, so a zero byte inside ends the text for the view.
        const std::string text = textForm(args, 0);
        sendTo(view, Message, pointerParam(text.c_str()));
    }
    result.setInt(0);
}

void setSelectMethod(ScriptValue&, const ValueArray&) {
    HWND view = checkViewReceiver();
    if (!view) return;
    PositionRecord from{0, 0};
    // The count used as a line number, with offset 0, is the position just after the last line
    // when lines count from 0, so the selection reaches through the whole text.
    PositionRecord to{static_cast<int>(sendTo(view, UM_GETDISPLAYLINECOUNT)), 0};
    sendTo(view, UM_SELECTALL, pointerParam(&from), static_cast<LPARAM>(pointerParam(&to)));
}

void closeMethod(ScriptValue& result, const ValueArray&) {
    result.setInt(0);
    // The same name serves two receivers, so the kind decides the route: a document is closed by
    // asking the main frame, a view by asking the view itself.
    if (receiver().kind() == VK_DOCUMENT) {
        if (CZukaDoc* doc = checkDocumentReceiver()) sendTo(lib().mainFrame, UM_CLOSEDOCUMENT, pointerParam(doc));
    } else if (HWND view = checkViewReceiver()) {
        // The view closes its document (the frame closes it once the view's call has returned).
        sendTo(view, UM_CLOSEDOCUMENT);
    }
}

void getCursorPosMethod(ScriptValue& result, const ValueArray&) {
    HWND view = checkViewReceiver();
    if (!view) {
        // A script can tell failure by the kind of the answer: an integer -1 here, an object with
        // `line` and `offset` otherwise.
        result.setInt(-1);
        return;
    }
    ScriptValue object;
    object.makeObject();
    object.setMember("line", ScriptValue::Integer(static_cast<int32_t>(sendTo(view, UM_GETCURSORLINE))));
    object.setMember("offset", ScriptValue::Integer(static_cast<int32_t>(sendTo(view, UM_GETCURSOROFFSET))));
    result = std::move(object);
}

void getLineCountMethod(ScriptValue& result, const ValueArray&) {
    if (receiver().kind() == VK_DOCUMENT) {
        CZukaDoc* doc = checkDocumentReceiver();
        // The frame counts a document's lines, while a view is asked for its display lines, so the
        // two receivers need not agree on a number.
        result.setInt(doc ? static_cast<int32_t>(sendTo(lib().mainFrame, UM_GETLINECOUNT, pointerParam(doc))) : -1);
        return;
    }
    HWND view = checkViewReceiver();
    result.setInt(view ? static_cast<int32_t>(sendTo(view, UM_GETDISPLAYLINECOUNT)) : -1);
}

void getLineStringMethod(ScriptValue& result, const ValueArray& args) {
    result.setText("");
    int32_t line = 0;
    const bool given = args.count() > 0;
    // A bad line number gives the empty text. Falling back to the cursor's line is meant only for
    // a call with no argument.
    if (given && (!intArgument(args, 0, line) || line < 0)) return;
    if (receiver().kind() == VK_DOCUMENT) {
        CZukaDoc* doc = checkDocumentReceiver();
        if (!doc) return;
        if (!given) {
            // A document is not asked for a cursor itself: the frame names a view of it, and that
            // view's cursor line is used. With no view the first line, 0, is read.
            HWND view = reinterpret_cast<HWND>(sendTo(lib().mainFrame, UM_GETDOCVIEW, pointerParam(doc)));
            line = view ? static_cast<int32_t>(sendTo(view, UM_GETCURSORLINE)) : 0;
        }
        LineRequest request;
        request.line = line;
        sendTo(lib().mainFrame, UM_GETDOCLINE, pointerParam(doc), static_cast<LPARAM>(pointerParam(&request)));
        result.setText(request.text);
        return;
    }
    HWND view = checkViewReceiver();
    if (!view) return;
    if (!given) line = static_cast<int32_t>(sendTo(view, UM_GETCURSORLINE));
    std::string text;
    sendTo(view, UM_GETLINESTRING, static_cast<WPARAM>(static_cast<uint32_t>(line)),
           static_cast<LPARAM>(pointerParam(&text)));
    result.setText(text);
}

void getOutlineItemMethod(ScriptValue& result, const ValueArray&) {
    HWND view = checkViewReceiver();
    // 0 stands for no item, as in the outline-bar methods, which accept 0 and answer 0 in turn.
    result.setInt(view ? static_cast<int32_t>(sendTo(view, UM_GETOUTLINENODE)) : 0);
}

void getSelectedRangeMethod(ScriptValue& result, const ValueArray&) {
    result.setInt(-1);
    HWND view = checkViewReceiver();
    // Asked first, so that without a selection the script gets the -1 and not an object made of
    // zeros.
    if (!view || sendTo(view, UM_HASSELECTION) == 0) return;
    SelectionRecord range;
    const bool box = sendTo(view, UM_GETSELECTION, pointerParam(&range)) != 0;
    ScriptValue object;
    object.makeObject();
    if (box) {
        object.setMember("line1", ScriptValue::Integer(range.v[0]));
        object.setMember("column1", ScriptValue::Integer(range.v[2]));
        object.setMember("line2", ScriptValue::Integer(range.v[1]));
        object.setMember("column2", ScriptValue::Integer(range.v[3]));
    } else {
        object.setMember("line1", ScriptValue::Integer(range.v[0]));
        object.setMember("offset1", ScriptValue::Integer(range.v[1]));
        object.setMember("line2", ScriptValue::Integer(range.v[2]));
        object.setMember("offset2", ScriptValue::Integer(range.v[3]));
    }
    result = std::move(object);
}

void getSettingsMethod(ScriptValue& result, const ValueArray&) {
    HWND view = checkViewReceiver();
    if (!view) {
        result.setInt(-1);
        return;
    }
    std::vector<std::string> lines;
    // The view fills the vector during the send, and settingsObject turns its lines into the
    // object the script sees.
    sendTo(view, UM_GETSETTINGS, pointerParam(&lines));
    result = settingsObject(lines);
}

template <UINT Message, int32_t Otherwise>
void viewFlagMethod(ScriptValue& result, const ValueArray&) {
    HWND view = checkViewReceiver();
    // Any non-zero answer becomes 1, so scripts may compare with 1. Otherwise is the answer when
    // the receiver is no usable view.
    result.setInt(view ? (sendTo(view, Message) != 0 ? 1 : 0) : Otherwise);
}

void isSelectedMethod(ScriptValue& result, const ValueArray&) {
    HWND view = checkViewReceiver();
    // Passes the view's answer on as it is, and answers 1 when there is no usable view, where the
    // flag methods above are set to 0.
    result.setInt(view ? static_cast<int32_t>(sendTo(view, UM_HASSELECTION)) : 1);
}

void isMatchedMethod(ScriptValue& result, const ValueArray&) {
    // The flag is one for the whole library and not one per view; the receiver merely has to be a
    // living view.
    result.setInt(checkViewReceiver() && g_isMatched.load() ? 1 : 0);
}

template <UINT Message>
void lineMapMethod(ScriptValue& result, const ValueArray& args) {
    int32_t line = 0;
    if (!intArgument(args, 0, line)) {
        result.setInt(-1);
        return;
    }
    HWND view = checkViewReceiver();
    // Outside layout mode the line goes back unchanged, and likewise without a usable view; the
    // message is sent only where the two numberings can differ.
    if (view && sendTo(view, UM_ISLAYOUTMODE) != 0)
        line = static_cast<int32_t>(sendTo(view, Message, static_cast<WPARAM>(static_cast<uint32_t>(line))));
    result.setInt(line);
}

template <UINT Message>
void columnMethod(ScriptValue& result, const ValueArray& args) {
    int32_t line = 0, value = 0;
    result.setInt(-1);
    // Both arguments have to be integers: the line, and the column or offset to convert within it.
    // Anything else leaves the -1.
    if (!intArgument(args, 0, line) || !intArgument(args, 1, value)) return;
    if (HWND view = checkViewReceiver())
        result.setInt(static_cast<int32_t>(sendTo(view, Message, static_cast<WPARAM>(static_cast<uint32_t>(line)),
                                                  static_cast<LPARAM>(value))));
}

void getPathNameMethod(ScriptValue& result, const ValueArray&) {
    result.setText("");
    if (CZukaDoc* doc = checkDocumentReceiver()) {
        std::string path;
        sendTo(lib().mainFrame, UM_GETDOCPATH, pointerParam(doc), static_cast<LPARAM>(pointerParam(&path)));
        result.setText(path);
    }
}

void getTitleMethod(ScriptValue& result, const ValueArray&) {
    result.setText("");
    CZukaDoc* doc = checkDocumentReceiver();
    if (!doc) return;
    // The frame copies the title into the sender's string while the sender waits.
    std::string title;
    if (sendTo(lib().mainFrame, UM_GETDOCTITLE, pointerParam(doc), static_cast<LPARAM>(pointerParam(&title))) == 0)
        return;
    // The mark is cut only while the frame reports the document as modified, so "notes.txt *"
    // becomes "notes.txt", yet an unmodified document whose own title ends that way keeps it.
    if (sendTo(lib().mainFrame, UM_ISDOCMODIFIED, pointerParam(doc)) != 0 && title.size() >= 2 &&
        title.compare(title.size() - 2, 2, " *") == 0)
        title.resize(title.size() - 2);
    result.setText(title);
}

void getViewMethod(ScriptValue& result, const ValueArray&) {
    result.setInt(-1);
    if (CZukaDoc* doc = checkDocumentReceiver()) {
        HWND view = reinterpret_cast<HWND>(sendTo(lib().mainFrame, UM_GETDOCVIEW, pointerParam(doc)));
        // What comes back is a view value that can be a receiver itself, so a script can go from a
        // document to its cursor or selection. Without a view the -1 stays.
        if (view) result = ScriptValue::Handle(VK_VIEW, view);
    }
}

// ---- Outline-bar methods --------------------------------------------------------------------------

// The tree window of the outline bar, or 0. Items are the pane's 32-bit ids, which it checks itself.
HWND outlineTree() {
    // Silent where checkOutlineReceiver writes to the console; the item methods turn the null into
    // their neutral answer.
    if (receiver().kind() != VK_OUTLINE || !receiver().handle()) return nullptr;
    return reinterpret_cast<HWND>(sendTo(receiver().handle(), UM_GETOUTLINETREE));
}

void execCommandMethod(ScriptValue& result, const ValueArray& args) {
    if (HWND bar = checkOutlineReceiver()) {
        const std::string keys = textForm(args, 0);
        sendTo(bar, UM_OUTLINEKEYS, pointerParam(keys.c_str()));
    }
    result.setInt(0);
}

// Scripts hold the id as a signed integer, so one from 0x80000000 up looks negative to them. It is
// cast back through uint32_t before each send and arrives unchanged.
uint32_t treeItem(LRESULT answer) { return static_cast<uint32_t>(answer); }

void getRootItemMethod(ScriptValue& result, const ValueArray&) {
    HWND tree = outlineTree();
    result.setInt(tree ? static_cast<int32_t>(treeItem(sendTo(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))) : 0);
}

template <WPARAM Relation>
void relatedItemMethod(ScriptValue& result, const ValueArray& args) {
    int32_t item = 0;
    result.setInt(0);
    // 0 is refused before any send, so a script can walk children or siblings until it gets 0, and
    // passing that 0 on is harmless.
    if (!intArgument(args, 0, item) || item == 0) return;
    if (HWND tree = outlineTree())
        result.setInt(static_cast<int32_t>(
            treeItem(sendTo(tree, TVM_GETNEXTITEM, Relation, static_cast<LPARAM>(static_cast<uint32_t>(item))))));
}

void getItemTypeMethod(ScriptValue& result, const ValueArray& args) {
    int32_t item = 0;
    result.setInt(0);
    if (receiver().kind() != VK_OUTLINE || !intArgument(args, 0, item) || item == 0) return;
    result.setInt(static_cast<int32_t>(
        sendTo(receiver().handle(), UM_GETOUTLINEITEMKIND, static_cast<WPARAM>(static_cast<uint32_t>(item)))));
}

void getItemTextMethod(ScriptValue& result, const ValueArray& args) {
    int32_t item = 0;
    // An integer -1 means no item argument or no tree; an item the pane does not know gives the
    // empty text instead.
    result.setInt(-1);
    if (!intArgument(args, 0, item)) return;
    HWND tree = outlineTree();
    if (!tree) return;
    // The pane copies the text into the sender's buffer; an unknown item leaves it empty.
    char buffer[1024] = {};
    TVITEM request{};
    request.mask = TVIF_TEXT;
    request.hItem = static_cast<uint32_t>(item);
    request.pszText = buffer;
    request.cchTextMax = static_cast<int>(sizeof buffer);
    // On failure the buffer is emptied again, whatever may have been written to it before.
    if (sendTo(tree, TVM_GETITEMA, 0, static_cast<LPARAM>(pointerParam(&request))) == 0) buffer[0] = '\0';
    // Ends the text even if the buffer was filled to the last byte, so at most 1023 bytes reach
    // the script.
    buffer[sizeof buffer - 1] = '\0';
    result.setText(buffer);
}

// ---- The table ------------------------------------------------------------------------------------

struct MethodRow {
    const char* name;
    BuiltinCallback callback;
};

// A new method needs a row here and a new number in the assertion below. The callbacks share one
// signature, and the templates are instantiated in the rows themselves.
constexpr MethodRow kMethods[] = {
    {"charAt", charAtMethod},
    {"charType", charTypeMethod},
    {"charCode", charCodeMethod},
    {"charCode", charCodeMethod},
    {"clearSelected", viewCommandMethod<UM_CLEARSELECTION>},
    {"close", closeMethod},
    {"compare", compareMethod},
    {"columnToOffset", columnMethod<UM_COLUMNTOOFFSET>},
    {"copy", viewCommandMethod<UM_COPY>},
    {"curDown", cursorMethod<UM_CURSORDOWN>},
    {"curLeft", cursorMethod<UM_CURSORLEFT>},
    {"curRight", cursorMethod<UM_CURSORRIGHT>},
    {"curUp", cursorMethod<UM_CURSORUP>},
    {"cut", viewCommandMethod<UM_CUT>},
    {"execCommand", execCommandMethod},
    {"viCommand", viewTextMethod<UM_EXECVIKEYS>},
    {"find", findTextMethod},
    {"regexpFind", regexpFindMethod},
    {"findOneOf", findOneOfMethod},
    {"getCount", getCountMethod},
    {"getCursorPos", getCursorPosMethod},
    {"getDay", timeFieldMethod<&std::tm::tm_mday, 0>},
    {"getHour", timeFieldMethod<&std::tm::tm_hour, 0>},
    {"getItemText", getItemTextMethod},
    {"getOutlineItem", getOutlineItemMethod},
    {"getItemType", getItemTypeMethod},
    {"getChildItem", relatedItemMethod<TVGN_CHILD>},
    {"getParentItem", relatedItemMethod<TVGN_PARENT>},
    {"getNextSiblingItem", relatedItemMethod<TVGN_NEXT>},
    {"getPrevSiblingItem", relatedItemMethod<TVGN_PREVIOUS>},
    {"getLineCount", getLineCountMethod},
    {"getLineString", getLineStringMethod},
    {"getMinute", timeFieldMethod<&std::tm::tm_min, 0>},
    {"getMonth", timeFieldMethod<&std::tm::tm_mon, 1>},
    {"getPathName", getPathNameMethod},
    {"getRootItem", getRootItemMethod},
    {"getSelectedRange", getSelectedRangeMethod},
    {"getSettings", getSettingsMethod},
    {"getTitle", getTitleMethod},
    {"getView", getViewMethod},
    {"getYear", timeFieldMethod<&std::tm::tm_year, 1900>},
    {"insertText", viewTextMethod<UM_INSERTTEXT>},
    {"isalpha", byteTestMethod<isAsciiLetter>},
    {"iscsym", byteTestMethod<csymByte>},
    {"iscsymf", byteTestMethod<csymfByte>},
    {"isdigit", byteTestMethod<isDigitByte>},
    {"isKindOf", isKindOfMethod},
    {"isLayoutedMode", viewFlagMethod<UM_ISLAYOUTMODE, 0>},
    {"isBoxSelected", viewFlagMethod<UM_ISBOXSELECTED, 0>},
    {"isMatched", isMatchedMethod},
    {"isMember", isMemberMethod},
    {"getSecond", timeFieldMethod<&std::tm::tm_sec, 0>},
    {"isSelected", isSelectedMethod},
    {"layoutRetToLogicalRet", viewCommandMethod<UM_LAYOUTRETTOLOGICALRET>},
    {"layoutedToLogical", lineMapMethod<UM_LAYOUTTOLOGICALLINE>},
    {"logicalToLayouted", lineMapMethod<UM_LOGICALTOLAYOUTLINE>},
    {"left", leftMethod},
    {"length", lengthMethod},
    {"mid", midMethod},
    {"offsetToColumn", columnMethod<UM_OFFSETTOCOLUMN>},
    {"paste", viewCommandMethod<UM_PASTE>},
    {"repeat", repeatMethod},
    {"right", rightMethod},
    {"setSelect", setSelectMethod},
    {"setSetting", setSettingMethod},
    {"startDraw", viewCommandMethod<UM_STARTDRAW>},
    {"stopDraw", viewCommandMethod<UM_STOPDRAW>},
    {"strftime", strftimeMethod},
    {"substring", substringMethod},
    {"toInteger", toIntegerMethod},
    {"toLower", caseMethod<false>},
    {"toUpper", caseMethod<true>},
    {"translate", translateMethod},
};
// 73 rows make 72 names, because `charCode` appears twice. A row added or lost stops the build
// until this number is looked at.
static_assert(std::size(kMethods) == 73);

}  // namespace

const ScriptValue* findMethod(const char* name) {
    ScriptObject& table = lib().methodTable;
    int32_t index = 0;
    // The pointer leads into the table itself and holds until registerMethods clears it; an
    // unknown name gives null.
    return table.indexOf(name, &index) ? table.items().at(index) : nullptr;
}

void registerMethods() {
    ScriptObject& table = lib().methodTable;
    // Starting from empty discards whatever the table held from an earlier compile, and with it
    // every pointer findMethod gave out.
    table.clear();
    // The second "charCode" row stores the same method again.
    for (const MethodRow& row : kMethods) table.set(row.name, ScriptValue::Builtin(row.callback));
}

// Runs before each script. The old search object stays allocated until regexpFind meets a
// non-empty pattern, which then differs from the cleared key and replaces it.
void resetSearchCache() { searchCache().pattern.clear(); }

void deleteSearchCache() {
    // Frees the search object but not the cache around it, so a later regexpFind can build a new
    // one.
    searchCache().find.reset();
    searchCache().pattern.clear();
}
