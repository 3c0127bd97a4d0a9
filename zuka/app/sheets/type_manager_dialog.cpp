// The type management dialog, its command (33138), the "CF_TYPEPROP" clipboard block, and the guard of
// the scripts a pasted block or an imported settings file would change.
#include "zuka/app/sheets/type_manager_dialog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ui/clipboard/clipboard.h"
#include "zkutil/zkutil.h"
#include "zuka/app/app.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/settings_io.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"

namespace {

using app_internal::IsLead;

// The texts are written as Shift-JIS bytes, which keeps them independent of the encoding this
// source is saved in. A text with %s is shown through Message, which supplies exactly one string
// argument; one without it goes straight to AfxMessageBox. Keep that split when changing a text,
// because a second %s would read an argument that is not passed.
constexpr const char* kAlreadyRegistered =
    "\x83\x5e\x83\x43\x83\x76 %s \x82\xcd\x8a\xf9\x82\xc9\x93\x6f\x98\x5e\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc"
    "\x82\xb7\x81\x42" /* タイプ %s は既に登録されています。 */;
constexpr const char* kAskRegister =
    "\x83\x5e\x83\x43\x83\x76 %s \x82\xf0\x93\x6f\x98\x5e\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xa2\x82\xa2\x82\xc5"
    "\x82\xb7\x82\xa9\x81\x48" /* タイプ %s を登録します。いいですか？ */;
constexpr const char* kExtensionIsType =
    "\x8e\x77\x92\xe8\x8a\x67\x92\xa3\x8e\x71\x82\xcd\x83\x5e\x83\x43\x83\x76\x93\x6f\x98\x5e\x82\xb3\x82\xea\x82"
    "\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x44" /* 指定拡張子はタイプ登録されています． */;
constexpr const char* kCannotDeleteDefault =
    "Default \x83\x5e\x83\x43\x83\x76\x82\xcd\x8d\xed\x8f\x9c\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42"
    /* Default タイプは削除できません。 */;
constexpr const char* kTypeInUse =
    "\x83\x5e\x83\x43\x83\x76 %s \x82\xcd\x8e\x67\x97\x70\x92\x86\x82\xc5\x82\xb7\x82\xcc\x82\xc5\x81\x41\x8d\xed"
    "\x8f\x9c\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* タイプ %s は使用中ですので、削除できません。 */;
constexpr const char* kAskDelete =
    "\x83\x5e\x83\x43\x83\x76 %s \x82\xcc\x90\xdd\x92\xe8\x8f\xee\x95\xf1\x82\xf0\x8d\xed\x8f\x9c\x82\xb5\x82\xdc"
    "\x82\xb7\x81\x42\n\x8c\xe3\x89\xf7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xa9\x81\x48"
    /* タイプ %s の設定情報を削除します。\n後悔しませんか？ */;
constexpr const char* kDeleteFailed =
    "\x81\x49\x81\x49\x81\x49 \x83\x47\x83\x89\x81\x5b \x81\x49\x81\x49\x81\x49\n\x83\x5e\x83\x43\x83\x76 %s "
    "\x82\xcc\x90\xdd\x92\xe8\x8f\xee\x95\xf1\x82\xf0\x8d\xed\x8f\x9c\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82"
    "\xc5\x82\xb5\x82\xbd\x81\x42" /* ！！！ エラー ！！！\nタイプ %s の設定情報を削除できませんでした。 */;
constexpr const char* kDeleted =
    "\x83\x5e\x83\x43\x83\x76 %s \x82\xcc\x90\xdd\x92\xe8\x8f\xee\x95\xf1\x82\xf0\x8d\xed\x8f\x9c\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81\x42" /* タイプ %s の設定情報を削除しました。 */;
constexpr const char* kOpenClipboardFailed =
    "OpenClipboard \x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* OpenClipboard に失敗しました。 */;
constexpr const char* kEmptyClipboardFailed =
    "\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x82\xcc\x93\xe0\x97\x65\x82\xf0\x8f\xc1\x8b\x8e\x82"
    "\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1" /* クリップボードの内容を消去できません */;
constexpr const char* kSetClipboardFailed =
    "\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x82\xc9\x83\x66\x81\x5b\x83\x5e\x82\xf0\x83\x5a\x83"
    "\x62\x83\x67\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"
    /* クリップボードにデータをセット出来ませんでした。 */;
constexpr const char* kNoPasteOnAlias =
    "\x83\x47\x83\x43\x83\x8a\x83\x41\x83\x58\x82\xc9\x82\xcd\x83\x52\x83\x73\x81\x5b\x82\xc5\x82\xab\x82\xdc\x82"
    "\xb9\x82\xf1\x81\x44" /* エイリアスにはコピーできません． */;
constexpr const char* kNoTypeOnClipboard =
    "\x83\x5e\x83\x43\x83\x76\x90\xdd\x92\xe8\x82\xaa\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x82"
    "\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* タイプ設定がクリップボードにありません。 */;
constexpr const char* kAskPaste =
    "\x83\x5e\x83\x43\x83\x76 %s \x82\xcc\x90\xdd\x92\xe8\x82\xf0\x95\xcf\x8d\x58\x82\xb5\x82\xdc\x82\xb7\x81\x42"
    "\x8c\xe3\x89\xf7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xa9\x81\x48" /* タイプ %s の設定を変更します。後悔しませんか？ */;
constexpr const char* kPasted =
    "\x83\x5e\x83\x43\x83\x76 %s \x82\xcc\x90\xdd\x92\xe8\x82\xf0\x95\xcf\x8d\x58\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    "\x81\x42" /* タイプ %s の設定を変更しました。 */;
constexpr const char* kAskScripts =
    "\x8e\x9f\x82\xcc\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67\x82\xaa\x8f\x91\x82\xab\x8a\xb7\x82\xa6\x82\xe7\x82"
    "\xea\x82\xdc\x82\xb7\x81\x42\x8f\x91\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb7\x82\xa9\x81\x48\n\x81\x69\x82\xa2"
    "\x82\xa2\x82\xa6: \x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67\x82\xcd\x8d\xa1\x82\xcc\x82\xdc\x82\xdc\x81\x41\x82"
    "\xd9\x82\xa9\x82\xcc\x90\xdd\x92\xe8\x82\xbe\x82\xaf\x82\xf0\x8e\xe6\x82\xe8\x8d\x9e\x82\xdd\x82\xdc\x82\xb7"
    "\x81\x6a" /* 次のスクリプトが書き換えられます。書き換えますか？\n（いいえ: スクリプトは今のまま、ほかの設定だけを取り込みます） */;
// Stands where a type's name would in the script question, since the application's own scripts
// belong to no type.
constexpr const char* kApplicationOwner = "\x8b\xa4\x92\xca" /* 共通 */;

// IsTypeScriptField looks names up here, while CollectTypeScriptChanges spells out the same three.
// A script field added to one must be added to the other, or the question and the dropping of
// lines would cover different fields.
constexpr const char* kTypeScriptStrings[] = {"scriptAtNew", "scriptAtOpen", "scriptAtSave"};
constexpr std::size_t kShownScriptBytes = 120;  // of each new text in the question

// Formats in two passes: the first snprintf only measures, the second writes. The size + 1 in the
// second lets snprintf put its NUL on the string's own terminator. A formatting error gives a
// negative size, which is clamped to an empty text.
std::string Format(const char* format, const std::string& name) {
    const int size = std::snprintf(nullptr, 0, format, name.c_str());
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, name.c_str());
    return text;
}

