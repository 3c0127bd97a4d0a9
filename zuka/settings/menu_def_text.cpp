// Reading the text form of menu definitions: the tokenizer and the node grammar, with the recovery that
// lets one reading of a damaged text list every bad line in it.
#include <memory>
#include <string>

#include "platform/base/hooks.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/menu_def.h"
#include "zuka/settings/settings_file.h"

namespace {

constexpr const char* kBadFile =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xe0\x97\x65\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42"
    /* ファイルの内容が不正です。 */;
constexpr const char* kBadCommandName =
    "\x20\x82\xcd\x95\x73\x90\xb3\x82\xc8\x83\x52\x83\x7d\x83\x93\x83\x68\x95\xb6\x8e\x9a\x97\xf1\x82\xc5\x82"
    "\xb7\x81\x42" /*  は不正なコマンド文字列です。 */;

using Tok = CMenuDefTokenizer;

bool IsSeparator(unsigned char c) { return c <= 0x20; }

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Why a node could not be read.
struct NodeError {
    std::string detail;  // empty: show the line
    bool balanced;       // skip to the node's matching ")" rather than to the end of its line
};

// Skips what is left of a node that could not be read; the current token belongs to the node.
void SkipNode(Tok& t, int startLine, bool balanced) {
    int open = 1;
    while (t.token != Tok::kEnd) {
        if (!balanced && t.lineNo != startLine) return;  // a leaf that lost its ")": its line is over
        if (t.token == Tok::kOpen) ++open;
        if (t.token == Tok::kClose && --open == 0) {
            t.NextMenuDefToken();
            return;
        }
        t.NextMenuDefToken();
    }
}

}  // namespace

CMenuDefTokenizer::CMenuDefTokenizer(CSettingsTextReader& file, int firstLine, TextScope scope)
    : m_file(&file), m_nextLineNo(firstLine), m_scope(scope) {}

bool CMenuDefTokenizer::NextLine() {
    while (!m_atEnd) {
        if (!m_file->ReadLine(line)) break;
        if (m_scope == TextScope::kSection && !line.empty() && line[0] == '[') {
            // The next section of a settings file.
            m_file->UnreadLine();
            break;
        }
        lineNo = m_nextLineNo++;
        m_pos = 0;
        if (!line.empty() && line[0] != '#' && line[0] != ';' && line[0] != '/') return true;
    }
    m_atEnd = true;
    line.clear();
    m_pos = 0;
    return false;
}

int CMenuDefTokenizer::ReadMenuDefLine() {
    if (!NextLine()) return token = kEnd;
    return NextMenuDefToken();
}

int CMenuDefTokenizer::NextMenuDefToken() {
    for (;;) {
        if (m_atEnd) return token = kEnd;
        while (m_pos < line.size() && IsSeparator(static_cast<unsigned char>(line[m_pos]))) ++m_pos;
        if (m_pos < line.size() && !(line[m_pos] == '/' && m_pos + 1 < line.size() && line[m_pos + 1] == '/')) break;
        if (!NextLine()) return token = kEnd;
    }
    const std::size_t n = line.size();
    const char c = line[m_pos];
    if (c == '(') {
        ++m_pos;
        return token = kOpen;
    }
    if (c == ')') {
        ++m_pos;
        return token = kClose;
    }
    if (c == '"') {
        // Up to the closing quote or a control byte; an escaped quote or backslash stays inside.
        std::size_t i = m_pos + 1;
        while (i < n && line[i] != '"' && static_cast<unsigned char>(line[i]) >= 0x20) {
            const bool pair = (isDBCSLeadByte(static_cast<unsigned char>(line[i])) || line[i] == '\\') && i + 1 < n &&
                              static_cast<unsigned char>(line[i + 1]) >= 0x20;
            i += pair ? 2 : 1;
        }
        text = line.substr(m_pos + 1, i - m_pos - 1);
        UnescapeHex(text);
        m_pos = i < n && line[i] == '"' ? i + 1 : i;
        return token = kText;
    }
    if (c == '\'' && m_pos + 1 < n) {
        value = static_cast<unsigned char>(line[m_pos + 1]);
        m_pos += m_pos + 2 < n && line[m_pos + 2] == '\'' ? 3 : 2;
        return token = kNumber;
    }
    if (c == '0' && m_pos + 1 < n && (line[m_pos + 1] == 'x' || line[m_pos + 1] == 'X')) {
        m_pos += 2;
        value = 0;
        for (int d; m_pos < n && (d = HexValue(static_cast<unsigned char>(line[m_pos]))) >= 0; ++m_pos)
            value = value > 0x0FFFFFFF ? 0xFFFFFFFF : value << 4 | static_cast<DWORD>(d);
        return token = kNumber;
    }
    std::size_t i = m_pos;
    while (i < n && !IsSeparator(static_cast<unsigned char>(line[i])) && line[i] != ')') ++i;
    text = line.substr(m_pos, i - m_pos);
    m_pos = i;
    return token = kText;
}

