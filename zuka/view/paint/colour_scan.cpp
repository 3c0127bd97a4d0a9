// Syntax colouring of one display row (colour_scan.h): the builder of one-colour runs, and the scan of
// the row's bytes that advances the colouring state through comments, strings and keywords and gives
// the marks their own cells.
#include "zuka/view/paint/colour_scan.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>

#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/text/text_type_rules.h"
#include "zuka/view/layout/columns.h"

namespace {

// The letters that stand for control bytes 0x00-0x1F: the byte + 0x40.
constexpr std::array<char, 32> kControlLetters = [] {
    std::array<char, 32> letters{};
    for (int i = 0; i < 32; ++i) letters[static_cast<std::size_t>(i)] = static_cast<char>(i + 0x40);
    return letters;
}();

constexpr char kWideSpaceBox[] = "\x81\xa0" /* □ */;

// The colour number of each construct (LexLook order); a token's bytes take the token's own colour.
constexpr int kLookColours[] = {kColourText,        kColourHtmlTag,      kColourBlockComment, kColourLineComment,
                                kColourDoubleQuoted, kColourSingleQuoted, kColourText};
static_assert(std::size(kLookColours) == static_cast<std::size_t>(LexLook::Token) + 1);

// Bytes of the character at p, never past end.
int CharLength(const char* p, const char* end) {
    return (IsSjisLeadByte(static_cast<unsigned char>(*p)) && end - p >= 2) ? 2 : 1;
}

// Merges adjacent text of one look into one run, so that the painter writes each with one call.
class CRunBuilder {
public:
    explicit CRunBuilder(CColourRunSink* sink, const char* rowText) : m_sink(sink), m_rowText(rowText) {}
    ~CRunBuilder() { Flush(); }
    CRunBuilder(const CRunBuilder&) = delete;
    CRunBuilder& operator=(const CRunBuilder&) = delete;

    void Text(const char* p, int bytes, int startColumn, int endColumn, COLORREF colour, bool bold) {
        if (!m_sink) return;
        if (m_open && m_run.text + m_run.length == p && m_run.endColumn == startColumn && m_run.colour == colour &&
            m_run.bold == bold) {
            m_run.length += bytes;
            m_run.sourceLength += bytes;
            m_run.endColumn = endColumn;
            return;
        }
        Flush();
        const int offset = static_cast<int>(p - m_rowText);
        m_run = {startColumn, endColumn, p, bytes, colour, bold, false, RunKind::Text, offset, bytes};
        m_open = true;
    }

    void Mark(RunKind kind, const char* glyph, int glyphLength, const char* p, int bytes, int startColumn,
              int endColumn, COLORREF colour, bool invert) {
        if (!m_sink) return;
        Flush();
        const int offset = static_cast<int>(p - m_rowText);
        m_sink->Run({startColumn, endColumn, glyph, glyphLength, colour, false, invert, kind, offset, bytes});
    }

    void Flush() {
        if (m_open) m_sink->Run(m_run);
        m_open = false;
    }

private:
    CColourRunSink* m_sink;
    const char* m_rowText;
    ColourRun m_run{};
    bool m_open = false;
};

// The scan of one row: the lexical scan (lex_state.h) one character at a time, with the marks, the
// columns and the colours around it. Every decision looks ahead to the logical line's end, never to
// the row's, and whatever is still pending at the row's end (a string, a comment, the rest of a keyword
// or delimiter) stays in the state: so a row boundary changes nothing but where runs are cut.
class CRowScan {
public:
    CRowScan(const CTypeProp& type, ColourScanState& st, const char* text, const char* rowEnd,
             const char* logicalEnd, int startColumn, int rowStartOffset, CColourRunSink* sink, int stopColumn)
        : m_stopColumn(stopColumn),
          m_type(type),
          m_st(st),
          m_lex(type, st, logicalEnd),
          m_text(text),
          m_rowEnd(rowEnd),
          m_rowStartOffset(rowStartOffset),
          m_rules(ColumnRules::Of(&type)),
          m_column(startColumn),
          m_runs(sink, text) {}

    int Run() {
        const int rowLength = static_cast<int>(m_rowEnd - m_text);
        bool again = false;  // the same character is looked at again: the scan is inside its step
        const char* p = m_text;
        for (; p < m_rowEnd;) {
            if (m_column >= m_stopColumn && !again) break;
            again = false;
            int bytes = 1;
            const int next = ColumnAdvance(m_rules, m_text, rowLength, static_cast<int>(p - m_text), m_column, &bytes);
            if (const int markBytes = Mark(p, next); markBytes > 0) {
                p += markBytes;
                continue;
            }
            const LexStep step = m_lex.Character(p, bytes, m_rowStartOffset + static_cast<int>(p - m_text));
            if (step.rescan) {  // the state changed at p: look at the same character again
                StartToken(step);
                again = true;
                continue;
            }
            COLORREF colour = LookColour(step.look);
            bool bold = false;
            if (step.look == LexLook::Token) {
                colour = m_st.tokenColour;
                bold = m_st.tokenBold;
                SettleToken();
            }
            m_runs.Text(p, bytes, m_column, next, colour, bold || Overstrikes(p, bytes));
            m_overstruck = nullptr;
            m_previous = p;
            m_previousLength = bytes;
            m_column = next;
            p += bytes;
        }
        m_runs.Flush();
        if (m_lex.ReadToEnd()) m_st.readToLineEnd = true;
        m_st.readUpTo = std::max(m_st.readUpTo, m_lex.ReadUpTo());
        m_stopped = static_cast<int>(p - m_text);
        return m_column;
    }
    int Stopped() const { return m_stopped; }

private:
    const int m_stopColumn;
    int m_stopped = 0;
    COLORREF Colour(int number) const { return m_type.colors[static_cast<std::size_t>(number - 1)]; }