// Returns the button pressed, so the callers that ask a question compare the result with IDYES;
// Cancel and No are then the same answer.
int Message(const char* format, const std::string& name, UINT type = MB_OK) {
    return AfxMessageBox(Format(format, name).c_str(), type);
}

// ASCII letters in lower case, two-byte characters as they are.
std::string ToLower(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A Shift-JIS trail byte can have the value of an ASCII capital: the two bytes 83 41 are
        // one katakana, and 41 alone is 'A'. Stepping over the trail byte keeps such a character
        // from being turned into another one.
        if (IsLead(out[i]) && i + 1 < out.size()) ++i;
        else if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) { return ToLower(a) == ToLower(b); }

// Accepts "regscrBody" followed by a number from 1 to kRegisteredScriptCount, written without a
// leading zero. For "regscrBody7" n becomes 7, while "regscrBody07" and "regscrBody" are refused.
// n may hold a partial value after a refusal, so use it only when the result is true.
bool IsRegisteredBody(std::string_view name, int& n) {
    if (!name.starts_with("regscrBody")) return false;
    const std::string_view digits = name.substr(10);
    // The limit of two digits also keeps the sum below from overflowing on a long run of digits.
    if (digits.empty() || digits.size() > 2 || digits[0] == '0') return false;
    n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= kRegisteredScriptCount;
}

// Appends one change for each numbered script whose incoming text differs from the current one. A
// field that does not occur in values is not a change.
void CollectBodies(const std::array<std::string, kRegisteredScriptCount>& bodies, const std::string& owner,
                   const std::map<std::string, std::string>& values, std::vector<ScriptFieldChange>& changes) {
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        auto it = values.find(NumberedName("regscrBody", n));
        if (it == values.end()) continue;
        std::string text = it->second;
        // The comparison is made on the decoded text, so a value that differs from the current
        // script just in how it is escaped raises no question.
        UnescapeHex(text);
        // Names count from 1 and the array from 0, so "regscrBody1" is compared with bodies[0].
        if (text != bodies[static_cast<std::size_t>(n - 1)]) changes.push_back({owner, it->first, text});
    }
}

// The single-string counterpart of CollectBodies: a field FindStringValue does not find, or one
// equal to the current text, adds nothing.
void CollectString(const std::string& current, const char* field, const std::string& owner,
                   const std::map<std::string, std::string>& values, std::vector<ScriptFieldChange>& changes) {
    std::string text;
    if (FindStringValue(values, field, text) && text != current) changes.push_back({owner, field, text});
}

