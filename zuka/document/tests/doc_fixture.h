// What the document tests share: services that record and answer as scripted, an editor view with a
// window of its own, and a fixture that fills in the application state and empties it afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/document.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "zkutil/tests/oracle.h"
#include "zuka/document/delayed_read.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_services.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"

namespace doctest {

class ScriptedServices : public CDocServices {
public:
    int ShowMessage(const std::string& text, UINT) override
    {
        messages.push_back(text);
        events.push_back("ask");
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    SaveDialogResult PromptSaveFile(SaveDialogRequest& request) override
    {
        dialogs.push_back(request);
        if (dialogResult == SaveDialogResult::Chosen)
            request = dialogAnswer;
        return dialogResult;
    }
    void RestoreMinimizedMainWindow() override { events.push_back("restore"); }
    void BeginWait() override { events.push_back("wait"); }
    void EndWait() override { events.push_back("done"); }

    std::vector<std::string> messages;
    // The questions, restorations of the main window and waits, in the order they came.
    std::vector<std::string> events;
    // The save dialog: what it was asked with, how it ends and, when chosen, what it gives back.
    std::vector<SaveDialogRequest> dialogs;
    SaveDialogResult dialogResult = SaveDialogResult::NotThere;
    SaveDialogRequest dialogAnswer;
    std::vector<std::string> status;
    std::deque<int> answers;  // for the questions, in order; IDOK when none is left
};

// An editor view whose window takes the posted type scripts and frees them as their receiver must.
class TestView : public CViewObserver, public CEditorView {
public:
    TestView()
    {
        m_window = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == UM_RUNTYPESCRIPT) {
                char* text = reinterpret_cast<char*>(wParam);
                scripts.emplace_back(text);
                delete[] text;
            }
            return 0;
        });
    }
    ~TestView() override { DestroyWindowHandle(m_window); }

    HWND GetViewWindow() const override { return m_window; }
    CTypeProp* GetTypeRecord() const override { return type; }
    void SetTypeRecord(CTypeProp* record) override { type = record; }
    void SetModified(bool modified) override
    {
        if (GetDocument())
            GetDocument()->SetModifiedFlag(modified);
    }
    void OnTextAppended() override { ++appended; }
    void RebuildLayout() override { ++layouts; }

    CTypeProp* type = nullptr;
    std::vector<std::string> scripts;
    int appended = 0;
    int layouts = 0;

private:
    HWND m_window = 0;
};

inline std::string Text(const CLineList& lines)
{
    std::string out;
    for (int i = 0; i < lines.GetLineCount(); ++i)
        out.append(lines.GetLineText(i));
    return out;
}

// Moves a file's time by whole seconds, so a change is seen without waiting for the clock.
inline void ShiftFileTime(const std::string& path, int seconds)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class DocTest : public ::testing::Test {
protected:
    DocTest()
    {
        CZukaAppState& app = ZukaApp();
        app = CZukaAppState{};
        app.options = &options;
        app.types = &types;
        app.services = &services;
        app.delayedReads = &table;
        options.delayedRdLimit = 0;
        // Files are read in the code detection finds, as a type set to detect does.
        std::string name = "Default";
        if (CTypeProp* type = types.GetTypeProp(name, false))
            type->charCode = kCharCodeAuto;
    }
    ~DocTest() override { ZukaApp() = CZukaAppState{}; }

    // A document that the test owns (closing it does not delete it).
    std::unique_ptr<CZukaDoc> NewDoc()
    {
        auto doc = std::make_unique<CZukaDoc>();
        doc->m_bAutoDelete = FALSE;
        return doc;
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        zk::oracle::writeFile(path, bytes);
        return path;
    }

    zk::oracle::TempDir dir;
    CAppOptions options;
    CTypePropArray types;
    ScriptedServices services;
    CDelayedReadTable table;
};

}  // namespace doctest
