// Outline analysis: one line classified as a heading by its file type's outline rules, a document's
// headings as records in line order, and the records placed as a branch of nodes under the document's
// node of a tree. The tree is reached through COutlineTreeOps, so that the pane's tree control and the
// tests' plain tree both take the same branch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

class CLineList;
class CTypeProp;

// The olOption bits of the rules (the pane's own bits are in zuka/settings/option_bits.h).
inline constexpr DWORD kOlBullet = 0x00000001;
inline constexpr DWORD kOlNumbered = 0x00000002;
inline constexpr DWORD kOlCFunction = 0x00000004;
inline constexpr DWORD kOlCppClass = 0x00000008;
inline constexpr DWORD kOlLabel = 0x00000010;
inline constexpr DWORD kOlJavaClass = 0x00000020;
inline constexpr DWORD kOlJavaMethod = 0x00000040;
inline constexpr DWORD kOlHtmlHeading = 0x00000080;
inline constexpr DWORD kOlHtmlList = 0x00000100;
inline constexpr DWORD kOlHtmlDt = 0x00000200;
inline constexpr DWORD kOlKeepBullet = 0x00000400;
inline constexpr DWORD kOlHtmlAnchor = 0x00000800;
inline constexpr DWORD kOlRegexp = 0x00001000;
inline constexpr DWORD kOlJavaNameOnly = 0x08000000;
inline constexpr DWORD kOlValidBits = 0xF8001FFF;

// Heading kinds.
enum : std::uint32_t {
    kHeadingNone = 0,
    kHeadingBullet = 1,        // a bullet line, or a line the outline pattern matches
    kHeadingNumbered = 2,
    kHeadingHtmlH = 3,
    kHeadingHtmlDt = 4,
    kHeadingHtmlAnchor = 5,
    kHeadingHtmlLi = 6,
    kHeadingHtmlListStart = 7,  // no node
    kHeadingHtmlListEnd = 8,    // no node
    kHeadingLabel = 9,
    kHeadingClassGroup = 10,    // made by the record builder for member functions of one class
    kHeadingCppClass = 11,
    kHeadingCppMember = 12,
    kHeadingCFunction = 13,
    kHeadingJavaClass = 14,
    kHeadingJavaMethod = 15,
};

// A node of the tree the branch is built in; 0 is none.
using OutlineNode = std::uintptr_t;

// One classification result; also an entry of the level stack.
struct HeadingInfo {
    std::uint32_t kind = kHeadingNone;
    OutlineNode node = 0;      // level stack only
    std::string symbol;        // a bullet heading's bullet
    std::uint8_t style = 0;    // a numbered heading's number style
    std::uint8_t level = 0;    // a bullet's level, 1 for the pattern, N of hN
    std::string open;          // a numbered heading's text before its number
    std::string close;         // and after it
    std::string lead;          // the components before the last one with their separators ("1.2." of "1.2.3")
};

struct OutlineRecord {
    std::uint32_t kind = kHeadingNone;
    std::uint32_t line = 0;   // logical line, from 0
    std::string_view label;   // tabs as blanks; into the line, or into the list's own copies
    std::string_view text;    // the stored line with its line end, as the lines hold it
};
// Owns its records and the label texts that are not parts of their lines; lives for one analysis,
// while the lines it was built from stay as they are (the records' texts point into them).
struct OutlineRecordList {
public:
    OutlineRecordList() = default;
    OutlineRecordList(const OutlineRecordList&) = delete;
    OutlineRecordList& operator=(const OutlineRecordList&) = delete;

    using const_iterator = std::vector<OutlineRecord>::const_iterator;
    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    const OutlineRecord& operator[](std::size_t i) const { return m_records[i]; }
    const_iterator begin() const { return m_records.begin(); }
    const_iterator end() const { return m_records.end(); }
    void clear();
    void Append(std::uint32_t kind, std::uint32_t line, std::string_view label, std::string_view text) {
        m_records.push_back(OutlineRecord{kind, line, label, text});
    }
    // Room for this many records ahead of appending them.
    void Reserve(std::size_t count);
    // A copy of `text` with its tabs as blanks, kept as long as the list.
    std::string_view KeepLabel(std::string_view text);

private:
    std::vector<OutlineRecord> m_records;
    std::vector<std::unique_ptr<char[]>> m_chunks;  // the copies; never moved
    char* m_free = nullptr;
    std::size_t m_freeSize = 0;
};