namespace {

// Reads one node from its "(" up to its ")", which stays the current token. A popup's damaged children
// are reported by the child list and do not fail the popup.
bool ParseNode(Tok& t, CRejectedLines& rejected, int depth, std::unique_ptr<CMenuDefItem>& node,
               NodeError& error) {
    node = std::make_unique<CMenuDefItem>();
    error = {"", true};
    if (t.NextMenuDefToken() != Tok::kText) return false;
    const std::string word = t.text;
    if (word == "SEPARATOR" || word == "MENUBARBREAK") {
        node->type = word == "SEPARATOR" ? kMenuSeparator : kMenuBarBreak;
        error.balanced = false;
        return t.NextMenuDefToken() == Tok::kClose;
    }
    if (word == "STRING") {
        error.balanced = false;
        if (t.NextMenuDefToken() != Tok::kNumber) return false;
        node->accessKey = static_cast<WORD>(t.value);
        bool numbered = false;
        if (t.NextMenuDefToken() == Tok::kNumber) {
            numbered = true;
            node->id = t.value;
            t.NextMenuDefToken();
        }
        if (t.token != Tok::kText) return false;
        if (numbered) {
            node->text = t.text;
        } else if (const CommandDef* row = FindCommandByName(t.text.c_str());
                   row && t.text.find('\0') == std::string::npos) {
            node->id = row->id;
        } else {
            error.detail = "'" + t.text + "'" + kBadCommandName;
            return false;
        }
        return t.NextMenuDefToken() == Tok::kClose;
    }
    if (word == "POPUP") {
        node->type = kMenuPopup;
        if (depth >= kMaxMenuDepth) return false;
        if (t.NextMenuDefToken() != Tok::kNumber) return false;
        node->accessKey = static_cast<WORD>(t.value);
        if (t.NextMenuDefToken() != Tok::kText) return false;
        node->text = t.text;
        if (t.NextMenuDefToken() == Tok::kOpen) {
            node->children = std::make_unique<CMenuDefList>();
            node->children->ParseText(t, rejected, depth + 1);
            if (node->children->Count() == 0) node->children.reset();
        }
        return t.token == Tok::kClose;
    }
    return false;
}

}  // namespace

BOOL CMenuDefList::ParseText(CMenuDefTokenizer& file, CRejectedLines& rejected, int depth) {
    while (file.token == Tok::kOpen) {
        const int startLine = file.lineNo;
        const std::string startText = file.line;
        std::unique_ptr<CMenuDefItem> node;
        NodeError error;
        if (ParseNode(file, rejected, depth, node, error)) {
            AddItem(node.release());
            file.NextMenuDefToken();
            continue;
        }
        if (error.detail.empty())
            rejected.AddLine(startLine, startText);
        else
            rejected.Add(startLine, error.detail);
        SkipNode(file, startLine, error.balanced);
    }
    return TRUE;
}

BOOL CMenuDefSet::ParseText(CSettingsTextReader& text, const std::string& version, int firstLine,
                            TextScope scope) {
    CMenuDefTokenizer file(text, firstLine, scope);
    CRejectedLines rejected;
    int lastReported = 0;
    auto reportLine = [&] {
        if (file.lineNo != lastReported) rejected.AddLine(file.lineNo, file.line);
        lastReported = file.lineNo;
    };
    if (file.ReadMenuDefLine() != Tok::kOpen) {
        // Not a definition text: its first line shows why, and nothing after it is worth listing.
        if (file.token != Tok::kEnd) reportLine();
    } else {
        auto root = std::make_unique<CMenuDefList>();
        file.NextMenuDefToken();
        root->ParseText(file, rejected, 0);
        // The rest of the text, to its end: the definitions' ")" and, after it, nothing but words. A
        // node or a ")" after the end means that a ")" too many (or a "(" too few, such as a node
        // commented out) closed the definitions early; the text from there on is read for its own
        // faults as well.
        bool closed = false;
        CMenuDefList afterEnd;
        while (file.token != Tok::kEnd) {
            if (file.token == Tok::kClose && !closed) {
                closed = true;
                file.NextMenuDefToken();
            } else if (file.token == Tok::kOpen || file.token == Tok::kClose) {
                if (closed) reportLine();
                if (file.token == Tok::kOpen)
                    (closed ? afterEnd : *root).ParseText(file, rejected, 0);
                else
                    file.NextMenuDefToken();
            } else {
                // A word, string or number has no place among the definitions; after them it is not read.
                if (!closed) reportLine();
                file.NextMenuDefToken();
            }
        }
        if (!closed) rejected.Add(file.lineNo, ")");  // the text ends inside the definitions
        if (rejected.Empty() && root->Count() > 0) {
            if (version == "1.0") InsertNoDocumentMenu(*root);
            m_root = std::move(root);
            return TRUE;
        }
    }
    if (rejected.Empty())
        AfxMessageBox(kBadFile);
    else
        rejected.Report(kBadFile);
    return FALSE;
}
