// The search front end's members of the application object, on the application's part below the
// shell alone: no application, a stub of the shell services in its place.
#include <string>

#include <gtest/gtest.h>

#include "zkfind/zkfind.h"
#include "zuka/search/search.h"
#include "zuka/shell/app_core.h"
#include "zuka/shell/shell_services.h"
#include "zuka/shell/tests/without_app.h"

namespace {

class StubShell : public CShellServices {
public:
    // The Output window cannot be made here: the request is noted and answered "not there".
    CZukaDoc* CreateNewDocument() override {
        ++made;
        creatingOutput = ZukaApp().creatingOutput;
        return nullptr;
    }
    int made = 0;
    bool creatingOutput = false;
};

class SearchWithoutApp : public CoreWithoutApp<StubShell> {
protected:
    SearchWithoutApp() : CoreWithoutApp("zuka_search_shell_test") {}
};

TEST_F(SearchWithoutApp, CaseModesAndTheLowerCaseRule) {
    struct Case {
        int mode;
        const char* pattern;
        bool ignoreCase;
    };
    // "\x83\x41" is a double-byte character whose trail byte is an upper-case letter's code.
    for (const Case& c : {Case{0, "abc", false}, Case{0, "ABC", false}, Case{1, "abc", true}, Case{1, "aBc", false},
                          Case{1, "123", false}, Case{1, "\x83\x41" "a", true}, Case{1, "\x83\x41", false},
                          Case{2, "aBc", true}, Case{2, "123", true}, Case{0, "aBc", false}}) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.pattern);
        app.SetCaseMode(c.mode);
        EXPECT_EQ(app.IsIgnoreCase(c.pattern), c.ignoreCase);
        EXPECT_EQ((app.GetFindFlags(0, c.pattern) & FIND_IGNORE_CASE) != 0, c.ignoreCase);
    }
}

TEST_F(SearchWithoutApp, FindFlagsOfTheModeBitsAndTheState) {
    app.m_pOptions->findOptions = 0;
    EXPECT_EQ(app.GetFindFlags(0, "a") & FIND_REGEX, 0u);
    EXPECT_NE(app.GetFindFlags(kSearchViStyle, "a") & FIND_REGEX, 0u);
    // A plain search, by the mode bit or by the state, takes the pattern as it stands.
    EXPECT_EQ(app.GetFindFlags(kSearchViStyle | kSearchPlainText, "a") & FIND_REGEX, 0u);
    app.m_state |= kAppStatePlainSearch;
    EXPECT_EQ(app.GetFindFlags(kSearchViStyle, "a") & FIND_REGEX, 0u);
    app.m_state &= ~kAppStatePlainSearch;
    app.m_pOptions->findOptions = kFindOptionRegex;
    EXPECT_NE(app.GetFindFlags(0, "a") & FIND_REGEX, 0u);
}

TEST_F(SearchWithoutApp, OutputWithoutAnOutputWindow) {
    EXPECT_EQ(app.GetOutputView(), nullptr);
    // Text asks for the Output window once (made as the Output document); none comes, nothing is written.
    app.AppendOutput(std::string("line\n"));
    EXPECT_EQ(shell.made, 1);
    EXPECT_TRUE(shell.creatingOutput);
    EXPECT_FALSE(ZukaApp().creatingOutput);
    EXPECT_EQ(app.GetOutputView(), nullptr);
    EXPECT_EQ(app.m_outputWindow.load(), nullptr);
    // No text asks for nothing; a send from anywhere drops while there is no window.
    app.AppendOutput(std::string());
    app.SendOutputText("x", 1);
    EXPECT_EQ(shell.made, 1);
}

}  // namespace
