// The user-changeable menus (menu_def.h): the nodes and lists of a definition, the menus built from it,
// and the set of definitions with its stored forms.
#include "zuka/settings/menu_def.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/hooks.h"
#include "platform/base/registry.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/key_assign.h"
#include "zuka/settings/settings_file.h"

namespace {

constexpr const char* kNotMenuFile =
    "\x5a\x75\x6b\x61\x82\xcc\x83\x81\x83\x6a\x83\x85\x81\x5b\x92\xe8\x8b\x60\x83\x74\x83\x40\x83\x43\x83\x8b"
    "\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* Zukaのメニュー定義ファイルではありません。 */;
constexpr const char* kBadVersion =
    "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x94\xd4\x8d\x86\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42"
    /* バージョン番号が不正です。 */;
constexpr const char* kMenuDefSaveTitle =
    "\x83\x81\x83\x6a\x83\x85\x81\x5b\x92\xe8\x8b\x60\x82\xf0\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x95\xdb"
    "\x91\xb6" /* メニュー定義をファイルに保存 */;

// The byte form keeps a caption's length in one byte.
constexpr std::size_t kMaxStoredCaption = 255;

// Byte form codes.
constexpr BYTE kCodePopup = 1, kCodePopupEnd = 2, kCodeItem = 3, kCodeSeparator = 4, kCodeBarBreak = 5;

void AppendAccessKey(std::string& out, WORD key) {
    char buf[16];
    // Printable ASCII is written as the character, anything else as a number: 'F' for 0x46, 0x00
    // for a node without an access key.
    if (key >= 32 && key <= 126)
        std::snprintf(buf, sizeof buf, "'%c'", key);
    else
        std::snprintf(buf, sizeof buf, "0x%02x", key);
    out += buf;
}

// A caption between double quotes: control bytes and backslashes as the settings text escapes them, and
// '"' as "\x22", so that the caption neither ends early nor breaks the line.
void AppendQuoted(std::string& out, const std::string& caption) {
    std::string escaped;
    // The quotes are replaced after this call; done before it, the backslash of "\x22" would
    // itself be escaped. Scanning byte by byte is enough, since 0x22 is not a trail byte in
    // Shift_JIS.
    EscapeControlChars(escaped, caption);
    out += '"';
    for (char c : escaped) {
        if (c == '"')
            out += "\\x22";
        else
            out += c;
    }
    out += '"';
}

// At most max bytes of text, never ending inside a two-byte character.
std::size_t CutAtCharBoundary(const std::string& text, std::size_t max) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t step = isDBCSLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        // With max 255, 254 single bytes followed by a two-byte character give 254.
        if (end + step > max) break;
        end += step;
    }
    return std::min(end, text.size());
}

void AppendCaptionBytes(std::vector<BYTE>& bytes, const std::string& caption) {
    const std::size_t n = CutAtCharBoundary(caption, kMaxStoredCaption);
    bytes.push_back(static_cast<BYTE>(n));
    bytes.insert(bytes.end(), caption.begin(), caption.begin() + static_cast<std::ptrdiff_t>(n));
}

bool ReadCaptionBytes(const BYTE*& cursor, const BYTE* end, std::string& caption) {
    if (cursor >= end) return false;
    const std::size_t n = *cursor++;
    // The length comes from stored data, so it is checked against the bytes left before anything
    // is copied. On this failure cursor is already past the length byte; ParseBytes gives up then.
    if (static_cast<std::size_t>(end - cursor) < n) return false;
    caption.assign(reinterpret_cast<const char*>(cursor), n);
    cursor += n;
    return true;
}

