// Input assists from words: the key words of the file type cycled before the cursor, the word before
// the cursor completed from the words of the document (the nearest first, then the reserved words),
// and the continuation that copies what followed the chosen word in its line, piece by piece.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "zuka/document/doc.h"
#include "zuka/settings/keyword_rule.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/assist/heads.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::IsDigit;
using view_internal::IsWordByte;

// m_refState: the prefix's start (display, then logical), the cursor after the last completion, and
// the continuation source {logical line, start, end}; a line of -1 is none.
enum : int {
    kPrefixLine,
    kPrefixOffset,
    kPrefixLogicalLine,
    kPrefixLogicalOffset,
    kLastEndLine,
    kLastEndOffset,
    kSourceLine,
    kSourceStart,
    kSourceEnd,
};

constexpr unsigned kLongVowelMark = 0x815B;  // ー
constexpr unsigned char kClassNone = 0;

// The character at p of a line: its length (a lead byte at the very end counts alone) and its code.
int CharAt(std::string_view text, std::size_t p, unsigned& code) {
    const auto c = static_cast<unsigned char>(text[p]);
    if (IsSjisLeadByte(c) && p + 1 < text.size()) {
        code = c << 8 | static_cast<unsigned char>(text[p + 1]);
        return 2;
    }
    code = c;
    return 1;
}

// ー stands outside every class: the prefix's other characters give it one.
unsigned char ClassOfDoubleByte(unsigned code) { return code == kLongVowelMark ? kClassNone : GetDoubleByteClass(code); }

// The start of each character of text[0, end).
std::vector<int> CharStarts(std::string_view text, std::size_t end) {
    std::vector<int> starts;
    unsigned code;
    for (std::size_t p = 0; p < end; p += static_cast<std::size_t>(CharAt(text, p, code))) starts.push_back(static_cast<int>(p));
    return starts;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The vi insert being recorded, adjusted so that repeating it types the completed word: r is the
// recorded text, typed the word fragment `typed` that the completion replaced.
void AdjustViInsertRecord(std::string& r, const std::string& typed, const std::string& word, bool backward) {
    if (r.empty() || EndsWith(typed, r)) {
        const long long keep = static_cast<long long>(word.size()) - static_cast<long long>(typed.size()) +
                               static_cast<long long>(r.size());
        const std::size_t n = static_cast<std::size_t>(std::clamp<long long>(keep, 0, static_cast<long long>(word.size())));
        r = word.substr(word.size() - n);
    } else if (backward && EndsWith(r, typed)) {
        r.replace(r.size() - typed.size(), typed.size(), word);
    }
}

}  // namespace

ReservedWordFallback& ReservedWordChoices() {
    static ReservedWordFallback choices;
    return choices;
}

int FindKeywordBeforeCursor(const std::string& list, const char* line, int cursor, int& length) {
    length = 0;
    if (!line || cursor <= 0) return -1;
    std::string item;
    const int count = CountListItems(list);
    for (int i = 0; i < count && GetListItem(list, i, item); ++i) {
        const int n = static_cast<int>(item.size());
        if (n == 0 || n > cursor || item.compare(0, item.size(), line + cursor - n, item.size()) != 0) continue;
        // A key word begins on a character, never on the second byte of one.
        if (GetByteKind(line, cursor - n) == kByteTrail) continue;
        length = n;
        return i;
    }
    return -1;
}

// ---- Key words ----------------------------------------------------------------------------------------

void CZukaView::OnKeyword(UINT id) {
    CTypeProp* type = m_pTypeProp;
    if (!type || !CanEdit() || HasSelection() || !GetDocument()) return;
    if (type->keyWords.empty()) {
        if (ReservedWordChoices().insert) ReservedWordChoices().insert(*this);
        else OnInsertReservedWord();
        return;
    }
    int length = 0;
    const char* text = GetDisplayLineTextLen(m_cursor.line, length);
    if (!text) return;
    length = LengthWithoutNewline(text, length);
    int found = 0;
    const int index = FindKeywordBeforeCursor(type->keyWords, text, std::min(m_cursor.offset, length), found);
    std::string word;
    if (index < 0) {
        GetListItem(type->keyWords, 0, word);
        InsertAtCursor(word.data(), static_cast<int>(word.size()), 1, 0);
    } else {
        const int count = CountListItems(type->keyWords);
        const int next = id == kIdNextKeyword ? (index + 1) % count : (index + count - 1) % count;
        GetListItem(type->keyWords, next, word);
        ReplaceText(word.data(), static_cast<int>(word.size()), DisplayPos{m_cursor.line, m_cursor.offset - found},
                    m_cursor, 1, 0, 0);
    }
    UpdateCaret(false);
}

