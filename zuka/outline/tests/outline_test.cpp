// The outline analysis: lines classified by a file type's rules, and documents' heading trees built
// and refreshed in a plain tree, written here as indented text.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_analysis.h"
#include "zuka/outline/outline_pane.h"
#include "zuka/outline/outline_tree.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

namespace {

#define J_NAKAGURO "\x81\x45"     // ・
#define J_SQUARE "\x81\xa1"       // ■
#define J_ONE "\x82\x50"          // １
#define J_PERIOD "\x81\x44"       // ．
#define J_ZENKAKU "\x91\x53\x8a\x70"  // 全角

std::unique_ptr<CTypeProp> MakeType(DWORD olOption, const char* pattern = nullptr) {
    auto type = std::make_unique<CTypeProp>("Outline");
    type->SetDefaults();
    // "-" a level-0 bullet (a leaf), "・" level 1, "■" level 2.
    type->blsString = "0:-," J_NAKAGURO ",1:" J_SQUARE;
    type->olOption = olOption;
    if (pattern) {
        type->olRegexpPat = pattern;
        type->CompileOutlinePattern();
    }
    return type;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

struct ClassifyCase {
    DWORD options;
    const char* line;
    std::uint32_t kind;  // 0 no heading
    const char* label;
    const char* className = "";
};

TEST(ClassifyOutlineLine, EveryRuleAndBit) {
    const ClassifyCase cases[] = {
        // Bullets: the label after the bullet and its blanks, or with the bullet under 0x400.
        {0x1, J_NAKAGURO "  item\r\n", 1, "item"},
        {0x401, J_NAKAGURO "item\r\n", 1, J_NAKAGURO "item"},
        {0x1, "\t" J_SQUARE "deep\n", 1, "deep"},
        {0x0, J_NAKAGURO "item\n", 0, ""},
        {0x3, J_NAKAGURO "1. x\n", 1, "1. x"},  // the bullet rule comes first
        // Classes, structs and typedefs.
        {0x8, "typedef struct tag {\n", 11, "typedef struct tag "},
        {0x8, "class Foo;\n", 0, ""},
        {0x8, "class Foo : public Bar {\n", 11, "class Foo"},
        {0x8, "template <class T> class Foo {\n", 11, "class Foo"},
        {0x8, "typedefs x;\n", 0, ""},
        {0x8, "/* old */ struct S {\n", 11, "struct S"},
        // Functions and member functions (labels as classified; the record builder cuts them).
        {0x4, "int main(int argc, char** argv)\n", 13, "int main(int argc, char** argv)"},
        {0x4, "void Foo::bar(int x) const\n", 12, "void Foo::bar(int x)", "Foo"},
        {0x4, "Foo::~Foo()\n", 12, "Foo::~Foo()", "Foo"},
        {0x4, "bool Foo::operator==(const Foo& o) const\n", 12, "bool Foo::operator==(const Foo& o)", "Foo"},
        {0x4, "__declspec(dllexport) int h(int)\n", 13, "int h(int)"},
        {0x4, "int f(int a,\n", 13, "int f(int a,"},
        {0x4, "extern int f(void);\n", 0, ""},
        {0x4, "externals(x)\n", 0, ""},
        {0x4, "if (x) {\n", 0, ""},
        {0x4, "f(a, b);\n", 0, ""},
        {0x4, " int indented(void)\n", 0, ""},
        {0x4, "std::string\n", 0, ""},
        {0x4, "char* s = \"unterminated(\n", 0, ""},
        {0x4, "/* c */ int g(void) /* d */\n", 13, "int g(void)"},
        // Labels.
        {0x10, "error:\n", 9, "error:"},
        {0x10, "error:\tcleanup\n", 9, "error:"},
        {0x10, "std::string\n", 0, ""},
        {0x14, "std::string\n", 0, ""},
        // Java methods, with and without the name-only bit.
        {0x40, "    public static void main(String[] args) {\n", 15, "public static void main(String[] args)"},
        {0x08000040, "    public static void main(String[] args) {\n", 15, "main"},
        {0x08000040, "int[] values ()\n", 15, "values "},
        {0x40, "    return foo(x) + 1;\n", 0, ""},
        {0x40, "    foo(x);\n", 0, ""},
        {0x40, "    else if(x)\n", 0, ""},
        {0x40, "  String name(int a,\tint b\n", 15, "String name(int a,"},
        // Java classes and interfaces.
        {0x20, "public class Foo extends Bar {\n", 14, "public class Foo extends Bar "},
        {0x20, "interface Shape\n", 14, "interface Shape"},
        {0x20, "class Foo;\n", 0, ""},
        {0x20, "public static int x;\n", 0, ""},
        // Numbered headings.
        {0x2, "1. Intro\r\n", 2, "1. Intro"},
        {0x2, "  1.2 Sub\n", 2, "1.2 Sub"},
        {0x2, "3- x\n", 2, "3- x"},
        {0x2, "3-x\n", 0, ""},
        {0x2, "ii) roman\n", 2, "ii) roman"},
        {0x2, "ii roman\n", 0, ""},
        {0x2, "A letter\n", 0, ""},
        {0x2, J_ONE J_PERIOD J_ZENKAKU "\n", 2, J_ONE J_PERIOD J_ZENKAKU},
        {0x2, "1st\n", 0, ""},
        {0x2, "plain text\n", 0, ""},
        // 9-12. HTML.
        {0x80, "<h2><a name=\"s1\">Intro</a></h2>\n", 3, "Intro"},
        {0x80, "<H1>Top</H1>\r\n", 3, "Top"},
        {0x80, "<h2>\r\n", 0, ""},
        {0x80, "<h10>x</h10>\n", 0, ""},
        {0x80, "<h3>no end", 3, "no end"},
        {0x100, "<LI>Item\r\n", 6, "Item"},
        {0x100, "<ul>\n", 7, ""},
        {0x100, "</OL>\n", 8, ""},
        {0x200, "<dt>Term</dt>\n", 4, "Term"},
        {0x800, "<a name=\"top\">\n", 5, "\"top\""},
        {0x800, "<a name=\"top\" id=x>\n", 0, ""},
        // The outline pattern, anywhere in the line.
        {0x1000, "x = 1; // TODO:fix it\n", 1, "TODO:fix"},
        {0x1000, "nothing here\n", 0, ""},
    };
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.line);
        auto type = MakeType(c.options, (c.options & 0x1000) ? "TODO:[a-z]+" : nullptr);
        HeadingInfo info;
        std::string label = "stale", className = "stale";
        const bool heading = ClassifyOutlineLine(type.get(), c.line, info, label, className);
        EXPECT_EQ(heading, c.kind != 0);
        EXPECT_EQ(info.kind, c.kind);
        if (c.kind == 0) continue;
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(className, c.className);
    }
}