struct VirtualKeyName {
    WORD key;
    const char* name;
};
constexpr VirtualKeyName kVirtualKeyNames[] = {
    {0x08, "BackSpace"}, {0x09, "Tab"},  {0x0C, "Clear"},  {0x0D, "Return"},  {0x1B, "Escape"},
    {0x20, "Space"},     {0x21, "PageUp"}, {0x22, "PageDown"}, {0x23, "End"}, {0x24, "Home"},
    {0x25, "\x81\xa9" /* ← */}, {0x26, "\x81\xaa" /* ↑ */}, {0x27, "\x81\xa8" /* → */},
    {0x28, "\x81\xab" /* ↓ */}, {0x2D, "Insert"}, {0x2E, "Delete"}, {0x6A, "TK_*"}, {0x6B, "TK_+"},
    {0x6D, "TK_-"}, {0x6E, "TK_."}, {0x6F, "TK_/"}, {0xBA, ":"}, {0xBB, ";"}, {0xBC, ","}, {0xBD, "-"},
    {0xBE, "."}, {0xBF, "/"}, {0xC0, "@"}, {0xDB, "["}, {0xDC, "\\"}, {0xDD, "]"}, {0xDE, "^"},
    {0xE2, "\x81\x5f" /* ＼ */},
};

}  // namespace

// ---- nodes and lists ----

void InsertNoDocumentMenu(CMenuDefList& root) {
    auto node = std::make_unique<CMenuDefItem>(&g_defaultMenuRows[1], &root);
    if (root.Count() > 1) {
        // InsertItemBefore takes the node over only when it succeeds, so the release depends on
        // its result; AddItem takes it in any case.
        if (root.InsertItemBefore(root.At(1), node.get())) node.release();
    } else {
        root.AddItem(node.release());
    }
}

CMenuDefItem::CMenuDefItem(const MenuDefRow* row, CMenuDefList* owner)
    : type(row->type), accessKey(row->accessKey), owner(owner) {
    // The id is set for a command row only. A popup row brings its nested rows along, so one row
    // yields a whole subtree. Without a row caption text stays unset, which makes StoredCaption
    // and BuildMenu fall back to the command's name.
    if (row->type == kMenuItem) id = row->id;
    if (row->type == kMenuPopup && row->rows) children = std::make_unique<CMenuDefList>(row->rows);
    if (row->text) text = row->text;
}

CMenuDefItem::CMenuDefItem(const CommandDef* row, CMenuDefList* owner) : id(row->id), owner(owner) {}

CMenuDefItem::~CMenuDefItem() = default;

std::string CMenuDefItem::StoredCaption() const {
    if (text) return *text;
    const char* name = GetCommandName(id);
    return name ? name : "";
}

// A popup opens a parenthesis that its last line closes at the same indent, with its children one
// level deeper between them; other nodes take one line each. Command 0x0101 with access key 'N'
// and caption New is written as (STRING 'N' 0x0101 "New").
void CMenuDefItem::WriteText(std::string& file, int level) const {
    std::string indent(static_cast<std::size_t>(level) * 4, ' ');
    file += indent;
    switch (type) {
        case kMenuPopup:
            file += "(POPUP ";
            AppendAccessKey(file, accessKey);
            file += ' ';
            AppendQuoted(file, text.value_or(""));
            file += "\r\n";
            if (children) children->WriteText(file, level + 1);
            file += indent + ")\r\n";
            return;
        case kMenuSeparator:
            file += "(SEPARATOR)\r\n";
            return;
        case kMenuBarBreak:
            file += "(MENUBARBREAK)\r\n";
            return;
        default: {
            char number[16];
            std::snprintf(number, sizeof number, " 0x%04x ", static_cast<unsigned>(id));
            file += "(STRING ";
            AppendAccessKey(file, accessKey);
            file += number;
            AppendQuoted(file, StoredCaption());
            file += ")\r\n";
        }
    }
}

