// The record of one file type: tab stops, line length, fonts, colours, comment delimiters, colouring rules,
// bullets and numbering, outline rules, print layout, start-up scripts, short texts and registered scripts.
// Three row tables describe most fields; the same rows drive the record's registry subkey, its
// "[typeprop %s]" section of the settings text file and the clipboard text form. User-interface thread only.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/keyword_rule.h"
#include "zuka/text/text_type_rules.h"

class CResWordSetMap;
class CZkFind;

inline constexpr DWORD kTypePropValidWord = 0x12345678;
inline constexpr int kTypePropColorCount = 27;
inline constexpr int kShortTextCount = 10;
inline constexpr int kMaxTabPositions = 255;  // the count is one byte
inline constexpr BYTE kTabStopExplicit = 255;  // tabStop value that selects the explicit positions

// Bits of the flag words that the record itself reads.
inline constexpr DWORD TYPE_OPT_LINE_NUMBERS = 0x2;
inline constexpr DWORD TYPE_OPT_HTML = 0x100;
inline constexpr DWORD TYPE_OPT_PROJECT = 0x4000;
inline constexpr DWORD TYPE_OPT_MARK_COLUMN = 0x800000;
inline constexpr DWORD TYPE_OL_REGEXP = 0x1000;
inline constexpr DWORD TYPE_PRT_LINE_NUMBERS = 0x8;

// Shown, with the name, when a type name cannot name a registry subkey of its own.
inline constexpr const char* kBadTypeNameFormat =
    "'%s' \x82\xcd\x95\x73\x90\xb3\x82\xc8\x83\x5e\x83\x43\x83\x76\x96\xbc\x82\xc5\x82\xb7\x81\x42"
    /* は不正なタイプ名です。 */;

// Whether a name can be a type's own registry subkey: not empty or only blanks, and free of '\' and '/'
// (which would reach another key) and of control bytes. A Shift-JIS trail byte 0x5C is part of its
// character; a lead byte without its trail byte is refused.
bool IsValidTypeName(std::string_view name);
// The message that refuses such a name, with its control bytes shown as escapes.
void ReportBadTypeName(const std::string& name);

// The screen's vertical logical-pixel density, one value for the process: measured by SetupLogFont and
// by the main frame, read by the views' point-to-pixel conversions.
int GetScreenLogPixelsY();
void SetScreenLogPixelsY(int dpi);

// The record is also what the text core and the colouring scan read of a type (CTextTypeRules): its
// option word, tab stops, comment delimiters and keyword rules.
class CTypeProp final : public CTextTypeRules {
public:
    explicit CTypeProp(std::string name);
    ~CTypeProp();
    CTypeProp(const CTypeProp&) = delete;
    CTypeProp& operator=(const CTypeProp&) = delete;

    const std::string& GetName() const { return m_name; }
    // The collection checks this before it deletes a record.
    bool IsValid() const { return m_validWord == kTypePropValidWord; }

    // The default values, then SetupLogFont; other strings, rules and tab positions stay as they are.
    void SetDefaults();
    void SetCCommentDefaults();
    void SetHtmlCommentDefaults();
    // Every field but the name, then the derived data, as a document's private copy needs.
    void CopyFrom(const CTypeProp& other);

    // The subkey of the given name (the record's own or another, such as "Default") under the Settings key.
    // False silently when the subkey does not exist; false after a message when the Settings key cannot be
    // opened or the name cannot be a subkey.
    bool LoadFromRegistry(const std::string& name);
    // The record's own subkey, created when needed; false after a message when the name is no valid key.
    bool SaveToRegistry() const;
    bool ReadRegistryValues(HKEY key);
    bool WriteRegistryValues(HKEY key) const;

    // The record's "name = value" lines, each ended by a line feed, and a closing empty line. A string
    // holding a line end (CR or LF) is written in the escaped one-line form on a line whose name has a
    // leading '~', so that the file keeps one value per line; ApplyValues takes either form.
    void FormatText(std::string& out) const;
    bool WriteSection(std::string& file) const;
    void ReadSection(CSettingsTextReader& file);
    // The clipboard form: lines that end with a line feed and hold " = "; a last line without one is not
    // taken.
    void ParseText(const char* text);
    // Sets the fields the map names, replaces the keyword rules, rebuilds the derived data and saves.
    void ApplyValues(const std::map<std::string, std::string>& values);

    void SetupLogFont();
    void CompileOutlinePattern();
    const LOGFONT& GetLogFont() const { return m_logFont; }
    // Null unless olOption bit 0x1000 is set with a pattern that compiled.
    CZkFind* GetOutlinePattern() const { return m_outlinePattern.get(); }

    // Columns left of the text on screen and on paper.
    int GetLineNumberColumns() const;
    int GetPrintLineNumberColumns() const;
    // The outline-tree image pair of a document of this type.
    void GetDocumentIcons(bool modified, int& image, int& selectedImage) const;

    // The bullets of blsString, as the comma-list helpers read them. GetBullet's text stays valid until
    // the next call.
    int GetBulletCount() const;
    const char* GetBullet(int n, int& length);
    bool FindBullet(const char* text, int& length, int& index, int& level) const;

    // The colouring rules, tried in list order; the first match gives length, colour and bold.
    bool MatchKeywordRules(const char* p, int left, DWORD state, int offset, int& length, COLORREF& colour,
                           bool& bold) const;
    // Reserved-word sets can be replaced at any time, so painting binds the rules anew each time.
    void BindKeywordRuleSets(const CResWordSetMap* sets);
    // The rules as their text forms, in list order (appended); Set replaces the rules by those parsed.
    void GetKeywordRuleTexts(std::vector<std::string>& texts) const;
    void SetKeywordRuleTexts(const std::vector<std::string>& texts);
    const CKeywordRuleList& GetKeywordRules() const { return m_keywordRules; }

