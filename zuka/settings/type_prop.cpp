// The file-type record: defaults, its registry subkey, its text form, and the data derived from it (the
// screen font, the compiled outline pattern, the tab positions).
#include "zuka/settings/type_prop.h"
#include "zuka/settings/settings_io.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/base/hooks.h"
#include "platform/base/registry.h"
#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_settings.h"

namespace {

// SetupLogFont puts this face in place of an empty jFontFace or eFontFace.
constexpr const char* kGothicFace =
    "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */;
constexpr const char* kMinchoFace = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9" /* ＭＳ 明朝 */;
constexpr const char* kDefaultBullets =
    "\x81\x45\x2c\x81\x9b\x2c\x81\x9c\x2c\x81\x9d\x2c\x81\x9e\x2c\x81\x9f\x2c\x81\xa0\x2c\x81\xa1\x2c\x81\xa2"
    "\x2c\x81\xa3\x2c\x81\xa4\x2c\x81\xa5\x2c\x81\xa6\x2c\x81\x99\x2c\x81\x9a" /* ・,○,●,◎,◇,◆,□,■,△,▲,▽,▼,※,☆,★ */;
constexpr const char* kDefaultNumPrefix =
    "\x91\xe6\x2c\x81\x98\x2c\x81\x69\x2c\x28\x2c\x81\x79\x2c\x81\x6d\x2c\x5b\x2c\x81\x9b\x2c\x81\x9c\x2c\x81"
    "\x9d\x2c\x81\x9e\x2c\x81\x9f\x2c\x81\xa0\x2c\x81\xa1" /* 第,§,（,(,【,［,[,○,●,◎,◇,◆,□,■ */;
constexpr const char* kDefaultNumSuffix =
    "\x95\x94\x2c\x8f\xcd\x2c\x90\xdf\x2c\x81\x6a\x2c\x29\x2c\x81\x7a\x2c\x81\x6e\x2c\x5d" /* 部,章,節,）,),】,］,] */;
constexpr const char* kDefaultKeyWords =
    "\x5b\x83\x6f\x83\x4f\x5d\x20\x2c\x5b\x96\xe2\x91\xe8\x5d\x20\x2c\x5b\x54\x6f\x44\x6f\x5d\x20\x2c\x5b\x8e"
    "\x64\x97\x6c\x5d\x20\x2c\x5b\x97\x76\x96\x5d\x5d\x20" /* [バグ] ,[問題] ,[ToDo] ,[仕様] ,[要望]  */;
constexpr const char* kBadRegexp =
    "\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"
    /* 正規表現に誤りがあります。 */;

// Of the option bits named in the header, this sets only TYPE_OPT_LINE_NUMBERS, so a default
// record shows line numbers; kDefaultPrtOption leaves TYPE_PRT_LINE_NUMBERS clear, so its printout
// has none.
constexpr DWORD kDefaultOption = 0x28123e1b;
constexpr DWORD kDefaultPrtOption = 0x134;
constexpr COLORREF kRulerColor = 0x00c0c0c0;
// The one colour that does not fall back to 0 when ReadRegistryValues finds no stored value. It
// counts from 1, so it is colors[23].
constexpr int kRulerColorNumber = 24;
// More rules than any type sheet makes; a damaged count must not keep the reader busy for hours.
constexpr DWORD kMaxStoredKeywordRules = 4096;
// TEXTMETRIC::tmPitchAndFamily bit of a TrueType font.
constexpr BYTE kTmpfTrueType = 0x04;

// SetupLogFont scales by the value current when it runs, so a record's m_logFont keeps its old
// height until SetupLogFont runs on that record again.
int g_logPixelsY = 96;

// Values with the top bit set come out negative: 0xFFFFFFFF is written as -1.
std::string Signed(DWORD value) { return std::to_string(static_cast<std::int32_t>(value)); }


}  // namespace