TEST(ClassifyOutlineLine, HeadingFields) {
    auto type = MakeType(0x83);
    HeadingInfo info;
    std::string label, cls;
    ASSERT_TRUE(ClassifyOutlineLine(type.get(), "1.2.3 x\n", info, label, cls));
    EXPECT_EQ(info.style, 1);
    EXPECT_EQ(info.lead, "1.2.");
    ASSERT_TRUE(ClassifyOutlineLine(type.get(), "\x91\xe6" "3\x8f\xcd x\n", info, label, cls));  // 第3章
    EXPECT_EQ(info.open, "\x91\xe6");
    EXPECT_EQ(info.close, "\x8f\xcd");
    EXPECT_EQ(info.lead, "");
    ASSERT_TRUE(ClassifyOutlineLine(type.get(), J_SQUARE "x\n", info, label, cls));
    EXPECT_EQ(info.symbol, J_SQUARE);
    EXPECT_EQ(info.level, 2);
    ASSERT_TRUE(ClassifyOutlineLine(type.get(), "<h4>x</h4>\n", info, label, cls));
    EXPECT_EQ(info.level, 4);
    // No type, no rules.
    EXPECT_FALSE(ClassifyOutlineLine(nullptr, "1. x\n", info, label, cls));
}

TEST(BuildOutlineRecords, ClassGroupsAndFunctionNames) {
    auto type = MakeType(0x1C);
    // The records point into the lines, which therefore outlive them.
    const std::vector<std::string> lines = SplitLines("void Foo::bar(int x) const\n"
                                                      "void Foo::baz()\n"
                                                      "done:\n"
                                                      "void Foo::qux()\n"
                                                      "int main(int argc,\tchar** argv)\n"
                                                      "void Foo::again()\n"
                                                      "bool operator <(const A&, const A&)\n");
    OutlineRecordList records;
    BuildOutlineRecords(type.get(), lines, records);
    std::string got;
    for (const OutlineRecord& r : records)
        got += std::to_string(r.kind) + " " + std::to_string(r.line) + " " + std::string(r.label) + "\n";
    EXPECT_EQ(got,
              "10 0 Foo\n"
              "12 0 bar(int x)\n"
              "12 1 baz()\n"
              "9 2 done:\n"
              "12 3 qux()\n"
              "13 4 main(int argc, char** argv)\n"
              "10 5 Foo\n"
              "12 5 again()\n"
              "13 6 operator <(const A&, const A&)\n");
    EXPECT_EQ(records[1].text, "void Foo::bar(int x) const\n");
}