// The name of a "name = value" line, without the '~' of the escaped form; empty for another line.
std::string_view LineName(std::string_view line) {
    const std::size_t sep = line.find(" = ");
    if (sep == std::string_view::npos) return {};
    std::string_view name = line.substr(0, sep);
    // Without this, a script written in the escaped form, such as "~scriptAtNew = ...", would not
    // match its field name and would stay in the text when script lines are dropped.
    if (name.starts_with('~')) name.remove_prefix(1);
    return name;
}

// The text's lines with their line ends, each passed to keep.
template <class Keep>
std::string FilterLines(std::string_view text, Keep keep) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        // The line end belongs to the line, so what is kept comes out byte for byte, with CR LF
        // intact. A last line without a line end is still passed on.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(pos, end - pos);
        if (keep(line)) out.append(line);
        pos = end;
    }
    return out;
}

// The section a head line opens: 'a' "[appprop]", 't' "[typeprop name]" (name set), 0 another.
char SectionOf(std::string_view line, std::string& name) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("[appprop]")) return 'a';
    // The last ']' is taken, so a name may hold one itself: "[typeprop a]b]" gives "a]b". The name
    // starts at index 10, just after "[typeprop ", so "[typeprop txt]" has its bracket at 13 and
    // yields the 3 bytes "txt".
    const std::size_t close = line.rfind(']');
    if (!line.starts_with("[typeprop ") || close == std::string_view::npos || close < 10) return 0;
    name = std::string(line.substr(10, close - 10));
    return 't';
}

// The current scripts of a type the settings file names: the record held, or what the registry (else
// the "Default" values) would give a record made now.
std::unique_ptr<CTypeProp> StoredType(const std::string& name) {
    // The record is a temporary that is not put into the type array, so looking at a type during
    // an import does not make it a loaded one. The built-in defaults are used just when both
    // registry reads fail.
    auto record = std::make_unique<CTypeProp>(name);
    if (!record->LoadFromRegistry(name) && !record->LoadFromRegistry("Default")) record->SetDefaults();
    return record;
}

}  // namespace

// Registering the same name again returns the same format number, so copy and paste can each call
// this without keeping the number.
UINT TypePropClipboardFormat() { return RegisterClipboardFormat("CF_TYPEPROP"); }

// Reads the shared MIME database of the desktop: the user's data folder first, then the system
// ones. A folder without a readable "mime/globs2" is skipped, and with none at all the result is
// empty. The order is that of first appearance.
std::vector<std::string> SystemFileExtensions() {
    std::vector<std::string> folders;
    // An empty variable counts as unset, here and for XDG_DATA_DIRS below, and the usual default
    // folders then apply.
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home) folders.emplace_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user) folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    // Splits on colons and skips empty pieces. For "/a::/b" the pieces are "/a" (0 to 2), an empty
    // one at 3, and "/b" (4 to 6); pos then becomes 7, past the size of 6, which ends the loop.
    for (std::size_t pos = 0; pos <= list.size();) {
        std::size_t colon = list.find(':', pos);
        if (colon == std::string::npos) colon = list.size();
        if (colon > pos) folders.push_back(list.substr(pos, colon - pos));
        pos = colon + 1;
    }
    std::vector<std::string> extensions;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        std::string text;
        if (!ReadWholeFile(folder + "/mime/globs2", text)) continue;
        // "weight:type:glob[:flags]"; only globs of the form "*.ext" name an extension.
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            if (line.empty() || line[0] == '#') continue;
            const std::size_t a = line.find(':');
            // When the first colon is missing, b takes the same npos, so the single test below
            // covers a line with fewer than two colons.
            const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            // From "50:text/plain:*.txt" this leaves "*.txt", and the extension is "txt". A
            // compound one such as "*.tar.gz" passes as "tar.gz".
            std::string glob = line.substr(b + 1);
            if (const std::size_t flags = glob.find(':'); flags != std::string::npos) glob.resize(flags);
            if (!glob.starts_with("*.") || glob.size() < 3) continue;
            const std::string ext = glob.substr(2);
            // A further wildcard, a path separator or a blank means the rest is a pattern or not a
            // plain extension, so it is not offered in the list.
            if (ext.find_first_of("*?[]/\\ ") != std::string::npos) continue;
            // The names cross into the program as Shift-JIS; one without a code is left out.
            std::string sjis;
            if (!OsToSjis(ext.c_str(), sjis)) continue;
            // Several MIME types and several folders can name the same extension; the set admits
            // just the first, while the vector keeps the order.
            if (seen.insert(sjis).second) extensions.push_back(sjis);
        }
    }
    return extensions;
}

// ---- Scripts taken from outside ----------------------------------------------------------------------

bool IsTypeScriptField(std::string_view name) {
    int n = 0;
    return std::find(std::begin(kTypeScriptStrings), std::end(kTypeScriptStrings), name) != std::end(kTypeScriptStrings) ||
           IsRegisteredBody(name, n);
}

// The same decision for the "[appprop]" section, to be kept in step with CollectAppScriptChanges.
bool IsAppScriptField(std::string_view name) {
    int n = 0;
    return name == "startupScript" || IsRegisteredBody(name, n);
}