    // Tab positions: 0-based columns, ascending, at most 255. The text form gives each column + 1.
    void FormatTabPositions(std::string& out) const;
    void SetTabPositions(std::string_view text);
    const std::vector<int>& GetTabPositions() const { return m_tabPositions; }

    // ---- CTextTypeRules ----
    std::uint32_t Option() const override { return option; }
    // A stored tab stop of 0 can only come from a damaged setting; it stands for the default.
    std::uint8_t TabStop() const override { return tabStop == 0 ? kDefaultTabStop : tabStop; }
    std::span<const int> TabPositions() const override { return m_tabPositions; }
    std::string_view OpenCmntStr() const override { return openCmntStr; }
    std::string_view CloseCmntStr() const override { return closeCmntStr; }
    std::string_view LineCmntStr() const override { return lineCmntStr; }
    std::string_view LineCmntStr2() const override { return lineCmntStr2; }
    std::uint32_t LineCmntColumn() const override { return lineCmntColumn; }
    std::string_view OpenCmntStrInBlock() const override { return openCmntStrInBlock; }
    std::string_view CloseCmntStrInBlock() const override { return closeCmntStrInBlock; }
    std::string_view LineCmntStrInBlock() const override { return lineCmntStrInBlock; }
    // MatchKeywordRules, with the rules bound as they are now.
    bool MatchKeyword(const char* p, int left, std::uint32_t state, int offset, KeywordMatch& match) const override;
    int KeywordReach() const override { return m_keywordRules.Reach(); }

    DWORD option = 0;
    DWORD olOption = 0;
    DWORD prtOption = 0;
    DWORD editOption = 0;
    DWORD lineLength = 0;
    DWORD lineCmntColumn = 0;
    BYTE charCode = 0;
    BYTE lineNumWidth = 0;
    BYTE fontHeightPnt = 0;
    BYTE fontWidthPnt = 0;  // half the height on load; painting stores the measured width here
    BYTE lineSpace = 0;
    BYTE lineHeight = 0;
    BYTE tabStop = 0;
    BYTE olIconType = 0;
    BYTE keisenType = 0;
    BYTE fs_lc_cc = 0;
    BYTE printFontSize = 0;
    BYTE printLineSpace = 0;
    BYTE printLineCount = 0;
    BYTE printCharCount = 0;
    BYTE printHeadLines = 0, printFootLines = 0;
    BYTE printCenterMargin = 0;
    BYTE printTopMargin = 0, printBottomMargin = 0;
    BYTE printLeftMargin = 0, printRightMargin = 0;
    BYTE blsSpaceCount = 0;
    BYTE seqnumIndent = 0;
    BYTE kinsoku = 0;
    BYTE maxLineLength = 0;
    std::array<COLORREF, kTypePropColorCount> colors{};  // colour N is colors[N - 1]
    std::string olRegexpPat;
    std::string openCmntStr, closeCmntStr;
    std::string lineCmntStr, lineCmntStr2;
    std::string openCmntStrInBlock, closeCmntStrInBlock, lineCmntStrInBlock;
    std::string jFontFace, eFontFace;
    std::string print_jFontFace, print_eFontFace;
    std::string blsString;
    std::string numPrefix, numSuffix;
    std::string keyWords;
    std::string printHeader, printFooter;
    std::array<std::string, kShortTextCount> shortText;
    std::array<std::string, kShortTextCount> shortTextSel;
    std::string rwSetName, rwSetName2, rwSetName3;
    std::string scriptAtNew, scriptAtOpen, scriptAtSave;
    std::string boudaryString1, boudaryString2;
    std::array<std::string, kRegisteredScriptCount> regscrTitle;
    std::array<std::string, kRegisteredScriptCount> regscrBody;

private:
    void RecomputeFontSizes();

    DWORD m_validWord = kTypePropValidWord;
    std::string m_name;
    std::unique_ptr<CZkFind> m_outlinePattern;
    std::vector<int> m_tabPositions;
    CKeywordRuleList m_keywordRules;
    std::string m_bullet;  // GetBullet's last item
    LOGFONT m_logFont{};
};

struct TypePropDwordDef {
    const char* name;
    DWORD mask;  // applied when a value is read, not when it is written
    DWORD CTypeProp::*field;
};

struct TypePropByteDef {
    const char* name;
    DWORD defaultValue;  // when the registry has no value of the name
    BYTE CTypeProp::*field;
};

struct TypePropStringDef {
    const char* name;
    const char* defaultValue;  // when the registry has no value of the name
    std::string CTypeProp::*field;
};

inline constexpr int kTypePropDwordCount = 6;
inline constexpr int kTypePropByteCount = 25;
inline constexpr int kTypePropStringCount = 26;

// Each table ends with a row whose name is null; the row order is the order of every stored form.
extern const TypePropDwordDef g_typePropDwordDefs[kTypePropDwordCount + 1];
extern const TypePropByteDef g_typePropByteDefs[kTypePropByteCount + 1];
extern const TypePropStringDef g_typePropStringDefs[kTypePropStringCount + 1];
// SetDefaults's colours; a registry key without colours gives 0 except for colour 24.
extern const COLORREF g_typePropDefaultColors[kTypePropColorCount];