void CZukaView::OnUpdateKeyword(CCmdUI* cmdUI) { cmdUI->Enable(CanEdit() && !HasSelection()); }

// ---- The completion list ------------------------------------------------------------------------------

bool CZukaView::BuildCompletionList() {
    CZukaDoc* doc = GetDocument();
    if (!doc) return false;
    int* st = m_refState;
    if (st[kLastEndLine] == m_cursor.line && st[kLastEndOffset] == m_cursor.offset && st[kPrefixLogicalLine] >= 0 &&
        !m_refText.empty()) {
        const std::string_view text = LogicalLineText(*this, st[kPrefixLogicalLine]);
        const auto at = static_cast<std::size_t>(st[kPrefixLogicalOffset]);
        if (at <= text.size() && text.substr(at).substr(0, m_refText.size()) == m_refText) return true;
    }

    const TextPos cursor = LogicalCursorPos(*this);
    const std::string_view line = LogicalLineText(*this, cursor.line);
    const std::size_t c = std::min(static_cast<std::size_t>(std::max(cursor.offset, 0)), line.size());
    if (c == 0) return false;
    const std::vector<int> starts = CharStarts(line, c);
    const int last = starts.back();
    unsigned code = 0;
    int start = last;
    unsigned char prefixClass = kClassNone;
    bool twoByte = false;
    if (CharAt(line, static_cast<std::size_t>(last), code) == 2) {
        // Katakana (with ー), full-width letters or kanji, taken back as far as the class goes.
        const unsigned char k = ClassOfDoubleByte(code);
        if (code != kLongVowelMark && k != kClassKatakana && k != kClassFullWidthLatin && k != kClassKanji) return false;
        prefixClass = k;
        twoByte = true;
        for (int i = static_cast<int>(starts.size()) - 2; i >= 0; --i) {
            if (CharAt(line, static_cast<std::size_t>(starts[i]), code) != 2) break;
            if (code != kLongVowelMark) {
                const unsigned char kind = ClassOfDoubleByte(code);
                if (prefixClass == kClassNone && (kind == kClassKatakana || kind == kClassHiragana)) prefixClass = kind;
                if (kind != prefixClass) break;
            }
            start = starts[i];
        }
    } else if (IsWordByte(static_cast<unsigned char>(line[last]))) {
        for (int i = static_cast<int>(starts.size()) - 2; i >= 0; --i) {
            if (starts[i + 1] - starts[i] != 1 || !IsWordByte(static_cast<unsigned char>(line[starts[i]]))) break;
            start = starts[i];
        }
        // Leading digits are no part of a word: a number followed by letters completes the letters.
        std::size_t digits = static_cast<std::size_t>(start);
        while (digits < c && IsDigit(static_cast<unsigned char>(line[digits]))) ++digits;
        if (digits > static_cast<std::size_t>(start) && digits < c) start = static_cast<int>(digits);
    } else if (line[last] == '<') {
        start = last;
    } else if (line[last] == '/' && starts.size() >= 2 && starts[starts.size() - 2] == last - 1 && line[last - 1] == '<') {
        start = last - 1;
    } else {
        return false;
    }

    m_refText.assign(line.substr(static_cast<std::size_t>(start), c - static_cast<std::size_t>(start)));
    const DisplayPos display = LogicalToDisplay(TextPos{cursor.line, start});
    st[kPrefixLine] = display.line;
    st[kPrefixOffset] = display.offset;
    st[kPrefixLogicalLine] = cursor.line;
    st[kPrefixLogicalOffset] = start;
    st[kLastEndLine] = m_cursor.line;
    st[kLastEndOffset] = m_cursor.offset;
    st[kSourceLine] = cursor.line;
    st[kSourceStart] = start;
    st[kSourceEnd] = static_cast<int>(c);
    m_refCandidates.clear();
    m_refCurrent = -1;

    const std::string search = m_refText == "</" ? std::string("<") : m_refText;
    const bool tag = search[0] == '<';
    const int lineCount = doc->m_lines.GetLineCount();
    for (int i = 0; i < lineCount; ++i) {
        const std::string_view text = LogicalLineText(*this, i);
        // The character before the scan position: its start, -1 at the line start.
        int before = -1;
        std::size_t p = 0;
        while (p < text.size()) {
            const bool own = i == cursor.line && static_cast<int>(p) == start;
            if (text.substr(p, search.size()) != search) {
                before = static_cast<int>(p);
                p += static_cast<std::size_t>(CharAt(text, p, code));
                continue;
            }
            std::size_t end = p + search.size();  // where the scan goes on
            if (tag) {
                const std::size_t close = text.find('>', p + 1);
                if (own) {
                    AddCompletionCandidate(std::string(), i, static_cast<int>(p));
                    end = p + 1;
                } else if (p + 1 < text.size() && text[p + 1] == '/') {
                    end = p + 1;  // an end tag offers nothing
                } else if (close == std::string_view::npos) {
                    end = p + 1;
                } else {
                    const std::size_t blank = text.find_first_of(" \t", p + 1);
                    const std::string word = blank < close ? std::string(text.substr(p, blank - p)) + ">"
                                                           : std::string(text.substr(p, close + 1 - p));
                    AddCompletionCandidate(word, i, static_cast<int>(p));
                    end = close + 1;
                }
            } else if (!twoByte) {
                // Inside a word the prefix is no start of one; at the prefix's own place it always is.
                const bool inWord = before >= 0 && static_cast<int>(p) - before == 1 &&
                                    IsWordByte(static_cast<unsigned char>(text[static_cast<std::size_t>(before)]));
                if (own || !inWord) {
                    end = p;
                    while (end < text.size() && IsWordByte(static_cast<unsigned char>(text[end]))) ++end;
                    AddCompletionCandidate(std::string(text.substr(p, end - p)), i, static_cast<int>(p));
                }
            } else {
                unsigned previous = 0;
                const bool inWord = before >= 0 && CharAt(text, static_cast<std::size_t>(before), previous) == 2 &&
                                    ClassOfDoubleByte(previous) == prefixClass && prefixClass != kClassNone;
                if (own || !inWord) {
                    end = p;
                    while (end < text.size() && CharAt(text, end, code) == 2 &&
                           ((prefixClass != kClassNone && ClassOfDoubleByte(code) == prefixClass) ||
                            code == kLongVowelMark || (code & 0xFF) == 0x7C))
                        end += 2;
                    AddCompletionCandidate(std::string(text.substr(p, end - p)), i, static_cast<int>(p));
                }
            }
            // The last character passed: the scan went over whole characters from p.
            for (std::size_t q = p; q < end; q += static_cast<std::size_t>(CharAt(text, q, code))) before = static_cast<int>(q);
            p = end;
        }
    }
    return true;
}