// Compares the incoming values with the record's present scripts and appends the differences.
// changes is not cleared, so one list can gather several types for a single question. Call it
// before the values are parsed into the record, as afterwards nothing would differ.
void CollectTypeScriptChanges(const CTypeProp& record, const std::map<std::string, std::string>& values,
                              std::vector<ScriptFieldChange>& changes) {
    const std::string& owner = record.GetName();
    CollectString(record.scriptAtNew, "scriptAtNew", owner, values, changes);
    CollectString(record.scriptAtOpen, "scriptAtOpen", owner, values, changes);
    CollectString(record.scriptAtSave, "scriptAtSave", owner, values, changes);
    CollectBodies(record.regscrBody, owner, values, changes);
}

void CollectAppScriptChanges(const CAppOptions& options, const std::map<std::string, std::string>& values,
                             std::vector<ScriptFieldChange>& changes) {
    CollectString(options.startupScript, "startupScript", kApplicationOwner, values, changes);
    CollectBodies(options.regscrBody, kApplicationOwner, values, changes);
}

// Returns true without a question when no script would change. Otherwise only Yes gives true, and
// No is the default button, so pressing Enter by habit leaves the scripts as they are.
bool ConfirmScriptChanges(const std::vector<ScriptFieldChange>& changes) {
    if (changes.empty()) return true;
    std::string text = kAskScripts;
    text += "\n";
    for (const ScriptFieldChange& change : changes) {
        // One line each, its control bytes shown as escapes, a long text cut on a character boundary.
        std::string shown;
        EscapeControlChars(shown, change.text);
        if (shown.size() > kShownScriptBytes) {
            std::size_t cut = 0;
            // Walks whole characters from the start, because a cut at a fixed byte could split a
            // two-byte one. With 119 bytes taken and a two-byte character next, 121 exceeds 120
            // and the cut stays at 119.
            while (cut < shown.size()) {
                const std::size_t step = IsLead(shown[cut]) && cut + 1 < shown.size() ? 2 : 1;
                if (cut + step > kShownScriptBytes) break;
                cut += step;
            }
            shown.resize(cut);
            shown += "...";
        }
        text.append("\n[").append(change.owner).append("] ").append(change.field).append(" = ").append(shown);
    }
    return AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Works on the settings of one type, which have no section heads; text with sections goes through
// GuardImportedScripts, which must know the section to choose the right fields.
std::string DropTypeScriptLines(std::string_view text) {
    return FilterLines(text, [](std::string_view line) { return !IsTypeScriptField(LineName(line)); });
}

// Works in two passes. The first compares every recognised section with the current settings and
// gathers the script changes into one question. With Yes, or with nothing to ask, the text is
// returned unchanged; otherwise the second pass copies it without the script lines. Nothing is
// applied here: the caller gets the text to import.
std::string GuardImportedScripts(std::string_view text, const CAppOptions& options, const CTypePropArray& types) {
    std::vector<ScriptFieldChange> changes;
    std::string name;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const char kind = text[pos] == '[' ? SectionOf(text.substr(pos, end - pos), name) : 0;
        pos = end;
        if (!kind) continue;
        // The section's body runs up to the next line that starts with '[' or to the end of the
        // text. The outer loop then continues at that head line, so no head is skipped.
        const std::size_t bodyStart = pos;
        while (pos < text.size() && text[pos] != '[') {
            const std::size_t next = text.find('\n', pos);
            pos = next == std::string_view::npos ? text.size() : next + 1;
        }
        CSettingsTextReader reader(text.substr(bodyStart, pos - bodyStart));
        std::map<std::string, std::string> values;
        ReadSectionValues(reader, values, false);
        if (kind == 'a') {
            CollectAppScriptChanges(options, values, changes);
            continue;
        }
        // A name that cannot be a type is refused by the reader itself.
        if (!IsValidTypeName(name)) continue;
        const CTypeProp* held = nullptr;
        // A loaded record comes before the registry, since it is the state in use now and may
        // differ from what was last saved.
        for (int i = 0; i < types.GetCount() && !held; ++i)
            if (types.GetAt(i)->GetName() == name) held = types.GetAt(i);
        std::unique_ptr<CTypeProp> stored;
        // stored owns the temporary record and lives until the end of this round of the loop,
        // which keeps held valid for the comparison below. A type that does not exist yet is thus
        // compared with what it would start with.
        if (!held) held = (stored = StoredType(name)).get();
        CollectTypeScriptChanges(*held, values, changes);
    }
    if (ConfirmScriptChanges(changes)) return std::string(text);
    // The lambda holds this by reference, so a head line sets the kind for the lines after it.
    // Lines ahead of the first head, and those of other sections, are kept.
    char section = 0;
    return FilterLines(text, [&section, &name](std::string_view line) {
        if (line.starts_with('[')) {
            section = SectionOf(line, name);
            return true;
        }
        const std::string_view field = LineName(line);
        if (section == 'a') return !IsAppScriptField(field);
        if (section == 't') return !IsTypeScriptField(field);
        return true;
    });
}