    COLORREF LookColour(LexLook look) const { return Colour(kLookColours[static_cast<std::size_t>(look)]); }

    // The look of a match that began: the bytes it takes are drawn in it.
    void StartToken(const LexStep& step) {
        switch (step.match) {
            case LexMatch::None: return;
            case LexMatch::CommentDelimiter: m_st.tokenColour = Colour(kColourBlockComment); break;
            case LexMatch::Escape:
                m_st.tokenColour = Colour((m_st.state & kLexSingleQuoted) ? kColourSingleQuoted : kColourDoubleQuoted);
                break;
            case LexMatch::Keyword: m_st.tokenColour = step.keyword.colour; break;
            case LexMatch::Link: m_st.tokenColour = Colour(kColourLink); break;
        }
        m_st.tokenBold = step.match == LexMatch::Keyword && step.keyword.bold;
    }

    // A finished match leaves nothing behind, so that equal states mean equal colouring.
    void SettleToken() {
        if (m_st.tokenLength > 0) return;
        m_st.tokenColour = 0;
        m_st.tokenBold = false;
    }

    // The marks take their own cells and colours, inside comments and strings too, and end a word. A
    // pending match counts them among its bytes. The bytes of the mark at p; 0 when p holds none.
    int Mark(const char* p, int nextColumn) {
        const int bytes = LexMarkLength(p, m_rowEnd);
        if (bytes == 0) return 0;
        const auto c = static_cast<unsigned char>(*p);
        const char* overstruck = nullptr;
        if (c == '\t') {
            const bool shown = (m_type.option & kTypeOptTabMarks) != 0;
            m_runs.Mark(RunKind::TabMark, shown ? ">" : " ", 1, p, 1, m_column, nextColumn, Colour(kColourTabMark),
                        false);
        } else if (bytes == 2) {
            const bool shown = (m_type.option & kTypeOptWideSpaceMarks) != 0;
            m_runs.Mark(RunKind::WideSpaceMark, shown ? kWideSpaceBox : "  ", 2, p, 2, m_column, nextColumn,
                        Colour(kColourWideSpaceMark), false);
        } else if (nextColumn < m_column) {
            // A backspace under the overstrike option takes no cell: the next character is written over
            // the one before it.
            overstruck = m_previous;
        } else {
            m_runs.Mark(RunKind::Control, &kControlLetters[c], 1, p, 1, m_column, nextColumn, Colour(kColourText),
                        true);
        }
        m_overstruck = overstruck;
        m_overstruckLength = m_previousLength;
        m_previous = nullptr;
        m_lex.Mark(bytes);
        SettleToken();
        m_column = nextColumn;
        return bytes;
    }

    // An overstruck character that repeats the one under it is emphasised.
    bool Overstrikes(const char* p, int bytes) const {
        return m_overstruck && m_overstruckLength == bytes &&
               std::memcmp(m_overstruck, p, static_cast<std::size_t>(bytes)) == 0;
    }

    const CTypeProp& m_type;
    ColourScanState& m_st;
    CLexScan m_lex;
    const char* const m_text;
    const char* const m_rowEnd;
    const int m_rowStartOffset;
    const ColumnRules m_rules;
    int m_column;
    CRunBuilder m_runs;
    const char* m_previous = nullptr;  // the character drawn last, for overstrike
    int m_previousLength = 0;
    const char* m_overstruck = nullptr;
    int m_overstruckLength = 0;
};

const char* WithoutLineEnd(const char* begin, const char* end) {
    while (end > begin && (end[-1] == '\r' || end[-1] == '\n')) --end;
    return end;
}

}  // namespace

int ScanLayoutLine(const CTypeProp& type, ColourScanState& st, const char* text, int length, int bytesToLogicalEnd,
                   int startColumn, int rowStartOffset, CColourRunSink* sink) {
    int stopped = 0;
    return ScanLayoutLineTo(type, st, text, length, bytesToLogicalEnd, startColumn, rowStartOffset, sink, INT_MAX,
                            stopped);
}

int ScanLayoutLineTo(const CTypeProp& type, ColourScanState& st, const char* text, int length, int bytesToLogicalEnd,
                     int startColumn, int rowStartOffset, CColourRunSink* sink, int stopColumn, int& stopped) {
    length = std::max(length, 0);
    bytesToLogicalEnd = std::max(bytesToLogicalEnd, length);
    if (st.state & kLexNotComputed) st.state = 0;
    if (rowStartOffset == 0) st = ColourScanState{st.state & kLexLineStartBits};
    const char* rowEnd = WithoutLineEnd(text, text + length);
    const char* logicalEnd = std::max(rowEnd, WithoutLineEnd(text, text + bytesToLogicalEnd));
    CRowScan scan(type, st, text, rowEnd, logicalEnd, startColumn, rowStartOffset, sink, stopColumn);
    const int column = scan.Run();
    stopped = scan.Stopped();
    return column;
}

ColourScanState ColourStateAt(const CTypeProp& type, std::uint32_t lineStartState, const char* lineText,
                              int lineLength, int offset) {
    ColourScanState st{lineStartState};
    ScanLayoutLine(type, st, lineText, std::clamp(offset, 0, std::max(lineLength, 0)), lineLength, 0, 0, nullptr);
    return st;
}

const char* FindControlChar(const char* from, const char* end) {
    for (const char* q = from; q < end; q += CharLength(q, end)) {
        if (LexMarkLength(q, end) > 0) return q;
    }
    return nullptr;
}

const char* FindSubstring(const char* from, const char* end, std::string_view delimiter, bool ignoreCase) {
    return FindDelimiter(from, end, delimiter, ignoreCase);
}