// Command 0x0102 with access key 'N' and caption New gives 03 4E 01 02 03 4E 65 77: code, key, id
// with its high byte first, caption length, caption. ParseBytes reads the same layout, so the two
// must change together.
void CMenuDefItem::AppendBytes(std::vector<BYTE>& bytes) const {
    switch (type) {
        case kMenuPopup:
            bytes.push_back(kCodePopup);
            bytes.push_back(static_cast<BYTE>(accessKey));
            AppendCaptionBytes(bytes, text.value_or(""));
            if (children) children->AppendBytes(bytes);
            // Written for an empty popup as well, since ParseBytes refuses a popup without it.
            bytes.push_back(kCodePopupEnd);
            return;
        case kMenuSeparator:
            bytes.push_back(kCodeSeparator);
            return;
        case kMenuBarBreak:
            bytes.push_back(kCodeBarBreak);
            return;
        default:
            bytes.push_back(kCodeItem);
            bytes.push_back(static_cast<BYTE>(accessKey));
            // Only the low 16 bits of the id are stored.
            bytes.push_back(static_cast<BYTE>(id >> 8));
            bytes.push_back(static_cast<BYTE>(id));
            AppendCaptionBytes(bytes, StoredCaption());
    }
}

void CMenuDefList::LoadRows(const MenuDefRow* rows) {
    DeleteAll();
    // The table must end with a row whose type, id and rows are all zero; the caption is not
    // looked at, so a row with nothing but a caption also ends it.
    for (; rows->type != 0 || rows->id != 0 || rows->rows != nullptr; ++rows)
        m_items.push_back(std::make_unique<CMenuDefItem>(rows, this));
}

// The list's other operations find a node by its address through this; -1, for a node of another
// list, makes them do nothing.
int CMenuDefList::IndexOf(const CMenuDefItem* node) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[i].get() == node) return i;
    return -1;
}

// Destroys the node together with its children, so the pointer passed in is dead afterwards. The
// result is the node that moved into its place; null when the last node was deleted or the node is
// not in this list.
CMenuDefItem* CMenuDefList::DeleteItem(CMenuDefItem* node) {
    const int i = IndexOf(node);
    if (i < 0) return nullptr;
    m_items.erase(m_items.begin() + i);
    return i < Count() ? At(i) : nullptr;
}

// Takes ownership of node only with TRUE; after FALSE the caller still owns it and its owner is
// unchanged.
BOOL CMenuDefList::InsertItemBefore(CMenuDefItem* before, CMenuDefItem* node) {
    const int i = IndexOf(before);
    if (i < 0) return FALSE;
    node->owner = this;
    m_items.insert(m_items.begin() + i, std::unique_ptr<CMenuDefItem>(node));
    return TRUE;
}

void CMenuDefList::AddItem(CMenuDefItem* node) {
    node->owner = this;
    m_items.push_back(std::unique_ptr<CMenuDefItem>(node));
}

BOOL CMenuDefList::IsFirst(const CMenuDefItem* node) const { return !m_items.empty() && At(0) == node; }

BOOL CMenuDefList::IsLast(const CMenuDefItem* node) const { return !m_items.empty() && At(Count() - 1) == node; }

void CMenuDefList::MoveUp(CMenuDefItem* node) {
    const int i = IndexOf(node);
    // Only the owning pointers change places, so pointers to the nodes stay valid.
    if (i > 0) std::swap(m_items[i], m_items[i - 1]);
}

void CMenuDefList::MoveDown(CMenuDefItem* node) {
    const int i = IndexOf(node);
    if (i >= 0 && i + 1 < Count()) std::swap(m_items[i], m_items[i + 1]);
}

void CMenuDefList::WriteText(std::string& file, int level) const {
    for (const auto& node : m_items) node->WriteText(file, level);
}

void CMenuDefList::AppendBytes(std::vector<BYTE>& bytes) const {
    for (const auto& node : m_items) node->AppendBytes(bytes);
}