// ---- The dialog --------------------------------------------------------------------------------------

CTypeManagerDlg::CTypeManagerDlg(CWnd* parent) : CDialog(g_typeManagerDialogTemplate, parent) {}

std::string CTypeManagerDlg::EditText() const {
    std::string text;
    GetDlgItemText(kTmExtEdit, text);
    return text;
}

void CTypeManagerDlg::SetEditText(const std::string& text) { SetDlgItemText(kTmExtEdit, text.c_str()); }

// Fills the list with the system's extensions and the tree with the types as roots and their
// aliases as children. The pointers to the types and aliases must be set before the dialog is run.
BOOL CTypeManagerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // These buttons act on a selection or a typed name, and there is none yet; the selection and
    // edit handlers enable them later.
    for (int id : {kTmRegister, kTmAlias, kTmDelete, kTmChangeSettings, kTmCopy, kTmPaste}) GetDlgItem(id)->EnableWindow(FALSE);
    for (const std::string& ext : SystemFileExtensions()) List()->AddString(ext.c_str());
    HKEY key = nullptr;
    // Each subkey of "Settings" is a type, and its name is the type's name.
    const std::string path = GetProfileKey() + "\\Settings";
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        AfxMessageBox(kRegistryInvalid);
        return FALSE;
    }
    char buffer[257];
    for (DWORD index = 0;; ++index) {
        // RegEnumKeyEx overwrites the length with that of the name it returns, so the buffer's
        // size has to be set again for each call.
        DWORD length = sizeof buffer;
        const LONG rc = RegEnumKeyEx(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long for the buffer is passed over; continue still advances the index, so the
        // enumeration goes on with the next subkey.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        InsertSorted(std::string(buffer, length), TVI_ROOT);
    }
    RegCloseKey(key);
    // The aliases come after the types because FindRoot searches the tree itself. An alias whose
    // type has no root is not shown but stays in the map.
    if (m_pAliasMap) {
        for (const auto& [alias, type] : *m_pAliasMap)
            if (HTREEITEM root = FindRoot(type)) InsertSorted(alias, root);
    }
    return TRUE;
}

// Compares exactly, case included. Only the top level is searched, so an alias of the same name is
// not found here.
HTREEITEM CTypeManagerDlg::FindRoot(const std::string& name) const {
    CTreeCtrl* tree = Tree();
    for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item))
        if (tree->GetItemText(item) == name) return item;
    return nullptr;
}

// Searches the second level, under every root, because the caller knows the alias but not the type
// it belongs to.
HTREEITEM CTypeManagerDlg::FindAlias(const std::string& name) const {
    CTreeCtrl* tree = Tree();
    for (HTREEITEM root = tree->GetRootItem(); root; root = tree->GetNextSiblingItem(root))
        for (HTREEITEM item = tree->GetChildItem(root); item; item = tree->GetNextSiblingItem(item))
            if (tree->GetItemText(item) == name) return item;
    return nullptr;
}

// The children stay in the byte order of their texts, as the tree's sort would leave them.
HTREEITEM CTypeManagerDlg::InsertSorted(const std::string& text, HTREEITEM parent) {
    CTreeCtrl* tree = Tree();
    // TVI_FIRST remains when no sibling sorts before the new text. With "bmp" and "txt" present,
    // "cpp" stops at "txt" and goes in after "bmp".
    HTREEITEM after = TVI_FIRST;
    for (HTREEITEM item = parent == TVI_ROOT ? tree->GetRootItem() : tree->GetChildItem(parent); item;
         item = tree->GetNextSiblingItem(item)) {
        if (tree->GetItemText(item) > text) break;
        after = item;
    }
    return tree->InsertItem(text.c_str(), parent, after);
}

// The tree shows what is in the registry and the array what is loaded. A type can be in one
// without the other, so both are asked before a name counts as free.
bool CTypeManagerDlg::IsKnown(const std::string& name) const { return m_pTypes->Contains(name) || FindRoot(name); }

// With an alias selected, the answer is the type above it, which lets OnAlias and OnCopy work from
// either level. The result is null when nothing is selected.
HTREEITEM CTypeManagerDlg::SelectedType() const {
    CTreeCtrl* tree = Tree();
    HTREEITEM item = tree->GetSelectedItem();
    if (!item) return nullptr;
    HTREEITEM parent = tree->GetParentItem(item);
    return parent ? parent : item;
}

BOOL CTypeManagerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The list and the edit field are tested by id before the click test below, as their
    // notification codes have meanings of their own. A double click in the list acts as the
    // register button.
    if (id == kTmExtList) {
        if (code == LBN_SELCHANGE) OnListSelChange();
        if (code == LBN_DBLCLK) OnRegister();
        return TRUE;
    }
    if (id == kTmExtEdit) {
        if (code == EN_CHANGE) OnEditChange();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case kTmRegister: OnRegister(); return TRUE;
        case kTmAlias: OnAlias(); return TRUE;
        case kTmDelete: OnDelete(); return TRUE;
        case kTmChangeSettings: OnChangeSettings(); return TRUE;
        case kTmCopy: OnCopy(); return TRUE;
        case kTmPaste: OnPaste(); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CTypeManagerDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != static_cast<UINT_PTR>(kTmTypeTree)) return FALSE;
    if (hdr->code == TVN_SELCHANGED) OnTreeSelChange();
    else if (hdr->code == NM_DBLCLK) OnChangeSettings();
    else return FALSE;
    *result = 0;
    return TRUE;
}