bool IsValidTypeName(std::string_view name) {
    // Finding no character other than a blank covers the empty name as well.
    if (name.find_first_not_of(' ') == std::string_view::npos) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (isDBCSLeadByte(c)) {
            if (i + 1 >= name.size() || static_cast<unsigned char>(name[i + 1]) < 0x40) return false;
            // Steps over the trail byte so that the next round does not test it. A character such
            // as 0x83 0x5C would otherwise be refused for holding a backslash.
            ++i;
        } else if (c < 0x20 || c == 0x7f || c == '\\' || c == '/') {
            return false;
        }
    }
    return true;
}

void ReportBadTypeName(const std::string& name) {
    std::string shown;
    EscapeControlChars(shown, name);
    // The escaped name can be longer than the name, so the buffer is sized from the escaped text.
    // The two bytes of %s in the format are counted too, which leaves slightly more room than the
    // message needs.
    std::vector<char> text(shown.size() + std::strlen(kBadTypeNameFormat) + 1);
    std::snprintf(text.data(), text.size(), kBadTypeNameFormat, shown.c_str());
    AfxMessageBox(text.data());
}

int GetScreenLogPixelsY() { return g_logPixelsY; }

void SetScreenLogPixelsY(int dpi) {
    // A density of zero or less is ignored and the last good value stays, since font heights are
    // multiplied by it.
    if (dpi > 0) g_logPixelsY = dpi;
}

// The fields start at zero or empty and nothing derived is built yet; SetDefaults, CopyFrom,
// LoadFromRegistry or ApplyValues has to run before the font is usable.
CTypeProp::CTypeProp(std::string name) : m_name(std::move(name)) {}

CTypeProp::~CTypeProp() { m_validWord = 0; }

void CTypeProp::SetDefaults() {
    option = kDefaultOption;
    olOption = 0;
    prtOption = kDefaultPrtOption;
    editOption = 0;
    lineLength = 80;
    lineCmntColumn = 0;
    charCode = 0;
    lineNumWidth = 6;
    // The width and the line height below are written out, not computed. They must agree with
    // RecomputeFontSizes: 12 / 2 = 6, and a line space of 0 plus 12 gives 12.
    fontHeightPnt = 12;
    fontWidthPnt = 6;
    lineSpace = 0;
    lineHeight = 12;
    tabStop = 4;
    olIconType = 0;
    keisenType = 0;
    fs_lc_cc = 1;
    printFontSize = 10;
    printLineSpace = 10;
    printLineCount = 60;
    printCharCount = 80;
    printHeadLines = 2;
    printFootLines = 2;
    printCenterMargin = 2;
    printTopMargin = 2;
    printBottomMargin = 0;
    printLeftMargin = 2;
    printRightMargin = 2;
    blsSpaceCount = 1;
    seqnumIndent = 0;
    kinsoku = 1;
    maxLineLength = 1;
    std::copy(std::begin(g_typePropDefaultColors), std::end(g_typePropDefaultColors), colors.begin());
    // Only the print faces are reset. The screen faces jFontFace and eFontFace keep their values,
    // and SetupLogFont fills them in only when they are empty.
    print_jFontFace = kMinchoFace;
    print_eFontFace = "Courier New";
    blsString = kDefaultBullets;
    numPrefix = kDefaultNumPrefix;
    numSuffix = kDefaultNumSuffix;
    keyWords = kDefaultKeyWords;
    printHeader = " &f &rpage &p (&d &t) ";
    printFooter.clear();
    rwSetName.clear();
    rwSetName2.clear();
    rwSetName3.clear();
    SetupLogFont();
}

void CTypeProp::SetCCommentDefaults() {
    editOption = 0x1f;
    openCmntStr = "/*";
    closeCmntStr = "*/";
    lineCmntStr = "//";
}

void CTypeProp::SetHtmlCommentDefaults() {
    // Added to the flags already present, so a later SetDefaults, which assigns option afresh,
    // removes it.
    option |= TYPE_OPT_HTML;
    openCmntStr = "<!--";
    closeCmntStr = "-->";
}