// Analyses `text` into a fresh document node and returns its branch as indented text.
class HeadingTree : public ::testing::Test {
protected:
    std::string Analyse(DWORD options, const std::string& text) {
        m_type = MakeType(options);
        m_lines = SplitLines(text);
        m_doc = m_tree.InsertChild(m_tree.Root(), "doc", 0, 0, 0);
        return Refresh();
    }
    std::string Refresh(bool* quick = nullptr) {
        OutlineRecordList records;
        BuildOutlineRecords(m_type.get(), m_lines, records);
        const bool q = UpdateOutlineBranch(m_tree, m_doc, records, m_type.get());
        if (quick) *quick = q;
        return m_tree.Format(m_doc);
    }
    std::unique_ptr<CTypeProp> m_type;
    std::vector<std::string> m_lines;
    COutlineMemoryTree m_tree;
    OutlineNode m_doc = 0;
};

TEST_F(HeadingTree, CppClassesMembersTypedefsAndLabels) {
    EXPECT_EQ(Analyse(0x1C,
                      "class Foo {\n"
                      "};\n"
                      "typedef struct tag {\n"
                      "} Tag;\n"
                      "int main(int argc, char** argv)\n"
                      "{\n"
                      "error:\n"
                      "}\n"
                      "void Foo::bar(int x) const\n"
                      "{\n"
                      "}\n"
                      "void Foo::baz()\n"),
              "class Foo\n"
              "typedef struct tag \n"
              "main(int argc, char** argv)\n"
              "  error:\n"
              "Foo\n"
              "  bar(int x)\n"
              "  baz()\n");
    const auto* foo = COutlineMemoryTree::NodeOf(m_tree.GetFirstChild(m_doc));
    EXPECT_EQ(foo->image, kOutlineImageClass);
    EXPECT_EQ(foo->selectedImage, kOutlineImageClassSelected);
    const OutlineNode main = m_tree.GetNextSibling(m_tree.GetNextSibling(m_tree.GetFirstChild(m_doc)));
    EXPECT_EQ(COutlineMemoryTree::NodeOf(main)->image, kOutlineImageHeading);
    EXPECT_TRUE(COutlineMemoryTree::NodeOf(m_doc)->expanded);
}

TEST_F(HeadingTree, NumberedSectionsBulletsAndFullWidthNumbers) {
    Analyse(0x3,
            "1. Intro\n"
            "text\n"
            "1.1 Detail\n"
            "1.1.1 Deep\n"
            J_NAKAGURO "point\n"
            "- leaf\n"
            "- leaf2\n"
            "1.2 More\n"
            "2. Next\n"
            J_ONE J_PERIOD J_ZENKAKU "\n");
    EXPECT_EQ(m_tree.Format(m_doc, true),
              "1. Intro @0\n"
              "  1.1 Detail @2\n"
              "    1.1.1 Deep @3\n"
              "      point @4\n"
              "        leaf @5\n"
              "        leaf2 @6\n"
              "  1.2 More @7\n"
              "2. Next @8\n"
              "  " J_ONE J_PERIOD J_ZENKAKU " @9\n");
}