// Sets the register and alias buttons from the list's selection and copies the selected text into
// the edit field. It also serves a change in the tree, since the alias button depends on both.
void CTypeManagerDlg::OnListSelChange() {
    CListBox* list = List();
    const int sel = list->GetCurSel();
    std::string listText;
    if (sel >= 0) list->GetText(sel, listText);
    HTREEITEM treeItem = Tree()->GetSelectedItem();
    GetDlgItem(kTmRegister)->EnableWindow(sel >= 0);
    // An alias needs an extension and a tree item to attach it to, and the two must not be the
    // same name.
    GetDlgItem(kTmAlias)->EnableWindow(sel >= 0 && treeItem &&
                                       !EqualIgnoringCase(listText, Tree()->GetItemText(treeItem)));
    // Two flags keep the list and the edit field from driving each other in a circle.
    // m_bEditDriving means the edit field moved the list, so what was typed must not be replaced;
    // m_bListWriting makes OnEditChange ignore the text written here.
    if (sel >= 0 && !m_bEditDriving) {
        m_bListWriting = true;
        SetEditText(listText);
        m_bListWriting = false;
    }
}

void CTypeManagerDlg::OnTreeSelChange() {
    const BOOL on = Tree()->GetSelectedItem() != nullptr;
    for (int id : {kTmDelete, kTmChangeSettings, kTmCopy, kTmPaste}) GetDlgItem(id)->EnableWindow(on);
    OnListSelChange();
}

void CTypeManagerDlg::OnEditChange() {
    // Text the list's selection wrote keeps the buttons as the list's rules just set them.
    if (m_bListWriting) return;
    const std::string text = EditText();
    GetDlgItem(kTmAlias)->EnableWindow(!text.empty());
    GetDlgItem(kTmRegister)->EnableWindow(!text.empty());
    if (text.empty()) return;
    // The last character typed, as the list box takes a typed character: the next item after the
    // selection (wrapping round) that begins with it, letters without case.
    std::size_t last = 0;
    // last ends on the first byte of the final character, so a two-byte character is searched for
    // whole rather than by its trail byte.
    for (std::size_t i = 0; i < text.size(); i += IsLead(text[i]) && i + 1 < text.size() ? 2 : 1) last = i;
    const std::string typed = ToLower(text.substr(last));
    CListBox* list = List();
    const int count = list->GetCount();
    const int from = list->GetCurSel();
    for (int k = 1; k <= count; ++k) {
        // Starts one past the selection and reaches the selected item last. With 5 items and from
        // 3, k = 1 gives 4 and k = 2 wraps to 0. With nothing selected from is -1, and k = 1 gives
        // 0.
        const int i = (from + k + count) % count;
        std::string item;
        list->GetText(i, item);
        if (ToLower(item).starts_with(typed)) {
            // If the search comes back to the selected item, the list stays put and the buttons
            // keep the states set above; otherwise OnListSelChange sets them again by the list's
            // rules.
            if (i != from) {
                list->SetCurSel(i);
                m_bEditDriving = true;
                OnListSelChange();
                m_bEditDriving = false;
            }
            break;
        }
    }
}

// Creates a type under the lower-case form of the typed name, saves it and adds it to the tree. An
// extension is either a type or an alias, so an alias of that name is removed on the way.
void CTypeManagerDlg::OnRegister() {
    const std::string name = ToLower(EditText());
    if (name.empty()) return;
    if (IsKnown(name)) {
        Message(kAlreadyRegistered, name);
        return;
    }
    if (Message(kAskRegister, name, MB_YESNOCANCEL) != IDYES) return;
    // The question box runs its own message loop, so the name may have been registered while it
    // was open; the check is therefore repeated after the answer.
    if (IsKnown(name)) {
        Message(kAlreadyRegistered, name);
        return;
    }
    std::string wanted = name;
    // GetTypeProp refuses, with its message, a name that cannot be a registry key of its own.
    CTypeProp* record = m_pTypes->GetTypeProp(wanted, true);
    if (!record) return;
    if (HTREEITEM alias = FindAlias(name)) {
        Tree()->DeleteItem(alias);
        if (m_pAliasMap) m_pAliasMap->erase(name);
    }
    record->SaveToRegistry();
    InsertSorted(name, TVI_ROOT);
    // The record is saved by now, so one no open document uses can leave memory and be loaded
    // again when needed. Removing it before the save would lose it.
    if (!theApp.IsTypeInUse(name.c_str())) m_pTypes->Remove(record);
}