void CTypeProp::CopyFrom(const CTypeProp& other) {
    if (&other == this) return;
    // A field listed in one of the three tables is copied with no further work here; a member
    // outside them needs its own line below.
    for (const TypePropDwordDef* row = g_typePropDwordDefs; row->name; ++row) this->*row->field = other.*row->field;
    for (const TypePropByteDef* row = g_typePropByteDefs; row->name; ++row) this->*row->field = other.*row->field;
    for (const TypePropStringDef* row = g_typePropStringDefs; row->name; ++row)
        this->*row->field = other.*row->field;
    colors = other.colors;
    shortText = other.shortText;
    shortTextSel = other.shortTextSel;
    regscrTitle = other.regscrTitle;
    regscrBody = other.regscrBody;
    m_tabPositions = other.m_tabPositions;
    m_keywordRules = other.m_keywordRules;
    // The width becomes half the height again, whatever measured width painting may have stored in
    // the source record.
    RecomputeFontSizes();
    SetupLogFont();
    // The compiled pattern has a single owner and cannot be shared, so the copy compiles its own
    // from the copied olOption and olRegexpPat. This must follow the table loops that bring those
    // in.
    CompileOutlinePattern();
}

void CTypeProp::RecomputeFontSizes() {
    // Integer division, so a height of 11 gives a width of 5. The line height is cut to one byte,
    // so a sum above 255 wraps.
    fontWidthPnt = static_cast<BYTE>(fontHeightPnt / 2);
    lineHeight = static_cast<BYTE>(lineSpace + fontHeightPnt);
}

// ---- Registry -------------------------------------------------------------------------------------

