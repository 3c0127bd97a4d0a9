// The ex setting commands: ":set" and ":lset" over the option table, the directory aliases of
// ":set ~", "type", "settype", the registered scripts and the vi key mappings.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/shell/shell_services.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"
#include "zuka/text/sjis.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/ex_internal.h"
#include "zuka/vi/vi.h"

namespace {

// set の引数が不正です。
constexpr const char* kBadSetArgument = "set \x82\xcc\x88\xf8\x90\x94\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42";
// tabstop は 2, 4, 8 のみ有効です。
constexpr const char* kBadTabStop = "tabstop \x82\xcd 2, 4, 8 \x82\xcc\x82\xdd\x97L\x8c\xf8\x82\xc5\x82\xb7\x81\x42";
// 値が不正です。
constexpr const char* kBadValue = "\x92l\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42";
// タイプ名に不正な文字が含まれています。
constexpr const char* kBadTypeName =
    "\x83^\x83\x43\x83v\x96\xbc\x82\xc9\x95s\x90\xb3\x82\xc8\x95\xb6\x8e\x9a\x82\xaa\x8a\xdc\x82\xdc\x82\xea\x82\xc4"
    "\x82\xa2\x82\xdc\x82\xb7\x81\x42";
// 引数に誤りがあります。
constexpr const char* kBadArgument = "\x88\xf8\x90\x94\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42";
// '%s' は存在しません。
constexpr const char* kNoSuchPath = "'%s' \x82\xcd\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 構文エラー： :[x]scr<0-9> {scriptFileName | #<vi command>}
constexpr const char* kScriptSyntax =
    "\x8d\x5c\x95\xb6\x83G\x83\x89\x81[\x81\x46 :[x]scr<0-9> {scriptFileName | #<vi command>}";
// ambiguous mapping です。
constexpr const char* kAmbiguousMapping = "ambiguous mapping \x82\xc5\x82\xb7\x81\x42";
constexpr const char* kNoSuchMapping = "No such mapping.";
constexpr const char* kEolUsage = ":set EOL=(CRLF|CR|LF|CRCRLF)";
constexpr const char* kCharcodeUsage = ":set charcode=(SJIS|JIS|EUC|UTF-8|UTF-16)";
constexpr const char* kSetTypeUsage = "usage: settype <ext>=<type>";

// A group of three bits that one option sets and clears together.
constexpr DWORD kTypeOptListMarks = 0x103000;
constexpr DWORD kTypeOptLogicalNumbersBit = 0x400000;
constexpr DWORD kTypeOptLayoutBit = 0x10000;
constexpr std::uint8_t kProtectBit = 0x2;

CAppOptions& Options() { return *ZukaAppCore().m_pOptions; }

void SkipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
}