// Attaches the typed name to the selected type, or to the parent type if an alias is selected. An
// alias that already exists moves: "log" under "txt" goes to "cpp" when "cpp" is selected. The
// refusals come first, so a rejected name leaves the old alias alone.
void CTypeManagerDlg::OnAlias() {
    const std::string name = ToLower(EditText());
    if (name.empty()) return;
    if (FindRoot(name)) {
        AfxMessageBox(kExtensionIsType);
        return;
    }
    HTREEITEM type = SelectedType();
    if (!type) return;
    // The stored form "alias=type," cannot give back an alias holding '=' or ',' or starting with a blank.
    if (name[0] == ' ' || name.find_first_of("=,") != std::string::npos) {
        ReportBadTypeName(name);
        return;
    }
    CTreeCtrl* tree = Tree();
    if (m_pAliasMap && m_pAliasMap->count(name)) {
        m_pAliasMap->erase(name);
        if (HTREEITEM old = FindAlias(name)) tree->DeleteItem(old);
    }
    const std::string typeName = tree->GetItemText(type);
    if (m_pAliasMap) (*m_pAliasMap)[name] = typeName;
    InsertSorted(name, type);
    tree->Expand(type, TVE_EXPAND);
}

// An alias is deleted at once. A type is deleted after a question, and not while it is in use or
// if it is "Default". In both cases the name goes back into the edit field, ready to be registered
// again.
void CTypeManagerDlg::OnDelete() {
    CTreeCtrl* tree = Tree();
    HTREEITEM item = tree->GetSelectedItem();
    if (!item) return;
    const std::string text = tree->GetItemText(item);
    if (tree->GetParentItem(item)) {
        tree->DeleteItem(item);
        if (m_pAliasMap) m_pAliasMap->erase(text);
        SetEditText(text);
    } else {
        if (text == "Default") {
            AfxMessageBox(kCannotDeleteDefault);
            return;
        }
        if (theApp.IsTypeInUse(text.c_str())) {
            Message(kTypeInUse, text);
            return;
        }
        if (Message(kAskDelete, text, MB_YESNOCANCEL) != IDYES) return;
        // The type may have come into use while the question was open, so this is tested again
        // just before the deletion.
        if (theApp.IsTypeInUse(text.c_str())) {
            Message(kTypeInUse, text);
            return;
        }
        HKEY key = nullptr;
        const std::string path = GetProfileKey() + "\\Settings";
        if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
            AfxMessageBox(kRegistryInvalid);
            return;
        }
        // The registry goes first, as it is the step that can fail; the loaded record, the aliases
        // and the tree items are touched only once it has succeeded.
        const bool deleted = RegDeleteKey(key, text.c_str()) == ERROR_SUCCESS;
        RegCloseKey(key);
        if (!deleted) {
            // The type stays as it was, in the registry and in the tree.
            Message(kDeleteFailed, text);
            return;
        }
        Message(kDeleted, text);
        for (int i = 0; i < m_pTypes->GetCount(); ++i) {
            if (m_pTypes->GetAt(i)->GetName() == text) {
                m_pTypes->Remove(m_pTypes->GetAt(i));
                // Removing a record changes the array being walked, so the loop ends here.
                break;
            }
        }
        // A deleted item cannot be asked for its sibling, so each round takes the first child that
        // is left. The text is read before the item is deleted, because it is the key of the alias
        // to erase.
        for (HTREEITEM child = tree->GetChildItem(item); child; child = tree->GetChildItem(item)) {
            if (m_pAliasMap) m_pAliasMap->erase(tree->GetItemText(child));
            tree->DeleteItem(child);
        }
        tree->DeleteItem(item);
        SetEditText(text);
    }
    CListBox* list = List();
    if (const int index = list->FindStringExact(-1, EditText().c_str()); index >= 0) {
        list->SetCurSel(index);
        // The edit field already holds the wanted name, so the list is kept from writing its own
        // text over it.
        m_bEditDriving = true;
        OnListSelChange();
        m_bEditDriving = false;
    }
    const BOOL typeSelected = Tree()->GetSelectedItem() != nullptr;
    for (int id : {kTmDelete, kTmChangeSettings, kTmCopy, kTmPaste}) GetDlgItem(id)->EnableWindow(typeSelected);
    OnEditChange();
}

// An alias is followed to its type, then the record is edited in place and saved. A record brought
// in just for this is released afterwards.
void CTypeManagerDlg::OnChangeSettings() {
    CTreeCtrl* tree = Tree();
    HTREEITEM item = tree->GetSelectedItem();
    if (!item) return;
    std::string name = tree->GetItemText(item);
    if (tree->GetParentItem(item) && m_pAliasMap) {
        auto it = m_pAliasMap->find(name);
        if (it != m_pAliasMap->end()) name = it->second;
    }
    // Must be read before GetTypeProp, which can load the record and so make every later test say
    // it was there.
    const bool loaded = m_pTypes->Contains(name);
    std::string wanted = name;
    CTypeProp* record = m_pTypes->GetTypeProp(wanted, false);
    // GetTypeProp can change wanted. A different name means the record is not that of the type
    // selected, and editing it would alter another type.
    if (!record || wanted != name) return;
    if (theApp.m_editTypeSheet) theApp.m_editTypeSheet(*record);
    record->SaveToRegistry();
    // Unlike copy and paste, this also asks whether the type is in use, so a record that an open
    // document has taken up in the meantime is kept.
    if (!loaded && !theApp.IsTypeInUse(name.c_str())) m_pTypes->Remove(record);
}