// Nested calls advance the same cursor. A call stops with TRUE at the first byte that begins no
// node: for a popup's children that is the closing code, which the caller checks and consumes. On
// FALSE the nodes read so far stay in the list, so the caller must throw it away.
BOOL CMenuDefList::ParseBytes(const BYTE*& cursor, const BYTE* end, BOOL withTexts, int depth) {
    // Bounds the recursion, since the nesting comes from stored data.
    if (depth > kMaxMenuDepth) return FALSE;
    while (cursor < end) {
        const BYTE code = *cursor;
        if (code != kCodePopup && code != kCodeItem && code != kCodeSeparator && code != kCodeBarBreak) break;
        ++cursor;
        auto node = std::make_unique<CMenuDefItem>();
        if (code == kCodeItem) {
            if (end - cursor < 3) return FALSE;
            node->accessKey = cursor[0];
            node->id = static_cast<DWORD>(cursor[1] << 8 | cursor[2]);
            cursor += 3;
            // Without texts the form holds no captions for commands; text then stays unset and the
            // catalogue's name is used. Popup captions are read in either case.
            if (withTexts) {
                std::string caption;
                if (!ReadCaptionBytes(cursor, end, caption)) return FALSE;
                node->text = caption;
            }
        } else if (code == kCodePopup) {
            node->type = kMenuPopup;
            if (cursor >= end) return FALSE;
            node->accessKey = *cursor++;
            std::string caption;
            if (!ReadCaptionBytes(cursor, end, caption)) return FALSE;
            node->text = caption;
            // A popup closed at once keeps children null, which BuildMenu takes as a popup without
            // a submenu.
            if (cursor < end && *cursor != kCodePopupEnd) {
                node->children = std::make_unique<CMenuDefList>();
                if (!node->children->ParseBytes(cursor, end, withTexts, depth + 1)) return FALSE;
                if (node->children->Count() == 0) node->children.reset();
            }
            // A popup must be closed; anything else here means the value is damaged.
            if (cursor >= end || *cursor != kCodePopupEnd) return FALSE;
            ++cursor;
        } else {
            node->type = code == kCodeSeparator ? kMenuSeparator : kMenuBarBreak;
        }
        AddItem(node.release());
    }
    return TRUE;
}

// ---- building menus ----

void GetAccelText(const ACCEL& entry, std::string& text) {
    text.clear();
    // Shift and Ctrl with virtual key 0x70 give "Shift+Ctrl+F1", as 0x70 - 0x6F is 1.
    // ParseKeyModifiers expects Alt, Ctrl, Shift in that order, so it would strip only "Shift+"
    // from this text.
    if (entry.fVirt & FSHIFT) text += "Shift+";
    if (entry.fVirt & FCONTROL) text += "Ctrl+";
    if (entry.fVirt & FALT) text += "Alt+";
    const WORD key = entry.key;
    if (!(entry.fVirt & FVIRTKEY)) {
        text += static_cast<char>(key & 0xFF);
        return;
    }
    if (key >= 0x70 && key <= 0x87) {
        text += "F" + std::to_string(key - 0x6F);
        return;
    }
    if (key >= 0x60 && key <= 0x69) {
        text += "TK_" + std::to_string(key - 0x60);
        return;
    }
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A)) {
        text += static_cast<char>(key);
        return;
    }
    for (const VirtualKeyName& row : kVirtualKeyNames) {
        if (row.key == key) {
            text += row.name;
            return;
        }
    }
    text += "???";
}

void ConvertMenuText(std::string& text, DWORD appOptions) {
    const bool halfWidth = (appOptions & 0x1) != 0;
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isDBCSLeadByte(c) && i + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            if (halfWidth && c == 0x83 && toHankakuTable83[trail] != 0) {
                // An entry above 0xFF stands for two bytes, written low byte first; a zero entry
                // means there is no replacement, and the pair is copied as it is.
                const unsigned short kana = toHankakuTable83[trail];
                out += static_cast<char>(kana & 0xFF);
                if (kana > 0xFF) out += static_cast<char>(kana >> 8);
            } else if (halfWidth && c == 0x81 && toHankakuTable81[trail] >= 0xA1 && toHankakuTable81[trail] <= 0xDF) {
                // Only results from 0xA1 to 0xDF, the single-byte katakana range, are used; other
                // entries leave the pair unchanged.
                out += static_cast<char>(toHankakuTable81[trail]);
            } else {
                out.append(text, i, 2);
            }
            ++i;
        } else {
            out += static_cast<char>(c);
            // Doubled so that the menu shows the character instead of marking a mnemonic.
            // AddMnemonic must therefore run after this function, or its own '&' would be doubled.
            if (c == '&') out += '&';
        }
    }
    text.swap(out);
}