void CZukaView::AddCompletionCandidate(const std::string& text, int line, int offset) {
    const auto from = m_refCandidates.begin() + (m_refCurrent >= 0 ? m_refCurrent : 0);
    const auto same = std::find_if(from, m_refCandidates.end(), [&](const ReferenceCandidate& c) { return c.text == text; });
    if (same != m_refCandidates.end()) {
        if (m_refCurrent >= 0) return;
        m_refCandidates.erase(same);
    }
    m_refCandidates.push_back(ReferenceCandidate{text, line, offset});
    if (line == m_refState[kPrefixLogicalLine] && offset == m_refState[kPrefixLogicalOffset])
        m_refCurrent = static_cast<int>(m_refCandidates.size()) - 1;
}

namespace {

// One step through the list; past its end, the reserved-word choice when `fallBack`.
bool StepCandidate(CZukaView& view, bool previous, std::string& out, bool fallBack) {
    if (view.m_refCurrent < 0) return false;
    const int n = view.m_refCurrent + (previous ? -1 : 1);
    if (n < 0 || n >= static_cast<int>(view.m_refCandidates.size())) {
        const ReservedWordFallback& choices = ReservedWordChoices();
        if (!fallBack) return false;
        if (choices.pick) return choices.pick(view, out, view.m_refText);
        return view.PickReservedWord(out, view.m_refText) != FALSE;
    }
    view.m_refCurrent = n;
    const CZukaView::ReferenceCandidate& entry = view.m_refCandidates[static_cast<std::size_t>(n)];
    view.m_refState[kSourceLine] = entry.line;
    view.m_refState[kSourceStart] = entry.offset;
    view.m_refState[kSourceEnd] = entry.offset + static_cast<int>(entry.text.size());
    if (entry.line == view.m_refState[kPrefixLogicalLine] && entry.offset == view.m_refState[kPrefixLogicalOffset]) {
        // Back at the prefix's own place: what was typed.
        out = view.m_refText;
        view.m_refState[kSourceEnd] = entry.offset + static_cast<int>(out.size());
        return true;
    }
    out = entry.text;
    // A start tag is offered as its end tag.
    if (out.size() > 1 && out[0] == '<') out = "</" + out.substr(1);
    return true;
}

}  // namespace