bool CTypeProp::LoadFromRegistry(const std::string& name) {
    // A record is some hundred values: read under one look at the hive, not a lock round each.
    CRegReadScope reads;
    HKEY settings = OpenSettingsKey();
    if (!settings) return false;
    // A name that is no key of its own would read another key's values.
    HKEY key = nullptr;
    // The name is tested first, so a bad one never reaches RegOpenKeyEx. The record's own m_name
    // does not change: after loading "Default", SaveToRegistry still writes to the record's own
    // subkey.
    const bool found = IsValidTypeName(name) &&
                       RegOpenKeyEx(settings, name.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    // Closed before the result is looked at, so that both outcomes release the parent key.
    RegCloseKey(settings);
    // Up to here no field has been touched, so a failed load leaves the record as it was.
    if (!found) return false;
    ReadRegistryValues(key);
    RegCloseKey(key);
    return true;
}

bool CTypeProp::SaveToRegistry() const {
    if (!IsValidTypeName(m_name)) {
        ReportBadTypeName(m_name);
        return false;
    }
    HKEY settings = OpenSettingsKey();
    if (!settings) return false;
    HKEY key = nullptr;
    // Opens the subkey if it exists and creates it if not. Values already in it that
    // WriteRegistryValues does not name stay there.
    const LONG rc = RegCreateKeyEx(settings, m_name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr);
    RegCloseKey(settings);
    if (rc != ERROR_SUCCESS) return false;
    const bool done = WriteRegistryValues(key);
    RegCloseKey(key);
    return done;
}

bool CTypeProp::ReadRegistryValues(HKEY key) {
    DWORD value = 0;
    // A missing value sets the field to 0 instead of leaving it alone, unlike ApplyValues. The
    // mask drops bits the row does not allow.
    for (const TypePropDwordDef* row = g_typePropDwordDefs; row->name; ++row)
        this->*row->field = QueryDword(key, row->name, value) ? value & row->mask : 0;
    // Only the low byte of a stored number is kept, so 300 would be read as 44.
    for (const TypePropByteDef* row = g_typePropByteDefs; row->name; ++row)
        this->*row->field = static_cast<BYTE>(QueryDword(key, row->name, value) ? value : row->defaultValue);
    if (fontHeightPnt == 0) {
        // Records of older versions kept the size under other names.
        if (QueryDword(key, "fontHeight", value)) fontHeightPnt = static_cast<BYTE>(value);
        if (QueryDword(key, "fontWidth", value)) fontWidthPnt = static_cast<BYTE>(value);
        // Reached when neither the current nor the older name gives a size. The text form uses 4
        // in the same case, in ApplyValues.
        if (fontHeightPnt == 0) fontHeightPnt = 10;
    }
    // Has to follow the size fallback above, because width and line height are worked out from the
    // final fontHeightPnt.
    RecomputeFontSizes();
    if (printCharCount == 0) printCharCount = 80;
    if (printCenterMargin == 0) printCenterMargin = 2;
    for (int n = 1; n <= kTypePropColorCount; ++n) {
        if (!QueryDword(key, NumberedName("color", n).c_str(), colors[n - 1]))
            colors[n - 1] = n == kRulerColorNumber ? kRulerColor : 0;
    }
    // Emptied first, so that the rules read below replace the old list instead of extending it.
    m_keywordRules.RemoveAll();
    DWORD ruleCount = 0;
    QueryDword(key, "nKwSet", ruleCount);
    std::string text;
    // The limit also keeps n small enough for the cast to int. A number whose value is missing is
    // skipped and the loop goes on, so one gap does not lose the rules after it.
    for (DWORD n = 1; n <= std::min(ruleCount, kMaxStoredKeywordRules); ++n) {
        if (QueryString(key, NumberedName("kwSet", static_cast<int>(n)).c_str(), text))
            m_keywordRules.AddFromText(text);
    }
    for (const TypePropStringDef* row = g_typePropStringDefs; row->name; ++row) {
        std::string& field = this->*row->field;
        if (!QueryString(key, row->name, field)) field = row->defaultValue;
    }
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        if (!QueryString(key, NumberedName("regscrTitle", n).c_str(), regscrTitle[n - 1])) regscrTitle[n - 1].clear();
        std::string& body = regscrBody[n - 1];
        // WriteRegistryValues stores the body with its control characters escaped, so it is turned
        // back here. Titles are stored as they are.
        if (QueryString(key, NumberedName("regscrBody", n).c_str(), body))
            UnescapeHex(body);
        else
            body.clear();
    }
    for (int n = 1; n <= kShortTextCount; ++n)
        if (!QueryString(key, NumberedName("shortText", n).c_str(), shortText[n - 1])) shortText[n - 1].clear();
    for (int n = 1; n <= kShortTextCount; ++n)
        if (!QueryString(key, NumberedName("shortTextSel", n).c_str(), shortTextSel[n - 1]))
            shortTextSel[n - 1].clear();
    // Without a stored value the tab positions already in the record stay.
    if (QueryString(key, "tabpos", text)) SetTabPositions(text);
    // Both calls work from fields read above: the font from the size and face names, the pattern
    // from olOption and olRegexpPat. They must stay after the loops.
    SetupLogFont();
    CompileOutlinePattern();
    return true;
}