TEST_F(HeadingTree, HtmlHeadingsListsTermsAndAnchors) {
    EXPECT_EQ(Analyse(0xB80,
                      "<h1>Top</h1>\n"
                      "<h2>Sub</h2>\n"
                      "<ul>\n"
                      "<li>One\n"
                      "<ul>\n"
                      "<li>Inner\n"
                      "</ul>\n"
                      "<li>Two\n"
                      "</ul>\n"
                      "<dt>Term\n"
                      "<h2>Sub2</h2>\n"
                      "<h3>Leaf</h3>\n"
                      "<ul>\n"
                      "</ul>\n"
                      "<h3>Leaf2</h3>\n"
                      "<h1>End</h1>\n"
                      "<a name=\"a1\">\n"),
              "Top\n"
              "  Sub\n"
              "    One\n"
              "      Inner\n"
              "    Two\n"
              "    Term\n"
              "  Sub2\n"
              "    Leaf\n"
              "    Leaf2\n"
              "End\n"
              "  \"a1\"\n");
}

TEST_F(HeadingTree, EdgeCases) {
    // No rules: a document node without children.
    EXPECT_EQ(Analyse(0, "1. x\nint f(void)\n"), "");
    // A bullet at the top of a C source: the functions go under it.
    EXPECT_EQ(Analyse(0x5, J_NAKAGURO "Section\nint f(void)\nint g(void)\n"), "Section\n  f(void)\n  g(void)\n");
    EXPECT_EQ(Analyse(0x5, "int f(void)\nint g(void)\n"), "f(void)\ng(void)\n");
    // Past 31 levels every new heading goes under the one placed last at depth 31.
    std::string deep, expected;
    std::string number = "1";
    for (int level = 0; level < 40; ++level) {
        deep += number + " x\n";
        expected += std::string(static_cast<std::size_t>(level) * 2, ' ') + number + " x\n";
        number += ".1";
    }
    deep += "2 y\n";
    expected += "2 y\n";
    EXPECT_EQ(Analyse(0x2, deep), expected);
}

TEST_F(HeadingTree, QuickUpdateKeepsFoldingAFirstWordChangeRebuilds) {
    Analyse(0x2, "1. Intro\n1.1 Detail\n2. Next\n");
    const OutlineNode intro = m_tree.GetFirstChild(m_doc);
    COutlineMemoryTree::NodeOf(intro)->expanded = true;  // the user's folding
    // A line inserted above and a heading's text changed after its first blank.
    m_lines.insert(m_lines.begin(), "preface\n");
    m_lines[1] = "1. Introduction\n";
    bool quick = false;
    EXPECT_EQ(Refresh(&quick), "1. Introduction\n  1.1 Detail\n2. Next\n");
    EXPECT_TRUE(quick);
    EXPECT_EQ(m_tree.GetFirstChild(m_doc), intro);
    EXPECT_TRUE(COutlineMemoryTree::NodeOf(intro)->expanded);
    EXPECT_EQ(m_tree.Format(m_doc, true), "1. Introduction @1\n  1.1 Detail @2\n2. Next @3\n");
    // The first word changed: the branch is built anew, expanded one level.
    m_lines[3] = "3. Next\n";
    COutlineMemoryTree::NodeOf(m_doc)->expanded = false;
    EXPECT_EQ(Refresh(&quick), "1. Introduction\n  1.1 Detail\n3. Next\n");
    EXPECT_FALSE(quick);
    EXPECT_FALSE(COutlineMemoryTree::NodeOf(m_tree.GetFirstChild(m_doc))->expanded);
    EXPECT_TRUE(COutlineMemoryTree::NodeOf(m_doc)->expanded);
}

TEST_F(HeadingTree, QuickUpdateComparesOnlyItsOwnDocument) {
    Analyse(0x2, "1. a\n");
    const OutlineNode other = m_tree.InsertChild(m_tree.Root(), "other", 0, 0, 0);
    m_tree.InsertChild(other, "1. b", 0, 0, 7);
    m_tree.InsertChild(other, "2. c", 0, 0, 8);
    bool quick = false;
    m_lines[0] = "1. a changed\n";
    EXPECT_EQ(Refresh(&quick), "1. a changed\n");
    EXPECT_TRUE(quick);
    EXPECT_EQ(m_tree.Format(other), "1. b\n2. c\n");
    // Lists that make no nodes do not stop the quick update.
    m_type = MakeType(0x180);
    m_lines = SplitLines("<h1>A</h1>\n<ul>\n<li>x\n</ul>\n");
    Refresh();
    m_lines[2] = "<li>x more\n";
    EXPECT_EQ(Refresh(&quick), "A\n  x more\n");
    EXPECT_TRUE(quick);
}