bool CZukaView::PrevCompletionCandidate(std::string& out) { return StepCandidate(*this, true, out, true); }

bool CZukaView::NextCompletionCandidate(std::string& out) { return StepCandidate(*this, false, out, true); }

// ---- Reference input and continuation -----------------------------------------------------------------

void CZukaView::OnReferenceInput(UINT id) {
    const bool backward = id == kIdReferenceBackward;
    CViewServices& shell = ViewServices();
    if (ZukaApp().state & kAppStateCmdLine) {
        shell.CmdLineCompletePath();
        return;
    }
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit() || !BuildCompletionList()) return;
    int* st = m_refState;
    const TextPos cursor = LogicalCursorPos(*this);
    const std::string_view line = LogicalLineText(*this, st[kPrefixLogicalLine]);
    if (cursor.line != st[kPrefixLogicalLine] || cursor.offset < st[kPrefixLogicalOffset] ||
        static_cast<std::size_t>(cursor.offset) > line.size())
        return;
    const std::string typed(line.substr(static_cast<std::size_t>(st[kPrefixLogicalOffset]),
                                        static_cast<std::size_t>(cursor.offset - st[kPrefixLogicalOffset])));
    std::string word;
    if (!(backward ? PrevCompletionCandidate(word) : NextCompletionCandidate(word))) return;
    if (std::string* record = shell.GetViInsertText()) AdjustViInsertRecord(*record, typed, word, backward);
    // The prefix's place on screen, wherever the rows break now.
    const DisplayPos start = LogicalToDisplay(TextPos{st[kPrefixLogicalLine], st[kPrefixLogicalOffset]});
    st[kPrefixLine] = start.line;
    st[kPrefixOffset] = start.offset;
    ReplaceKeepingRules(word.data(), static_cast<int>(word.size()), start, m_cursor, 1, 0, 0);
    st[kLastEndLine] = m_cursor.line;
    st[kLastEndOffset] = m_cursor.offset;
}

void CZukaView::OnUpdateReferenceBackward(CCmdUI* cmdUI) {
    cmdUI->Enable(CanEdit() || (ZukaApp().state & kAppStateCmdLine) != 0);
}

void CZukaView::OnUpdateReferenceForward(CCmdUI* cmdUI) { cmdUI->Enable(CanEdit()); }

void CZukaView::OnContinuationInput() {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    int* st = m_refState;
    if (st[kSourceLine] < 0) {
        std::string unused;
        if (!BuildCompletionList()) return;
        // Only a word of the document has a continuation.
        if (!StepCandidate(*this, true, unused, false)) {
            st[kSourceLine] = -1;
            return;
        }
    }
    const std::string_view text = LogicalLineText(*this, st[kSourceLine]);
    const auto from = static_cast<std::size_t>(std::max(st[kSourceEnd], 0));
    if (from >= text.size()) return;
    // The run of characters of the class of the first one.
    unsigned code;
    const auto classAt = [&](std::size_t p, int& length) {
        length = CharAt(text, p, code);
        return length == 2 ? GetDoubleByteClass(code) : GetSingleByteClass(static_cast<unsigned char>(code));
    };
    int length = 0;
    const unsigned char first = classAt(from, length);
    std::size_t end = from + static_cast<std::size_t>(length);
    while (end < text.size() && classAt(end, length) == first) end += static_cast<std::size_t>(length);
    const std::string piece(text.substr(from, end - from));

    st[kSourceStart] = static_cast<int>(from);
    st[kSourceEnd] = static_cast<int>(end);
    // Typed into the source's own line before it, the source moves on with its text.
    const TextPos cursor = LogicalCursorPos(*this);
    if (cursor.line == st[kSourceLine] && cursor.offset <= static_cast<int>(from)) {
        st[kSourceStart] += static_cast<int>(piece.size());
        st[kSourceEnd] += static_cast<int>(piece.size());
    }
    InsertAtCursor(piece.data(), static_cast<int>(piece.size()), 1, 0);
    if (std::string* record = ViewServices().GetViInsertText()) *record += piece;
    st[kLastEndLine] = m_cursor.line;
    st[kLastEndOffset] = m_cursor.offset;
}