// Puts the type's settings on the clipboard in the text form OnPaste reads. From an alias it
// copies the type above it.
void CTypeManagerDlg::OnCopy() {
    HTREEITEM type = SelectedType();
    if (!type) return;
    const std::string name = Tree()->GetItemText(type);
    const bool loaded = m_pTypes->Contains(name);
    std::string wanted = name;
    CTypeProp* record = m_pTypes->GetTypeProp(wanted, false);
    if (!record || wanted != name) return;
    std::string text;
    record->FormatText(text);
    if (!OpenClipboard(GetSafeHwnd())) {
        AfxMessageBox(kOpenClipboardFailed);
    } else {
        if (!EmptyClipboard()) {
            AfxMessageBox(kEmptyClipboardFailed);
        } else {
            // The clipboard needs a movable block, which GHND gives, and the extra byte carries
            // the NUL that ends the text for the reader.
            HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
            if (void* bytes = block ? GlobalLock(block) : nullptr) {
                std::memcpy(bytes, text.c_str(), text.size() + 1);
                GlobalUnlock(block);
            }
            // Once SetClipboardData succeeds the system owns the block, so it must not be freed or
            // written here afterwards.
            if (!block || !SetClipboardData(TypePropClipboardFormat(), block)) AfxMessageBox(kSetClipboardFailed);
        }
        CloseClipboard();
    }
    if (!loaded) m_pTypes->Remove(record);
}

// Overwrites the selected type with the settings on the clipboard. An alias is refused, since it
// has no settings of its own. Two questions can come up: one for the change as a whole, and one
// when scripts would be changed.
void CTypeManagerDlg::OnPaste() {
    CTreeCtrl* tree = Tree();
    HTREEITEM item = tree->GetSelectedItem();
    if (!item) return;
    if (tree->GetParentItem(item)) {
        AfxMessageBox(kNoPasteOnAlias);
        return;
    }
    const std::string name = tree->GetItemText(item);
    const bool loaded = m_pTypes->Contains(name);
    std::string wanted = name;
    CTypeProp* record = m_pTypes->GetTypeProp(wanted, false);
    if (!record || wanted != name) return;
    if (!OpenClipboard(GetSafeHwnd())) {
        AfxMessageBox(kOpenClipboardFailed);
    } else {
        HANDLE block = GetClipboardData(TypePropClipboardFormat());
        if (!block) {
            AfxMessageBox(kNoTypeOnClipboard);
        } else if (Message(kAskPaste, name, MB_YESNOCANCEL) == IDYES) {
            // Any program can put a block here: it is read up to its size and its first NUL, never past.
            const auto* bytes = static_cast<const char*>(GlobalLock(block));
            std::string text = bytes ? std::string(bytes, GlobalSize(block)) : std::string();
            GlobalUnlock(block);
            if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
            std::map<std::string, std::string> values;
            for (std::size_t pos = 0; pos < text.size();) {
                const std::size_t end = text.find('\n', pos);
                if (end == std::string::npos) break;
                const std::string_view line(text.data() + pos, end - pos);
                if (const std::size_t sep = line.find(" = "); sep != std::string_view::npos)
                    values[std::string(line.substr(0, sep))] = std::string(line.substr(sep + 3));
                pos = end + 1;
            }
            std::vector<ScriptFieldChange> changes;
            // Must run while the record still holds its old scripts, because ParseText below
            // replaces them.
            CollectTypeScriptChanges(*record, values, changes);
            // Declining the scripts does not cancel the paste: their lines are removed, and the
            // other settings are still taken over.
            if (!ConfirmScriptChanges(changes)) text = DropTypeScriptLines(text);
            record->ParseText(text.c_str());
            // Saved first, so the registry holds the new settings before they are reapplied and
            // the change is announced.
            record->SaveToRegistry();
            theApp.ReapplyTypeSettings();
            theApp.BroadcastSettingsChanged(true);
            Message(kPasted, name);
        }
        CloseClipboard();
    }
    // A record loaded just for the paste is released on every path that reaches this point,
    // including a refusal or an empty clipboard. The saved copy in the registry remains.
    if (!loaded) m_pTypes->Remove(record);
}

// ---- The command -------------------------------------------------------------------------------------

void CZukaApp::OnTypeManager() {
    CTypeManagerDlg dialog(m_pMainWnd);
    // Both pointers are set before DoModal, since OnInitDialog already reads the aliases and the
    // handlers use the types without a null test.
    dialog.m_pTypes = &m_settingArray;
    dialog.m_pAliasMap = &m_settingArray.aliases;
    dialog.DoModal();
    m_settings.SaveSettings();
    ReapplyTypeSettings();
}