// A pane that keeps one document node per frame in a plain tree, and counts what the analysis asks.
class CFakePane : public COutlinePaneOps {
public:
    COutlineTreeOps& Tree() override { return tree; }
    OutlineNode FindDocumentNode(CChildFrame* frame) override {
        for (const auto& [f, node] : docs)
            if (f == frame) return node;
        return 0;
    }
    OutlineNode AddDocumentNode(CChildFrame* frame, const std::string& title, const std::string&, bool) override {
        ++added;
        const OutlineNode node = tree.InsertChild(tree.Root(), title, 0, 0, 0);
        docs.emplace_back(frame, node);
        return node;
    }
    OutlineNode GetSelectedNode() override { return selected; }
    OutlineNode GetDocumentNodeOf(OutlineNode node) override {
        for (auto* n = COutlineMemoryTree::NodeOf(node); n; n = n->parent)
            for (const auto& doc : docs)
                if (COutlineMemoryTree::Handle(n) == doc.second) return doc.second;
        return 0;
    }
    void SelectNode(OutlineNode node) override { selected = node; }
    void SetUpdating(bool) override {}
    void SetAnalysed(bool) override { ++analysed; }

    COutlineMemoryTree tree;
    std::vector<std::pair<CChildFrame*, OutlineNode>> docs;
    OutlineNode selected = 0;
    int added = 0;
    int analysed = 0;
};

// The records of `lines` as every line classified on its own would give them: the line numbers of
// the headings, in order (class groups share their member's line and are left out).
std::vector<std::uint32_t> HeadingLinesOneByOne(const CTypeProp* type, const std::vector<std::string>& lines) {
    std::vector<std::uint32_t> out;
    HeadingInfo info;
    std::string label, className;
    for (std::size_t n = 0; n < lines.size(); ++n)
        if (ClassifyOutlineLine(type, lines[n], info, label, className)) out.push_back(static_cast<std::uint32_t>(n));
    return out;
}
std::vector<std::uint32_t> RecordLines(const OutlineRecordList& records) {
    std::vector<std::uint32_t> out;
    for (const OutlineRecord& record : records)
        if (record.kind != kHeadingClassGroup) out.push_back(record.line);
    return out;
}

// The record builder passes over most lines after a look at their first bytes; every line that a
// rule takes must still reach the classification. Each pair of first bytes, after no blank and after
// a tab, followed by a blank and text, a suffix, a parameter list, a tag's end or the document's end,
// under rule sets whose starts the look-up must know: lists with level prefixes and escapes, number
// prefixes and suffixes, and every bit.
TEST(BuildOutlineRecords, FirstByteLookUpLeavesNoHeadingOut) {
    struct RuleSet {
        DWORD options;
        const char* bullets;
        const char* prefix;
        const char* suffix;
        std::vector<const char*> tails;  // what follows the two bytes
    };
    const std::vector<const char*> text = {" Title\r\n", ") Title\r\n", ""};
    const RuleSet sets[] = {
        {kOlBullet | kOlNumbered, "0:-," J_NAKAGURO ",1:" J_SQUARE, "", "", text},
        {kOlBullet | kOlNumbered, "\\,,*,2:>>,#", "\x91\xe6,(", "\x8f\xcd,)", text},  // 第 ( / 章 )
        {kOlValidBits & ~kOlRegexp, "0:-," J_NAKAGURO, "\x91\xe6", ")",
         {" Title\r\n", ") T\r\n", "(x)\r\n", "1>x\r\n", ""}},
        {kOlCppClass | kOlCFunction | kOlLabel, "", "", "", {" Title\r\n", "(x)\r\n"}},
        {kOlJavaClass | kOlJavaMethod | kOlJavaNameOnly | kOlHtmlHeading | kOlHtmlList | kOlHtmlDt | kOlHtmlAnchor,
         "", "", "", {" c(x)\r\n", "1>x\r\n"}},
    };
    const char* const leads[] = {"", "\t"};
    for (const RuleSet& set : sets) {
        auto type = MakeType(set.options);
        type->blsString = set.bullets;
        type->numPrefix = set.prefix;
        type->numSuffix = set.suffix;
        std::size_t found = 0;
        for (const char* lead : leads) {
            std::vector<std::string> lines;
            lines.reserve(65536 * set.tails.size());
            for (unsigned pair = 0; pair < 65536; ++pair)
                for (const char* tail : set.tails) {
                    std::string line = lead;
                    line += static_cast<char>(pair >> 8);
                    line += static_cast<char>(pair & 0xFF);
                    line += tail;
                    lines.push_back(std::move(line));
                }
            OutlineRecordList records;
            BuildOutlineRecords(type.get(), lines, records);
            const std::vector<std::uint32_t> expected = HeadingLinesOneByOne(type.get(), lines);
            found += expected.size();
            EXPECT_EQ(RecordLines(records), expected) << "options " << std::hex << set.options << " lead '"
                                                       << lead << "'";
        }
        EXPECT_GT(found, 0u) << "options " << std::hex << set.options;
    }
}