bool CTypeProp::WriteRegistryValues(HKEY key) const {
    // One commit, so that another instance never reloads a half-written record.
    CRegTransaction transaction;
    for (const TypePropDwordDef* row = g_typePropDwordDefs; row->name; ++row) SetDword(key, row->name, this->*row->field);
    for (const TypePropByteDef* row = g_typePropByteDefs; row->name; ++row) SetDword(key, row->name, this->*row->field);
    for (int n = 1; n <= kTypePropColorCount; ++n) SetDword(key, NumberedName("color", n).c_str(), colors[n - 1]);
    std::vector<std::string> rules;
    m_keywordRules.GetTexts(rules);
    // The count is what ends the list for the reader. If five rules were stored and three are
    // saved now, kwSet4 and kwSet5 are not deleted here, but a count of 3 keeps them from being
    // read.
    SetDword(key, "nKwSet", static_cast<DWORD>(rules.size()));
    for (std::size_t i = 0; i < rules.size(); ++i)
        SetString(key, NumberedName("kwSet", static_cast<int>(i + 1)).c_str(), rules[i]);
    for (const TypePropStringDef* row = g_typePropStringDefs; row->name; ++row)
        SetString(key, row->name, this->*row->field);
    std::string escaped;
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        EscapeControlChars(escaped, regscrBody[n - 1]);
        // The break limits a failure to one message; the short texts and tab positions are still
        // written afterwards.
        if (!SetString(key, NumberedName("regscrTitle", n).c_str(), regscrTitle[n - 1]) ||
            !SetString(key, NumberedName("regscrBody", n).c_str(), escaped)) {
            ReportRegistryWriteFailed();
            break;
        }
    }
    for (int n = 1; n <= kShortTextCount; ++n) SetString(key, NumberedName("shortText", n).c_str(), shortText[n - 1]);
    for (int n = 1; n <= kShortTextCount; ++n)
        SetString(key, NumberedName("shortTextSel", n).c_str(), shortTextSel[n - 1]);
    std::string tabs;
    FormatTabPositions(tabs);
    SetString(key, "tabpos", tabs);
    transaction.Commit();
    return true;
}

// ---- Text form ------------------------------------------------------------------------------------

void CTypeProp::FormatText(std::string& out) const {
    // The text replaces whatever the caller's string held; WriteSection therefore formats into a
    // string of its own and appends that to the file.
    out.clear();
    for (const TypePropDwordDef* row = g_typePropDwordDefs; row->name; ++row)
        out.append(row->name).append(" = ").append(Signed(this->*row->field)).append("\n");
    // The byte is promoted to int, so it is written as a number and not as a character.
    for (const TypePropByteDef* row = g_typePropByteDefs; row->name; ++row)
        out.append(row->name).append(" = ").append(std::to_string(this->*row->field)).append("\n");
    for (int n = 1; n <= kTypePropColorCount; ++n)
        out.append(NumberedName("color", n)).append(" = ").append(Signed(colors[n - 1])).append("\n");
    std::vector<std::string> rules;
    m_keywordRules.GetTexts(rules);
    // Rules are numbered from 0 here but from 1 in the registry. The numbers must have no gap,
    // because ApplyValues stops at the first one it does not find.
    for (std::size_t i = 0; i < rules.size(); ++i) AppendValueLine(out, NumberedName("colorEx", static_cast<int>(i)), rules[i]);
    for (const TypePropStringDef* row = g_typePropStringDefs; row->name; ++row)
        AppendValueLine(out, row->name, this->*row->field);
    for (int n = 1; n <= kRegisteredScriptCount; ++n) AppendValueLine(out, NumberedName("regscrTitle", n), regscrTitle[n - 1]);
    std::string escaped;
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        EscapeControlChars(escaped, regscrBody[n - 1]);
        // A body is escaped every time, under its plain name and without the '~' form, because
        // ApplyValues unescapes every body it finds.
        out.append(NumberedName("regscrBody", n)).append(" = ").append(escaped).append("\n");
    }
    for (int n = 1; n <= kShortTextCount; ++n) AppendValueLine(out, NumberedName("shortText", n), shortText[n - 1]);
    for (int n = 1; n <= kShortTextCount; ++n) AppendValueLine(out, NumberedName("shortTextSel", n), shortTextSel[n - 1]);
    std::string tabs;
    FormatTabPositions(tabs);
    out.append("tabpos = ").append(tabs).append("\n\n");
}

bool CTypeProp::WriteSection(std::string& file) const {
    std::string text;
    FormatText(text);
    // Only appends, so the sections of several types can be gathered in one string. A record named
    // C starts with the line [typeprop C].
    file.append("[typeprop ").append(m_name).append("]\n").append(text);
    return true;
}

void CTypeProp::ReadSection(CSettingsTextReader& file) {
    std::map<std::string, std::string> values;
    // Collecting the lines in a map first makes their order in the file irrelevant. ApplyValues
    // also saves, so reading a section writes the registry too.
    ReadSectionValues(file, values, false);
    ApplyValues(values);
}