// Type and alias names that could reach another registry key or file: '.', '/', '\' and control bytes.
bool IsBadName(const std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The second byte of a Shift-JIS character can have the value of '\', so both bytes are
        // skipped as a pair. A lead byte at the very end has no partner and goes through the plain
        // checks.
        if (IsSjisLeadByte(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c == '.' || c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// Returns whether the word changed, which lets callers skip the save or the new layout. With a
// mask of several bits, one set bit is enough to count as on.
bool SetBits(DWORD& word, DWORD mask, bool on) {
    const bool now = (word & mask) != 0;
    if (now == on) return false;
    word = on ? (word | mask) : (word & ~mask);
    return true;
}

// The type of the given name for the document; `chosen` marks it as the user's choice.
ExExit GiveType(CZukaView& v, std::string name, bool chosen) {
    // The name is checked before the lookup, so a refused name never reaches the setting array and
    // the document keeps its type.
    if (name.empty() || IsBadName(name)) return ExError(&v, kBadTypeName);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    CTypeProp* record = ZukaAppCore().m_settingArray.GetTypeProp(name, true);
    if (!record) return ExError(&v, kBadTypeName);
    CZukaDoc* doc = v.GetDocument();
    // The record belongs to the setting array, so false is passed here, where RunSet passes true
    // for a copy it allocated itself.
    doc->ReplaceTypeProp(record, false);
    doc->m_typeName = record->GetName();
    // Set for ":set" with a type but not for the "type" command, which passes false for `chosen`.
    if (chosen) doc->m_bTypeFixed = 1;
    v.FitLineLengthToWindow();
    return ExSuccess(&v);
}

// "~" lines: the directory aliases, the home folder and the script folder.
ExExit SetAlias(CZukaView& v, const char* p) {
    CAppSettings& settings = ZukaAppCore().m_settings;
    ++p;
    // A lone "~" lists the aliases. With text behind it but no '=', the command succeeds and
    // changes nothing.
    if (*p == '\0') {
        std::string text;
        settings.ListDirAliases(text);
        ShowOutput(false);
        if (!text.empty()) AppendOutput(text.data(), static_cast<int>(text.size()));
        return ExSuccess(&v);
    }
    SkipBlanks(p);
    const char* equals = std::strchr(p, '=');
    if (!equals) return ExSuccess(&v);
    std::string name(p, equals);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const char* value = equals + 1;
    SkipBlanks(value);
    if (IsBadName(name)) return ExError(&v, kBadTypeName);
    // An empty value removes the alias. This has to come before the path check, which an empty
    // path would fail.
    if (*value == '\0') {
        settings.RemoveDirAlias(name.c_str());
        return ExSuccess(&v);
    }
    // The file-status query, not access(): tests and root users would pass any access check.
    struct stat info{};
    if (::stat(value, &info) != 0) {
        std::string text = kNoSuchPath;
        // The path is put in by replacing text rather than by a format call, so a '%' in it is
        // copied as it stands.
        text.replace(text.find("%s"), 2, value);
        return ExError(&v, text.c_str());
    }
    // "~=dir" sets the home folder and "~zs=dir" the script folder; any other name becomes an
    // alias. The name zs is therefore never stored as an alias here.
    if (name.empty())
        Options().homeDir = value;
    else if (name == "zs")
        Options().scriptDir = value;
    else
        settings.SetDirAlias(name.c_str(), value);
    settings.SaveSettings();
    return ExSuccess(&v);
}

// A valued option shown as "  name=value".
ExExit ShowValue(CZukaView& v, const ViSetOptionDef& row) {
    // The ids have to agree with those in ListSetOptions, which prints the same values for the
    // full list. An id without a case shows an empty value, and a missing type record shows 0 for
    // the numbers.
    CZukaDoc* doc = v.GetDocument();
    CTypeProp* type = v.m_pTypeProp;
    std::string value;
    switch (row.id) {
    case 14: doc->GetCharsetName(value); break;
    case 13: doc->GetNewlineName(value); break;
    case 4: value = std::to_string(type ? type->TabStop() : 0); break;
    case 7: value = std::to_string(type ? type->lineLength : 0); break;
    case 16: value = type ? type->GetName() : doc->m_typeName; break;
    case 12: value = Options().tagsFiles; break;
    case 23: value = Options().grepDir; break;
    case 21: value = std::to_string(Options().fillCoulmn); break;
    default: break;
    }
    return ExReport(&v, ("  " + std::string(row.name) + "=" + value).c_str());
}

// Switches use `on` and ignore the value; valued options read `value`, which is never null.
// Numbers are checked before they are stored, so a refused one leaves the setting as it was.
ExExit ApplyOption(CZukaView& v, const ViSetOptionDef& row, bool on, const char* value) {
    CZukaDoc* doc = v.GetDocument();
    CTypeProp* type = v.m_pTypeProp;
    CAppOptions& options = Options();
    // The cases for these ids go through the type record without a test of their own. A new option
    // that uses the record must be added to this condition.
    const bool needType = row.id <= 7 || row.id == 18 || row.id == 20;
    if (needType && !type) return ExError(&v, kBadSetArgument);
    switch (row.id) {
    case 0: v.ListSetOptions(); break;
    case 1: case 3: case 2: case 6:
        // The layout is redone only when a bit really changed, since FitLineLengthToWindow also
        // saves the type and may touch every document.
        if (SetBits(type->option, row.mask, on)) v.FitLineLengthToWindow();
        break;
    case 5: SetBits(type->option, row.mask, on); break;
    case 4: {
        // Text that is not a number reads as 0 and is refused by the same test as a wrong width.
        const int width = std::atoi(value);
        if (width != 2 && width != 4 && width != 8) return ExError(&v, kBadTabStop);
        type->tabStop = static_cast<BYTE>(width);
        v.FitLineLengthToWindow();
        // The column of the cursor depends on the tab width, so it is worked out again from the
        // unchanged offset, after the new settings are applied.
        v.m_cursorColumn = v.OffsetToColumn(v.m_cursor.line, v.m_cursor.offset);
        v.EnsureCursorVisible(false);
        v.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE);
        break;
    }
    case 7: {
        const long length = std::strtol(value, nullptr, 10);
        if (length <= 0) return ExError(&v, kBadValue);
        // A fixed line length and wrapping at the window exclude each other: the window bit goes
        // off and the layout bit on, so that the length takes effect.
        type->option = (type->option & ~kTypeOptWrapAtWindow) | kTypeOptLayoutBit;
        type->lineLength = static_cast<DWORD>(length);
        ++doc->m_changeCount;
        v.FitLineLengthToWindow();
        break;
    }
    case 8:
        if (SetBits(options.editOptions, row.mask, on)) ZukaAppCore().m_settings.SaveSettings();
        break;
    case 9: case 10: case 17: case 24: SetBits(options.findOptions, row.mask, on); break;
    case 15: case 19: case 22: SetBits(options.viOptions, row.mask, on); break;
    case 11: {
        const std::uint8_t was = doc->m_file.m_protect;
        // Only the protect bit changes and the other bits of the byte are kept; comparing with the
        // old value spares the indicator an update when nothing changed.
        doc->m_file.m_protect = on ? (was | kProtectBit) : (was & ~kProtectBit);
        if (was != doc->m_file.m_protect) ZukaAppCore().UpdateAccessIndicator(v.GetReadOnlyState());
        break;
    }
    case 12:
        options.tagsFiles = value;
        // SplitTagsFiles takes no argument and works on the options object, so it must follow the
        // assignment.
        options.SplitTagsFiles();
        ZukaAppCore().m_settings.SaveSettings();
        break;
    case 13:
        if (!doc->SetNewlineByName(value)) return ExError(&v, kEolUsage);
        break;
    case 14:
        if (!doc->SetCharsetByName(value)) return ExError(&v, kCharcodeUsage);
        doc->UpdateAllViews(nullptr);
        break;
    // GiveType refits the layout and reports by itself, so its result is returned directly.
    case 16: return GiveType(v, value, true);
    case 18:
        // Written without SetBits, which would take a partly set group as already on and leave its
        // other bits clear.
        type->option = on ? (type->option | kTypeOptListMarks) : (type->option & ~kTypeOptListMarks);
        v.FitLineLengthToWindow();
        break;
    case 20:
        if (!on) {
            // Switching off clears only the window bit; the layout bit stays, so the text remains
            // in layout mode.
            if (SetBits(type->option, kTypeOptWrapAtWindow, false)) v.FitLineLengthToWindow();
        } else {
            if ((type->option & (kTypeOptWrapAtWindow | kTypeOptLayoutBit)) != (kTypeOptWrapAtWindow | kTypeOptLayoutBit))
                type->option |= kTypeOptWrapAtWindow | kTypeOptLayoutBit;
            // Runs even when both bits were already set, so giving the option again fits the text
            // to the window's present width.
            v.FitLineLengthToWindow();
        }
        break;
    case 21: {
        const long column = std::strtol(value, nullptr, 10);
        // strtol gives 0 for text without a number, so this refuses such text as well as a typed
        // 0.
        if (column == 0) return ExError(&v, kBadValue);
        options.fillCoulmn = static_cast<BYTE>(column);  // one byte, as it is stored
        ZukaAppCore().m_settings.SaveSettings();
        break;
    }
    case 23:
        options.grepDir = value;
        ZukaAppCore().m_settings.SaveSettings();
        break;
    case 25:
        // The stored flag is turned into a bool before the comparison, so any nonzero value counts
        // as on and settings are saved only on a real change.
        if ((ZukaAppCore().m_bBeep != 0) != on) {
            ZukaAppCore().m_bBeep = on ? 1 : 0;
            ZukaAppCore().m_settings.SaveSettings();
        }
        break;
    case 26:
        if (ZukaAppCore().m_settings.mmcp != on) {
            ZukaAppCore().m_settings.mmcp = on;
            ZukaAppCore().m_settings.SaveSettings();
        }
        break;
    default: return ExError(&v, kBadSetArgument);
    }
    return ExSuccess(&v);
}

// Takes a blank argument as a request for the list and "~" as an alias line; the rest is an
// optional "no", an option name and, for valued options, '=' with a value or '?'. The syntax is
// checked before a private type is made, so a malformed command leaves the document's type alone.
ExExit RunSet(CZukaView& v, const char* argument, bool privateType) {
    const char* p = argument;
    SkipBlanks(p);
    if (*p == '\0') {
        v.ListSetOptions();
        return ExSuccess(&v);
    }
    if (*p == '~') return SetAlias(v, p);
    bool negated = false;
    // The prefix is cut off before the lookup, so the table is searched for what follows "no".
    if (p[0] == 'n' && p[1] == 'o') {
        negated = true;
        p += 2;
    }
    // The lookup moves p past the name, and the checks below depend on p standing on the character
    // behind it.
    const ViSetOptionDef* row = LookUpSetOption(&p);
    if (!row) return ExError(&v, kBadSetArgument);
    const bool valued = (row->kind & kSetValued) != 0;
    if (!valued && *p != '\0') return ExError(&v, kBadSetArgument);
    // A valued option may be followed by nothing, '=' or '?', and cannot be negated, as there is
    // no value that "no" could stand for.
    if (valued && ((*p != '\0' && *p != '=' && *p != '?') || negated)) return ExError(&v, kBadSetArgument);
    // lset works on a private copy of the document's type, dropped again when the command fails.
    CZukaDoc* doc = v.GetDocument();
    CTypeProp* const old = doc->m_pTypeProp;
    CTypeProp* made = nullptr;
    // A document that already owns its type keeps it, so a second ":lset" adds to the first one's
    // changes instead of starting afresh.
    if (privateType && !doc->m_bOwnsTypeProp && old) {
        auto copy = std::make_unique<CTypeProp>(old->GetName());
        copy->SetDefaults();
        // The copy is filled from the defaults and then from the registry under the old type's
        // name, not from the old record in memory. The order lets stored values replace the
        // defaults.
        copy->LoadFromRegistry(old->GetName());
        // Ownership passes to the document, which is told so by the true in the next call; the raw
        // pointer is kept only for the comparison at the end.
        made = copy.release();
        doc->ReplaceTypeProp(made, true);
    }
    ExExit exit;
    // "name" and "name?" both show the value. In the other branch p stands on '=' for a valued
    // option, so p + 1 is the value, which may be empty.
    if (valued && (*p == '\0' || *p == '?'))
        exit = ShowValue(v, *row);
    else
        exit = ApplyOption(v, *row, !negated, valued ? p + 1 : "");
    // The document may hold another type by now, as the type option replaces it, and then `made`
    // may be gone. It is therefore only compared, never dereferenced, and the old type is put back
    // only over this copy.
    if (exit == ExExit::kError && made && doc->m_pTypeProp == made) doc->ReplaceTypeProp(old, false);
    return exit;
}

}  // namespace

ExExit CZukaView::SetOption(const char* argument, bool privateType) { return RunSet(*this, argument, privateType); }

// Makes changed type settings take effect: saves a shared record, works out the wrap width in
// characters and applies the settings to the views. Callers change the record first and call this
// afterwards.
void CZukaView::FitLineLengthToWindow() {
    CZukaDoc* doc = GetDocument();
    // A private copy (":lset") stays this document's: saving it would change the shared type.
    if (m_pTypeProp && !(doc && doc->m_bOwnsTypeProp)) m_pTypeProp->SaveToRegistry();
    // A client width of 800 and a character width of 8 give 100 - 6 = 94 columns, or 88 with line
    // numbers. The lower bound of 1 prevents a division by zero, and the result never falls below
    // 10.
    int width = m_clientWidth / std::max(m_charWidth, 1) - 6;
    if (m_pTypeProp && (m_pTypeProp->option & kTypeOptLineNumbers) && !IsOutputView()) width -= 6;
    m_wrapWidth = std::max(width, 10);
    if (doc && doc->m_bOwnsTypeProp) {
        // Re-applying every document would pick this one's type by its extension again and free the
        // private copy under its views; only its own views take the changed record.
        for (CViewObserver* observer : doc->GetViews())
            if (auto* view = dynamic_cast<CZukaView*>(observer); view && view->GetLayout()) {
                // Observers of other kinds and views without a layout are passed over. The record
                // is put in place before the metrics and settings calls, so that they work with
                // the new one.
                view->m_pTypeProp = doc->m_pTypeProp;
                view->m_layoutGeneration = 0xFFFFFFFF;
                view->RecalcMetrics();
                view->ApplyTypeSettings(&doc->m_lines, view->GetLayout());
            }
        return;
    }
    // Here the document owns no private type, and since other documents may use the same record,
    // the settings are applied for the whole application.
    ZukaAppCore().ReapplyTypeSettings();
}

// Builds the whole list as one text from the option table, whose end is a row with a null name.
// Switches print as "  name" or "noname", which keeps the names in one column.
void CZukaView::ListSetOptions() {
    CZukaDoc* doc = GetDocument();
    const CTypeProp* type = m_pTypeProp;
    const CAppOptions& options = Options();
    std::string text = "\n:set all\n";
    for (const ViSetOptionDef* row = g_viSetOptions; row->name; ++row) {
        // Alias rows are left out, so the list does not show an option again under its other name.
        if (row->kind & kSetAlias) continue;
        if (row->kind & kSetValued) {
            std::string value;
            // Has to offer the same ids as ShowValue; a valued option without a case here is
            // listed with nothing after the '='.
            switch (row->id) {
            case 14: doc->GetCharsetName(value); break;
            case 13: doc->GetNewlineName(value); break;
            case 16: value = type ? type->GetName() : doc->m_typeName; break;
            case 12: value = options.tagsFiles; break;
            case 23: value = options.grepDir; break;
            case 4: value = std::to_string(type ? type->TabStop() : 0); break;
            case 7: value = std::to_string(type ? type->lineLength : 0); break;
            case 21: value = std::to_string(options.fillCoulmn); break;
            default: break;
            }
            text += "  " + std::string(row->name) + "=" + value + "\n";
            continue;
        }
        bool on = false;
        // The place bits in the row's kind tell which word holds the switch. A new place needs a
        // case here, or its switches are always listed as off.
        switch (row->kind & kSetPlaceMask) {
        case 0x00: on = type && (type->option & row->mask); break;
        // Two settings without a mask share this place: id 25 is the beep, and any other id reads
        // mmcp.
        case 0x02: on = row->id == 25 ? ZukaAppCore().m_bBeep != 0 : ZukaAppCore().m_settings.mmcp; break;
        case 0x04: on = (options.findOptions & row->mask) != 0; break;
        case 0x08: on = (doc->m_file.m_protect & row->mask) != 0; break;
        case 0x10: on = (options.editOptions & row->mask) != 0; break;
        case 0x20: on = (options.viOptions & row->mask) != 0; break;
        default: break;
        }
        text += (on ? "  " : "no") + std::string(row->name) + "\n";
    }
    ZukaAppCore().m_settings.ListDirAliases(text);
    ShowOutput(false);
    AppendOutput(text.data(), static_cast<int>(text.size()));
}

// Stores a script body in one of ten slots without running it. The change is saved at once, with
// the document's type or with the application's settings.
ExExit CZukaView::SetRegisteredScript(const char* argument, bool perType) {
    const char* p = argument;
    if (!(*p >= '0' && *p <= '9')) return ExError(this, kScriptSyntax);
    // The digits follow the keyboard: 1 to 9 are slots 0 to 8, and 0 is slot 9. So "3 body" puts
    // "body" into slot 2.
    const int slot = *p == '0' ? 9 : *p - '1';
    ++p;
    SkipBlanks(p);
    // A digit alone is a syntax error, so a slot can be overwritten this way but not emptied.
    if (*p == '\0') return ExError(this, kScriptSyntax);
    if (perType) {
        if (!m_pTypeProp) return ExError(this, kScriptSyntax);
        m_pTypeProp->regscrBody[slot] = p;
        m_pTypeProp->SaveToRegistry();
    } else {
        Options().regscrBody[slot] = p;
        ZukaAppCore().m_settings.SaveSettings();
    }
    return ExSuccess(this);
}

ExExit ex::Set(ExCommandArgs& a) { return a.view->SetOption(a.argument, false); }
ExExit ex::LocalSet(ExCommandArgs& a) { return a.view->SetOption(a.argument, true); }

// Without an argument it reports the type, falling back on the name kept in the document when the
// view has no record. With "=name" it changes the type, but does not mark it as the user's choice.
ExExit ex::Type(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    const char* p = a.argument;
    SkipBlanks(p);
    if (*p == '\0') {
        const std::string name = v.m_pTypeProp ? v.m_pTypeProp->GetName() : v.GetDocument()->m_typeName;
        return ExReport(&v, ("type = " + name).c_str());
    }
    if (*p != '=') return ExError(&v, kBadArgument);
    ++p;
    SkipBlanks(p);
    return GiveType(v, p, false);
}

// Splits at the first '=' and keeps blanks on both sides as part of the names. "txt=" removes the
// entry for txt, while an empty extension is refused with the usage text.
ExExit ex::SetType(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    const char* equals = std::strchr(a.argument, '=');
    if (!equals || equals == a.argument) return ExError(&v, kSetTypeUsage);
    const std::string extension(a.argument, equals);
    const std::string type = equals + 1;
    auto& aliases = ZukaAppCore().m_settingArray.aliases;
    if (type.empty())
        aliases.erase(extension);
    else
        aliases[extension] = type;
    return ExSuccess(&v);
}

// The command word holds letters only, so "scr3 body" arrives as "script" with "3 body".
ExExit ex::Script(ExCommandArgs& a) { return a.view->SetRegisteredScript(a.argument, false); }
ExExit ex::TypeScript(ExCommandArgs& a) { return a.view->SetRegisteredScript(a.argument, true); }

// With no argument it lists the mappings. Otherwise the first word is the left side and everything
// after the blanks is the right side, inner blanks included.
ExExit ex::Map(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    CViKeyMap& map = ZukaAppCore().m_viKeyMap;
    const char* p = a.argument;
    if (*p == '\0') {
        std::string text = "map:\n";
        map.List(text, true);
        ShowOutput(false);
        AppendOutput(text.data(), static_cast<int>(text.size()));
        return ExSuccess(&v);
    }
    const char* blank = p;
    while (*blank && *blank != ' ' && *blank != '\t') ++blank;
    // A left side with nothing behind it is accepted and changes nothing.
    if (*blank == '\0') return ExSuccess(&v);
    const std::string lhs(p, blank);
    SkipBlanks(blank);
    // A refused mapping returns before the save, so the profile is written only after a successful
    // change.
    if (!map.Add(lhs, blank)) return ExReport(&v, kAmbiguousMapping);
    map.SaveToProfile();
    return ExSuccess(&v);
}

ExExit ex::Unmap(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    CViKeyMap& map = ZukaAppCore().m_viKeyMap;
    // The whole argument is taken as the left side, so a trailing blank would count as part of it.
    // As in Map, the profile is written only when something changed.
    if (!map.Remove(a.argument)) return ExReport(&v, kNoSuchMapping);
    map.SaveToProfile();
    return ExSuccess(&v);
}