// The document's analysis walks the line records and reads the type's lists once; its records must
// be what each line classified on its own gives: kind, line, label (tabs as blanks) and text. The document spans several text blocks, has its gap moved
// by an insertion in the middle and lines rewritten into later blocks, ends in a heading without a
// line end, and mixes CR LF, lone LF and Japanese lines whose lead bytes begin headings too.
TEST(BuildOutlineRecords, DocumentWalkAgreesWithLineByLineClassification) {
    const std::vector<std::string> sample = {
        "1. Intro\r\n", "1.2\tTabbed  title\r\n", "  2.10 Deep\n", J_NAKAGURO "\tbullet\ttext\r\n",
        "-leaf\r\n", J_SQUARE " square\r\n", "\x81\x69" J_ONE "\x81\x6a Paren\r\n",  // （１）
        "\x91\xe6" "3" "\x8f\xcd Chapter\r\n",                                         // 第3章
        J_ONE J_PERIOD " full\r\n", "\x88\xea" J_PERIOD " kanji\r\n",                    // 一．
        "\x82\xa0\x82\xa2\r\n", "\x81\x40" J_ZENKAKU "\r\n", "a) letter\r\n", "iv. roman\n",
        "3kg no\r\n", "1-x no\r\n", "class /* c */ Foo : Bar {\r\n", "done: /*x*/\r\n",
        "typedef\tstruct tag {\r\n", "<h2><a name=\"s\">Head</a></h2>\r\n", "<ul>\r\n", "<li>item\r\n",
        "</ul>\r\n", "<dt>term\r\n", "<a name=\"top\">\r\n", "public class A extends B {\r\n",
        "  public int run(int a)\r\n", "plain text\r\n", "\r\n", "",
    };
    CLineList lines;
    lines.RemoveAll();
    for (int round = 0; round < 3000; ++round)
        for (const std::string& line : sample)
            if (!line.empty()) lines.AppendLine(line);
    lines.AppendLine("9. Last");
    ASSERT_GT(lines.GetStorageStats().blockCount, 2u);
    // The gap in the middle, and lines whose new bytes lie in a later block.
    TextPos at{lines.GetLineCount() / 2, 0};
    ASSERT_TRUE(lines.InsertText(&at, "4.4 inserted\r\n" J_NAKAGURO " too\r\n"));
    for (int n = 5; n < lines.GetLineCount(); n += 997) lines.SetLineText(n, "7.1 rewritten\r\n");

    for (DWORD options : {kOlValidBits & ~(kOlCFunction | kOlRegexp), kOlBullet | kOlNumbered | kOlKeepBullet,
                          kOlNumbered | kOlRegexp}) {
        auto type = MakeType(options, (options & kOlRegexp) ? "[a-z]+ [a-z]+" : nullptr);
        OutlineRecordList records;
        BuildOutlineRecords(type.get(), lines, records);
        std::size_t next = 0, mismatches = 0;
        HeadingInfo info;
        std::string label, className;
        for (int n = 0; n < lines.GetLineCount() && mismatches < 5; ++n) {
            if (!ClassifyOutlineLine(type.get(), lines.GetLineText(n), info, label, className)) continue;
            std::replace(label.begin(), label.end(), '\t', ' ');
            ASSERT_LT(next, records.size()) << "line " << n;
            const OutlineRecord& r = records[next++];
            const bool same = r.line == static_cast<std::uint32_t>(n) && r.kind == info.kind && r.label == label &&
                              r.text == lines.GetLineText(n);
            if (!same) ++mismatches;
            EXPECT_TRUE(same) << "options " << std::hex << options << std::dec << " line " << n << " '"
                              << lines.GetLineText(n) << "': record line " << r.line << " kind " << r.kind
                              << " label '" << r.label << "'";
        }
        EXPECT_EQ(next, records.size()) << "options " << std::hex << options;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[records.size() - 1].label, "9. Last");
    }
}