void CTypeProp::ParseText(const char* text) {
    std::map<std::string, std::string> values;
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, '\n');
        if (!end) break;  // a last line without its line feed may have been cut short
        const std::string_view line(p, static_cast<std::size_t>(end - p));
        // Split at the first " = ", so a value may hold the same characters: "a = b = c" gives the
        // name a and the value "b = c". Lines without a separator are skipped, and for a repeated
        // name the last line wins.
        if (const std::size_t sep = line.find(" = "); sep != std::string_view::npos)
            values[std::string(line.substr(0, sep))] = std::string(line.substr(sep + 3));
        p = end + 1;
    }
    ApplyValues(values);
}

void CTypeProp::ApplyValues(const std::map<std::string, std::string>& values) {
    // Returns null for a name the map lacks, and the callers then leave the field alone. The
    // pointer refers into the map, which does not change during this method.
    auto find = [&values](const std::string& name) -> const std::string* {
        auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    };
    for (const TypePropDwordDef* row = g_typePropDwordDefs; row->name; ++row)
        if (const std::string* value = find(row->name)) this->*row->field = ParseNumber(*value) & row->mask;
    for (const TypePropByteDef* row = g_typePropByteDefs; row->name; ++row)
        if (const std::string* value = find(row->name)) this->*row->field = static_cast<BYTE>(ParseNumber(*value));
    // A height of zero would give a font without size; 4 leads to a width of 2 and a line height
    // of lineSpace + 4.
    if (fontHeightPnt == 0) fontHeightPnt = 4;
    RecomputeFontSizes();
    std::string text;
    for (int n = 1; n <= kRegisteredScriptCount; ++n)
        if (FindStringValue(values, NumberedName("regscrTitle", n), text)) regscrTitle[n - 1] = text;
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        // Looks up only the plain name, matching FormatText, which writes bodies escaped on one
        // line.
        if (const std::string* value = find(NumberedName("regscrBody", n))) {
            regscrBody[n - 1] = *value;
            UnescapeHex(regscrBody[n - 1]);
        }
    }
    for (int n = 1; n <= kTypePropColorCount; ++n)
        if (const std::string* value = find(NumberedName("color", n))) colors[n - 1] = ParseNumber(*value);
    // Unlike the other fields, the rules are cleared even if the map names none, so a text without
    // colorEx0 leaves the record with no keyword rules.
    m_keywordRules.RemoveAll();
    // Ends at the first missing number: with colorEx0, colorEx1 and colorEx3, only the first two
    // are taken.
    for (int i = 0; FindStringValue(values, NumberedName("colorEx", i), text); ++i) m_keywordRules.AddFromText(text);
    for (const TypePropStringDef* row = g_typePropStringDefs; row->name; ++row)
        if (FindStringValue(values, row->name, text)) this->*row->field = text;
    for (int n = 1; n <= kShortTextCount; ++n)
        if (FindStringValue(values, NumberedName("shortText", n), text)) shortText[n - 1] = text;
    for (int n = 1; n <= kShortTextCount; ++n)
        if (FindStringValue(values, NumberedName("shortTextSel", n), text)) shortTextSel[n - 1] = text;
    if (const std::string* value = find("tabpos")) SetTabPositions(*value);
    SetupLogFont();
    CompileOutlinePattern();
    // Saved last because the two calls above can change stored fields: SetupLogFont fills in empty
    // face names and CompileOutlinePattern clears TYPE_OL_REGEXP for a pattern that fails. If
    // saving fails, the new values remain in memory.
    SaveToRegistry();
}

// ---- Derived data and look-ups ----------------------------------------------------------------------