void AddMnemonic(const CMenuDefItem& node, std::string& caption) {
    if (node.accessKey == 0) return;
    const char key = static_cast<char>(node.accessKey);
    // The first match gets the mark, and case counts: key 'S' turns "Save..." into "&Save...",
    // while 's' finds nothing and gives "Save(&s)...".
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // A trail byte may have the value of a letter, as 0x41 ('A') in the pair 0x83 0x41; an '&'
        // before it would split the character.
        if (isDBCSLeadByte(static_cast<unsigned char>(caption[i])) && i + 1 < caption.size()) {
            ++i;
        } else if (caption[i] == key) {
            caption.insert(i, "&");
            return;
        }
    }
    std::string mark = "(&";
    mark += key;
    mark += ')';
    // The mark goes before closing dots, except when the dots are the whole caption.
    if (caption.size() > 3 && caption.compare(caption.size() - 3, 3, "...") == 0)
        caption.insert(caption.size() - 3, mark);
    else
        caption += mark;
}

// Appends to menu without emptying it. A caption is first converted, then marked, and gets its key
// text last, so that neither step touches the key text.
BOOL CMenuDefList::BuildMenu(std::vector<MenuEntry>& menu, BOOL noKeyText, const MenuBuildContext& context) const {
    for (const auto& node : m_items) {
        MenuEntry entry;
        if (node->type == kMenuPopup) {
            entry.flags = kMenuPopup;
            entry.caption = node->text.value_or("");
            ConvertMenuText(entry.caption, context.appOptions);
            AddMnemonic(*node, entry.caption);
            if (node->children) {
                entry.hasSubmenu = true;
                // Nested popups always show their key texts.
                node->children->BuildMenu(entry.submenu, FALSE, context);
            }
        } else if (node->type == kMenuBarBreak || node->type == kMenuSeparator) {
            entry.flags = node->type;
        } else {
            entry.flags = kMenuItem;
            entry.id = node->id;
            if (node->text) {
                entry.caption = *node->text;
                ConvertMenuText(entry.caption, context.appOptions);
                AddMnemonic(*node, entry.caption);
            } else {
                const char* name = GetCommandName(node->id);
                entry.caption = name ? name : "";
                ConvertMenuText(entry.caption, context.appOptions);
                AddMnemonic(*node, entry.caption);
                std::string keyText;
                if (!noKeyText && FindKeyTextForCommand(context.keys, node->id, keyText))
                    entry.caption += "\t" + keyText;
            }
        }
        menu.push_back(std::move(entry));
    }
    return TRUE;
}

// ---- the set ----

void CMenuDefSet::ResetToDefaults(const MenuDefRow* rows) { m_root = std::make_unique<CMenuDefList>(rows); }

BOOL CMenuDefSet::BuildMenu(int n, std::vector<MenuEntry>& menu, BOOL noKeyText,
                            const MenuBuildContext& context) const {
    // The index n counts the nodes of the top list, whose popups are the separate menus. FALSE
    // leaves menu untouched.
    if (!m_root || n < 0 || n >= m_root->Count()) return FALSE;
    const CMenuDefItem* definition = m_root->At(n);
    if (definition->type != kMenuPopup || !definition->children) return FALSE;
    return definition->children->BuildMenu(menu, noKeyText, context);
}