// A Japanese text where most lines begin with bytes that also begin headings: hiragana and kanji
// under the lead bytes of full-width digits and kanji numerals, a full-width blank under the
// bullet's lead byte, circled numbers, and short lines ending at the document's end.
TEST_F(HeadingTree, JapaneseTextSharingLeadBytesWithHeadings) {
    EXPECT_EQ(Analyse(kOlBullet | kOlNumbered,
                      "\x82\xa0\x82\xa2\x82\xa4\r\n"                       // あいう (lead 0x82 as １)
                      J_ONE J_PERIOD "\x8a\x54\x97\x76\r\n"                // １．概要
                      "\x81\x40\x96\x7b\x95\xb6\r\n"                       // 　本文 (lead 0x81 as ・)
                      J_NAKAGURO "\x97\x76\x93\x5f\r\n"                    // ・要点
                      "\x88\xea \x91\xe6\x88\xea\r\n"                   // 一 第一 (kanji numeral one)
                      "\x88\xea\x81\x40\x91\xe6\r\n"                       // 一　第: nothing sets it off
                      "\x88\xeb\x94\xca\r\n"                               // 一般 at 0x88EB: no numeral
                      "\x87\x40 \x8f\x87\x94\xd4\r\n"                      // ① 順番
                      "\x82\x51" J_PERIOD "\x8c\x8b\x98\x5f\r\n"           // ２．結論
                      "\x82\xa8\x82\xed\x82\xe8\r\n"                       // おわり
                      "3"),
              J_ONE J_PERIOD "\x8a\x54\x97\x76\n"
              "  \x97\x76\x93\x5f\n"
              "    \x88\xea \x91\xe6\x88\xea\n"
              "      \x87\x40 \x8f\x87\x94\xd4\n"
              "\x82\x51" J_PERIOD "\x8c\x8b\x98\x5f\n"
              "  3\n");
}

class ViewAnalysis : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string folder = apptest::TestFolder("outline-view");
        apptest::WriteFile(folder + "/doc.txt", "1. Intro\r\ntext\r\n1.1 Detail\r\n2. Next\r\n");
        s_started = apptest::StartApp({folder + "/doc.txt"});
    }
    static void TearDownTestSuite() {
        OutlinePane() = nullptr;
        apptest::StopApp();
    }
    static inline bool s_started = false;
};

TEST_F(ViewAnalysis, CommandBuildsTheBranchOnceUntilTheDocumentChanges) {
    ASSERT_TRUE(s_started);
    CZukaView* view = apptest::ActiveView();
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    ASSERT_NE(doc->GetTypeProp(), nullptr);
    doc->GetTypeProp()->olOption |= kOlBullet | kOlNumbered;
    // Without a pane the command does nothing.
    apptest::Command(CZukaView::kIdAnalyzeOutline);
    CFakePane pane;
    OutlinePane() = &pane;
    apptest::Command(CZukaView::kIdAnalyzeOutline);
    ASSERT_EQ(pane.added, 1);
    const OutlineNode docNode = pane.docs[0].second;
    EXPECT_EQ(pane.tree.Format(docNode, true), "1. Intro @0\n  1.1 Detail @2\n2. Next @3\n");
    EXPECT_EQ(view->GetChildFrame()->m_outlineChangeCount, doc->m_changeCount);
    // Up to date: nothing rebuilt; the document's node selected when another document's was.
    const OutlineNode first = pane.tree.GetFirstChild(docNode);
    pane.selected = 0;
    view->AnalyzeOutline();
    EXPECT_EQ(pane.tree.GetFirstChild(docNode), first);
    EXPECT_EQ(pane.selected, docNode);
    EXPECT_EQ(pane.added, 1);
    EXPECT_EQ(pane.analysed, 2);
    // An edit: the quick update takes the new text.
    doc->m_lines.SetLineText(0, "1. Introduction\r\n");
    ++doc->m_changeCount;
    view->AnalyzeOutline();
    EXPECT_EQ(pane.tree.GetFirstChild(docNode), first);
    EXPECT_EQ(pane.tree.Format(docNode), "1. Introduction\n  1.1 Detail\n2. Next\n");
    OutlinePane() = nullptr;
}

}  // namespace