void CTypeProp::SetupLogFont() {
    m_logFont = LOGFONT{};
    // Points to pixels at 72 points to the inch, multiplying before dividing to keep precision: 12
    // points at 96 dpi give 16, and 10 points give 13 after the fraction is dropped.
    m_logFont.lfHeight = static_cast<LONG>(fontHeightPnt) * g_logPixelsY / 72;
    m_logFont.lfWeight = FW_NORMAL;
    m_logFont.lfCharSet = DEFAULT_CHARSET;
    m_logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    m_logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    m_logFont.lfQuality = DEFAULT_QUALITY;
    m_logFont.lfPitchAndFamily = FIXED_PITCH;
    // The fallback is written into the record itself, so a later save stores it. Only jFontFace
    // goes into m_logFont.
    if (jFontFace.empty()) jFontFace = kGothicFace;
    if (eFontFace.empty()) eFontFace = kGothicFace;
    // The face field holds 31 bytes and its NUL; a two-byte character is never cut in half.
    std::size_t size = 0;
    // Measures how many whole characters fit. After 30 single bytes a two-byte character would
    // make 32, over the limit of 31, so the name stops at 30. A lead byte at the very end counts
    // as one byte.
    while (size < jFontFace.size()) {
        const std::size_t step =
            isDBCSLeadByte(static_cast<unsigned char>(jFontFace[size])) && size + 1 < jFontFace.size() ? 2 : 1;
        if (size + step > LF_FACESIZE - 1) break;
        size += step;
    }
    std::memcpy(m_logFont.lfFaceName, jFontFace.data(), size);
    // The loop leaves size at 31 at most, so the NUL stays inside the field.
    m_logFont.lfFaceName[size] = 0;
    TEXTMETRIC metrics{};
    // A TrueType face gets an even height: 13 becomes 12 and 16 stays. When the metrics cannot be
    // had, the height is left as computed.
    if (GetFontMetrics(m_logFont, metrics) && (metrics.tmPitchAndFamily & kTmpfTrueType)) m_logFont.lfHeight &= ~1;
}

void CTypeProp::CompileOutlinePattern() {
    // Nothing stale is kept: without the flag or a pattern, no outline pattern is in force.
    m_outlinePattern.reset();
    if (!(olOption & TYPE_OL_REGEXP) || olRegexpPat.empty()) return;
    // Held locally until setup succeeds, so GetOutlinePattern never hands out a pattern that
    // failed to compile. A pointer taken from it earlier ends with the reset above.
    auto find = std::make_unique<CZkFind>();
    if (!find->setup(olRegexpPat.c_str(), FIND_REGEX)) {
        AfxMessageBox(find->m_errorMessage.empty() ? kBadRegexp : find->m_errorMessage.c_str());
        // With the flag cleared, the next call returns early and does not repeat the message. The
        // pattern text itself is kept.
        olOption &= ~TYPE_OL_REGEXP;
        return;
    }
    m_outlinePattern = std::move(find);
}

int CTypeProp::GetLineNumberColumns() const {
    // Two columns are there in any case. With the default width of 6 the line numbers make it 8,
    // and the mark column 9.
    int columns = option & TYPE_OPT_LINE_NUMBERS ? lineNumWidth + 2 : 2;
    if (option & TYPE_OPT_MARK_COLUMN) ++columns;
    return columns;
}

int CTypeProp::GetPrintLineNumberColumns() const {
    return prtOption & TYPE_PRT_LINE_NUMBERS ? lineNumWidth + 2 : 2;
}

void CTypeProp::GetDocumentIcons(bool modified, int& image, int& selectedImage) const {
    // A project type has one pair of images, whether or not the document is modified.
    if (option & TYPE_OPT_PROJECT) {
        image = 10;
        selectedImage = 11;
        return;
    }
    static constexpr int kModified[3] = {8, 13, 15};
    static constexpr int kUnchanged[3] = {2, 12, 14};
    // An icon type other than 1 or 2 falls back to 0, which keeps the index inside the three-entry
    // tables. A modified document of type 1 gets images 13 and 9, an unchanged one 12 and 3.
    const int family = olIconType == 1 || olIconType == 2 ? olIconType : 0;
    image = modified ? kModified[family] : kUnchanged[family];
    selectedImage = modified ? 9 : 3;
}