BOOL CMenuDefSet::SaveToRegistry() const {
    if (!m_root) return FALSE;
    HKEY key = OpenSettingsKey();
    if (!key) return FALSE;
    std::vector<BYTE> bytes;
    // A root without nodes gives an empty value, which LoadFromRegistry passes over.
    m_root->AppendBytes(bytes);
    if (RegSetValueEx(key, "menu1.2", 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())) !=
        ERROR_SUCCESS)
        ReportRegistryWriteFailed();
    RegCloseKey(key);
    return TRUE;
}

BOOL CMenuDefSet::LoadFromRegistry() {
    HKEY key = OpenSettingsKey();
    if (!key) return FALSE;
    // The value is read whole, whatever its length.
    auto query = [key](const char* name, std::vector<BYTE>& data) {
        DWORD size = 0;
        if (RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
        data.resize(size);
        return size == 0 || RegQueryValueEx(key, name, nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS;
    };
    // Tried in this order. Only the first form holds command captions, and the last lacks the menu
    // that InsertNoDocumentMenu adds.
    static constexpr struct {
        const char* name;
        BOOL withTexts;
        bool lacksNoDocumentMenu;
    } kForms[] = {{"menu1.2", TRUE, false}, {"menu1.1", FALSE, false}, {"menu", FALSE, true}};
    BOOL loaded = FALSE;
    for (const auto& form : kForms) {
        std::vector<BYTE> data;
        if (!query(form.name, data)) continue;
        // Each form is read into a fresh list and m_root is replaced only after success, so a
        // damaged value leads on to the next form, and when none can be read the set stays as it
        // was.
        auto root = std::make_unique<CMenuDefList>();
        const BYTE* cursor = data.data();
        if (!root->ParseBytes(cursor, data.data() + data.size(), form.withTexts) || root->Count() == 0) continue;
        // Must come before the move, which empties root.
        if (form.lacksNoDocumentMenu) InsertNoDocumentMenu(*root);
        m_root = std::move(root);
        loaded = TRUE;
        break;
    }
    RegCloseKey(key);
    return loaded;
}

BOOL CMenuDefSet::SaveToFileDlg() const {
    std::string path;
    return PromptForDefinitionFile(false, kMenuDefSaveTitle, "mnu", OFN_OVERWRITEPROMPT, path) && SaveToFile(path.c_str());
}

BOOL CMenuDefSet::LoadFromFileDlg() {
    std::string path;
    return PromptForDefinitionFile(true, "", "mnu", 0, path) && LoadFromFile(path.c_str());
}

BOOL CMenuDefSet::SaveToFile(const char* path, std::time_t now) const {
    std::string body;
    WriteText(body);
    // The header and the version share the first line; LoadFromFile splits them again by the
    // header's length.
    return SaveDefinitionFile(path, std::string(kMenuFileHeader) + kMenuFileVersion, now, body);
}

BOOL CMenuDefSet::LoadFromFile(const char* path) {
    std::string text;
    if (!LoadDefinitionFile(path, text)) return FALSE;
    CSettingsTextReader file{std::string_view(text)};
    std::string line;
    const std::size_t headerSize = std::strlen(kMenuFileHeader);
    if (!file.ReadLine(line) || line.compare(0, headerSize, kMenuFileHeader) != 0) {
        AfxMessageBox(kNotMenuFile);
        return FALSE;
    }
    const std::string version = line.substr(headerSize);
    if (version != "1.0" && version != "1.1") {
        AfxMessageBox(kBadVersion);
        return FALSE;
    }
    return ParseText(file, version, 2, TextScope::kOwnFile);
}

BOOL CMenuDefSet::WriteText(std::string& file) const {
    // These outer parentheses stand for the top list, whose nodes begin at level 1; without a root
    // the pair stays empty.
    file += "(\r\n";
    if (m_root) m_root->WriteText(file, 1);
    file += ")\r\n";
    return TRUE;
}