inline constexpr int kOutlineStackSize = 32;  // entry 0 the document, 1..31 the open levels

// The images of heading nodes: classes and class groups, and every other heading.
inline constexpr int kOutlineImageClass = 6;
inline constexpr int kOutlineImageClassSelected = 7;
inline constexpr int kOutlineImageHeading = 4;
inline constexpr int kOutlineImageHeadingSelected = 5;

// The head-symbol parse of a numbered heading, as the view does it with its type record.
struct HeadSymbolInfo;
int ParseOutlineHeadSymbol(const CTypeProp* type, const char* p, const char* end, HeadSymbolInfo& info);

// `line` is a stored line with its line end, followed by a readable zero byte (as the line list and
// std::string keep their texts). True when the
// line is a heading by the type's rules; info, label and className are emptied first, className is
// filled only for a C++ member function. A null type has no rules.
bool ClassifyOutlineLine(const CTypeProp* type, std::string_view line, HeadingInfo& info, std::string& label,
                         std::string& className);

// The records of every heading of `lines`, in line order (list emptied first). They point into the
// lines, which stay unchanged while the records are used.
void BuildOutlineRecords(const CTypeProp* type, const CLineList& lines, OutlineRecordList& list);
// The same over plain lines (each with its line end); the tests' form. Never over lines that are gone
// at the end of the call.
void BuildOutlineRecords(const CTypeProp* type, const std::vector<std::string>& lines, OutlineRecordList& list);
void BuildOutlineRecords(const CTypeProp* type, std::vector<std::string>&& lines, OutlineRecordList& list) = delete;

// The outline settings of a type that decide which lines are headings and how they read (the rule
// bits, the bullet and number lists, the pattern), as one value: an analysis made under another value
// is out of date.
std::string OutlineRulesOf(const CTypeProp* type);

// Whether a new heading `a` continues the level of stack entry `b`.
bool IsSameHeadingClass(const HeadingInfo& a, const HeadingInfo& b);

// What the branch building asks of a tree. Children are kept in order; InsertChild appends.
class COutlineTreeOps {
public:
    virtual ~COutlineTreeOps() = default;
    virtual OutlineNode GetFirstChild(OutlineNode node) const = 0;
    virtual OutlineNode GetNextSibling(OutlineNode node) const = 0;
    virtual std::string GetText(OutlineNode node) const = 0;
    virtual void SetText(OutlineNode node, std::string_view text) = 0;
    virtual void SetData(OutlineNode node, std::uint32_t data) = 0;
    virtual OutlineNode InsertChild(OutlineNode parent, std::string_view text, int image, int selectedImage,
                                    std::uint32_t data) = 0;
    virtual void DeleteChildren(OutlineNode node) = 0;
    virtual void Expand(OutlineNode node) = 0;  // one level
    // The node's text, copied into `scratch` only by a tree that cannot show its own; valid until
    // the node or scratch changes.
    virtual std::string_view TextView(OutlineNode node, std::string& scratch) const {
        scratch = GetText(node);
        return scratch;
    }
    // A branch of about `count` nodes is about to be filled, and has been: a tree control makes room
    // and repaints once at the end instead of at each node.
    virtual void BeginFill(std::size_t /*count*/) {}
    virtual void EndFill() {}
};

// The descendants of node in tree order (each node before its children).
std::vector<OutlineNode> CollectDescendants(const COutlineTreeOps& tree, OutlineNode node);

// Refreshes the branch under docNode from the records: when the existing nodes agree with the
// records up to their first blanks (the quick update), only their texts and lines change and the
// folding stays; otherwise the branch is built anew and docNode expanded one level. Returns true for
// the quick update.
bool UpdateOutlineBranch(COutlineTreeOps& tree, OutlineNode docNode, const OutlineRecordList& records,
                         const CTypeProp* type);