int CTypeProp::GetBulletCount() const { return CountListItems(blsString); }

const char* CTypeProp::GetBullet(int n, int& length) {
    // The item is copied into m_bullet so that the returned pointer has storage that outlives the
    // call; this is why the method is not const.
    GetListItem(blsString, n, m_bullet);
    length = static_cast<int>(m_bullet.size());
    return m_bullet.c_str();
}

bool CTypeProp::FindBullet(const char* text, int& length, int& index, int& level) const {
    return FindListItem(blsString, text, length, index, level);
}

bool CTypeProp::MatchKeywordRules(const char* p, int left, DWORD state, int offset, int& length, COLORREF& colour,
                                  bool& bold) const {
    return m_keywordRules.Match(p, left, state, offset, length, colour, bold);
}

bool CTypeProp::MatchKeyword(const char* p, int left, std::uint32_t state, int offset, KeywordMatch& match) const {
    int length = 0;
    COLORREF colour = 0;
    bool bold = false;
    // On a miss the caller's match is left as it was.
    if (!MatchKeywordRules(p, left, state, offset, length, colour, bold)) return false;
    match = {length, colour, bold};
    return true;
}

void CTypeProp::BindKeywordRuleSets(const CResWordSetMap* sets) { m_keywordRules.BindWordSets(sets); }

void CTypeProp::GetKeywordRuleTexts(std::vector<std::string>& texts) const { m_keywordRules.GetTexts(texts); }

void CTypeProp::SetKeywordRuleTexts(const std::vector<std::string>& texts) { m_keywordRules.SetTexts(texts); }

// ---- Tab positions --------------------------------------------------------------------------------

void CTypeProp::SetTabPositions(std::string_view text) {
    // Columns stop short of INT_MAX, so that a huge number in a damaged text neither overflows here nor
    // when it is written back as column + 1.
    constexpr long long kMaxColumn = INT_MAX - 1;
    // One number of the text. The value is 1-based when absolute, or a distance from the number
    // before it when it had a '+'.
    struct Number {
        long long value;
        bool relative;
    };
    std::vector<Number> numbers;
    for (std::size_t i = 0; i < text.size() && numbers.size() < kMaxTabPositions;) {
        // Everything but a digit only separates, so commas, blanks and other signs are passed
        // over.
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        // The '+' must stand directly before the first digit; in "+ 8" the 8 is absolute.
        const bool relative = i > 0 && text[i - 1] == '+';
        long long value = 0;
        // Capped after each digit, so the value never exceeds INT_MAX and the next multiplication
        // by 10 fits in long long, however many digits follow.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = std::min(value * 10 + (text[i] - '0'), kMaxColumn + 1);
        // A 0 is raised to 1: as a position it means the first column, and as a distance it still
        // moves one column on.
        numbers.push_back({std::max(value, 1LL), relative});
    }
    m_tabPositions.clear();
    long long previous = 0;
    for (const Number& n : numbers) {
        // Turns the 1-based text into 0-based columns: "5, +4, 20" gives 4, 8 and 19. A leading
        // "+8" counts from column 0 and gives 8.
        previous = std::min(n.relative ? previous + n.value : n.value - 1, kMaxColumn);
        m_tabPositions.push_back(static_cast<int>(previous));
    }
    // Sorted only now, because a distance refers to the number before it in the text, not to the
    // next lower column: "9, 5, +2" gives 8, 4, 6 and is stored as 4, 6, 8. Equal columns are
    // kept.
    std::sort(m_tabPositions.begin(), m_tabPositions.end());
}

void CTypeProp::FormatTabPositions(std::string& out) const {
    out.clear();
    for (std::size_t i = 0; i < m_tabPositions.size(); ++i) {
        if (i) out.append(", ");
        // Positions are written as absolute numbers, so a distance does not survive: "5, +4" comes
        // back as "5, 9", which SetTabPositions reads as the same columns 4 and 8.
        out.append(std::to_string(m_tabPositions[i] + 1));
    }
}
