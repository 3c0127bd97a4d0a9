// A stand-in for the user interface in tests: installs every hook for its lifetime, records each call
// and answers from scripted queues (or with a fixed answer when the queue is empty).
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/hooks.h"

class CScriptedHooks {
public:
    struct MessageBoxCall {
        std::string text;
        std::string caption;
        UINT type;
    };

    CScriptedHooks();
    ~CScriptedHooks();
    CScriptedHooks(const CScriptedHooks&) = delete;
    CScriptedHooks& operator=(const CScriptedHooks&) = delete;

    // Answers given in order; when none is left a message box answers with its default button.
    void AnswerMessageBox(int answer);
    // A chosen file name (or several), or nothing for a cancelled prompt.
    void AnswerFileName(std::optional<std::vector<std::string>> chosen, int filterIndex = 1);
    void AnswerFolder(std::optional<std::string> chosen);
    void SetSystemMetric(int index, int value);
    void SetSysColor(int index, COLORREF colour);
    // Every font then measures with these metrics; without it the font query fails.
    void SetFontMetrics(const TEXTMETRIC& metrics);

    std::vector<MessageBoxCall> MessageBoxes() const;
    std::vector<FileNamePrompt> FileNamePrompts() const;
    std::vector<FolderPrompt> FolderPrompts() const;
    std::vector<LOGFONT> FontQueries() const;

private:
    mutable std::mutex m_mutex;
    UiHooks m_previous;
    std::deque<int> m_boxAnswers;
    std::deque<std::pair<std::optional<std::vector<std::string>>, int>> m_fileAnswers;
    std::deque<std::optional<std::string>> m_folderAnswers;
    std::map<int, int> m_metrics;
    std::map<int, COLORREF> m_colours;
    std::optional<TEXTMETRIC> m_fontMetrics;
    std::vector<MessageBoxCall> m_boxes;
    std::vector<FileNamePrompt> m_filePrompts;
    std::vector<FolderPrompt> m_folderPrompts;
    std::vector<LOGFONT> m_fonts;
};
