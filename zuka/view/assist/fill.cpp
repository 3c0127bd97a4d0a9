// Paragraph fill: the lines of each paragraph are joined and broken again at the fill column by the
// rules that break layout rows (word wrap, kinsoku, hanging characters, continuation indents). Quoted
// paragraphs keep their quotation prefix, as often as they were quoted, on every new line. The whole
// change is one replacement, so that one undo takes it back.
#include <algorithm>
#include <string>
#include <string_view>

#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"

namespace {

// Gathers logical lines into one paragraph string, cuts it into rows of the fill width and
// replaces the display range the lines came from. The loop in FormatParagraphs collects, and its
// refill lambda empties the string into the result at each paragraph boundary. Both share the
// paragraph and its quotation depth, so refill must run before the depth of the next line is taken
// over.
constexpr int kDefaultFillColumn = 70;

bool EndsSentence(std::string_view line) {
    if (line.empty()) return false;
    const int last = static_cast<int>(line.size()) - 1;
    // Raw bytes can straddle characters: in 83 81 42 the last byte is a plain B, though 81 42
    // alone would match the full stop.
    if (last > 0 && GetByteKind(line.data(), last) == kByteTrail) {
        const std::string_view tail = line.substr(line.size() - 2);
        return tail == "\x81\x42" /* 。 */ || tail == "\x81\x44" /* ． */;
    }
    return line.back() == '.';
}

bool StartsIndented(std::string_view line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t' || line.substr(0, 2) == "\x81\x40" /* 　 */);
}

bool IsSingleByteText(unsigned char c) { return c > ' ' && c < 0x7f; }

}  // namespace

// endLine is an exclusive display row; a negative value limits the work to the first paragraph
// found.
void CZukaView::FormatParagraphs(int firstLine, int endLine) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit() || m_displayLineCount <= 0) return;
    const CLineList& lines = doc->m_lines;
    const int lineCount = lines.GetLineCount();
    if (lineCount <= 0) return;
    const CAppOptions* options = ZukaApp().options;
    const bool layoutMode = IsLayoutMode() && GetLayout() && GetLayout()->GetCount() > 0;

    int width = options && options->fillCoulmn ? options->fillCoulmn : kDefaultFillColumn;
    // In layout mode a shorter line length of the type wins: 70 against 60 gives 60.
    if (layoutMode && m_pTypeProp && m_pTypeProp->lineLength > 0)
        width = std::min(width, static_cast<int>(m_pTypeProp->lineLength));
    width = std::max(width, 2);
    const std::string quote = options ? options->quoteStr : std::string("> ");

    firstLine = std::clamp(firstLine, 0, m_displayLineCount - 1);
    // A start row inside a wrapped line moves back to the beginning of its logical line, which is
    // replaced whole.
    const int firstLogical = layoutMode ? LayoutToLogicalLine(firstLine) : firstLine;
    const auto rowOf = [&](int logical) { return layoutMode ? LogicalToLayoutLine(logical) : logical; };
    const auto textOf = [&lines](int logical) {
        const std::string_view text = lines.GetLineText(logical);
        return text.substr(0, static_cast<std::size_t>(LengthWithoutNewline(text.data(), static_cast<int>(text.size()))));
    };

    std::string result, paragraph;
    int depth = 0;
    const auto refill = [&] {
        const char* pos = paragraph.data();
        const char* const end = pos + paragraph.size();
        int indent = 0;
        while (pos < end) {
            if (depth > 0) {
                for (int i = 0; i < depth; ++i) result += quote;
                // The prefix takes the place of a continuation indent carried over from the row
                // before.
                indent = 0;
            } else {
                result.append(static_cast<std::size_t>(std::max(indent, 0)), ' ');
            }
            const char* const rowStart = pos;
            FindRowEnd(pos, end, indent, 0, m_pTypeProp, width);
            if (pos <= rowStart) pos = std::min(rowStart + 1, end);  // never stand still
            result.append(rowStart, pos);
            result += '\n';
        }
        paragraph.clear();
    };

    int line = firstLogical;
    bool previousEndsSentence = false;
    bool stoppedEarly = false;
    for (; line < lineCount; ++line) {
        // The first row of the line decides, so a wrapped line that begins before endLine is taken
        // whole.
        if (endLine >= 0 && rowOf(line) >= endLine) break;
        const std::string_view text = textOf(line);
        const int lineDepth = quote.empty() ? 0 : CountRepeats(text.data(), static_cast<int>(text.size()), quote);
        // An indented line starts a new paragraph only after a sentence end; otherwise it is
        // joined like the rest.
        if (!paragraph.empty() && (text.empty() || (previousEndsSentence && StartsIndented(text)) || lineDepth != depth)) {
            refill();
            // line stays on the first line not consumed, and the replacement ends in front of it.
            if (endLine < 0) {
                stoppedEarly = true;
                break;
            }
        }
        previousEndsSentence = EndsSentence(text);
        if (text.empty()) {
            result += '\n';
            depth = 0;
            continue;
        }
        depth = lineDepth;
        const std::string_view rest = text.substr(std::min(text.size(), quote.size() * static_cast<std::size_t>(depth)));
        // Lines are joined with nothing between them, as Japanese text needs; two words of single-byte
        // text that met at a line end stay two words.
        if (!paragraph.empty() && !rest.empty() && IsSingleByteText(static_cast<unsigned char>(paragraph.back())) &&
            IsSingleByteText(static_cast<unsigned char>(rest.front())) &&
            !(paragraph.size() >= 2 && GetByteKind(paragraph.data(), static_cast<int>(paragraph.size()) - 1) == kByteTrail))
            paragraph += ' ';
        paragraph.append(rest);
    }
    if (!stoppedEarly && !paragraph.empty()) refill();

    const DisplayPos start{rowOf(firstLogical), 0};
    DisplayPos stop;
    // At the document end no line follows, so the final break in result is dropped. Elsewhere the
    // range runs to the start of the next line and takes in the break before it, which result
    // supplies again.
    if (line >= lineCount) {
        const int last = m_displayLineCount - 1;
        stop = DisplayPos{last, GetDisplayLineLength(last)};
        if (!result.empty() && result.back() == '\n') result.pop_back();
    } else {
        stop = DisplayPos{rowOf(line), 0};
    }
    // A document of one empty line ends here: its break was dropped and the range is empty.
    if (result.empty() && !(start < stop)) return;
    ReplaceText(result.data(), static_cast<int>(result.size()), start, stop, 1, 0, 0);
}
