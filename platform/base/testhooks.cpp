// The scripted stand-in for the user interface (testhooks.h): every hook installed for the object's
// lifetime, each call recorded, each answer taken from its queue.
#include "platform/base/testhooks.h"

namespace {
// Replaces the process's user-interface hooks with lambdas that capture this object, and puts the
// former hooks back on destruction. A test queues answers and fixed values first; when the code
// under test opens a box or prompt, the matching lambda logs the call and takes the next answer,
// and the getters return the logs. One mutex guards queues, maps and logs, so the hooks may be
// called from another thread than the test's. The -1 here marks "no scripted answer", so queuing
// -1 also gives the default.
constexpr int kDefaultBoxAnswer = -1;
}

CScriptedHooks::CScriptedHooks() {
    UiHooks hooks;
    hooks.messageBox = [this](HWND, const std::string& text, const std::string& caption, UINT type) {
        int answer = kDefaultBoxAnswer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_boxes.push_back({text, caption, type});
            if (!m_boxAnswers.empty()) {
                answer = m_boxAnswers.front();
                m_boxAnswers.pop_front();
            }
        }
        // Works on the local copy, after the inner block has let go of the mutex.
        return answer != kDefaultBoxAnswer ? answer : DefaultMessageBoxAnswer(type);
    };
    hooks.fileNamePrompt = [this](HWND, FileNamePrompt& prompt) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Logged before the answer is filled in, so the record shows what the caller passed and
        // not what was chosen.
        m_filePrompts.push_back(prompt);
        // An empty queue and a queued nullopt both cancel the prompt; only the second has an entry
        // to remove.
        if (m_fileAnswers.empty() || !m_fileAnswers.front().first) {
            if (!m_fileAnswers.empty()) m_fileAnswers.pop_front();
            return false;
        }
        prompt.chosen = *m_fileAnswers.front().first;
        prompt.filterIndex = m_fileAnswers.front().second;
        m_fileAnswers.pop_front();
        // An empty list of names counts as a cancel, and the check keeps front() below valid.
        if (prompt.chosen.empty()) return false;
        prompt.fileName = prompt.chosen.front();
        return true;
    };
    hooks.folderPrompt = [this](HWND, FolderPrompt& prompt) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folderPrompts.push_back(prompt);
        if (m_folderAnswers.empty()) return false;
        std::optional<std::string> answer = m_folderAnswers.front();
        m_folderAnswers.pop_front();
        if (!answer) return false;
        prompt.chosen = *answer;
        return true;
    };
    hooks.systemMetrics = [this](int index) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_metrics.find(index);
            if (it != m_metrics.end()) return it->second;
        }
        return DefaultSystemMetric(index);
    };
    hooks.sysColor = [this](int index) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_colours.find(index);
        return it != m_colours.end() ? it->second : DefaultSysColor(index);
    };
    hooks.fontMetrics = [this](const LOGFONT& font, TEXTMETRIC& metrics) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Logged even when no metrics are set and the query fails.
        m_fonts.push_back(font);
        if (!m_fontMetrics) return false;
        metrics = *m_fontMetrics;
        return true;
    };
    // The lambdas hold a plain pointer to this object, so they must not outlive it; the destructor
    // takes them out again.
    m_previous = InstallUiHooks(std::move(hooks));
}

// Puts back whatever was installed before, so nested objects must end in reverse order of
// construction.
CScriptedHooks::~CScriptedHooks() { InstallUiHooks(std::move(m_previous)); }

void CScriptedHooks::AnswerMessageBox(int answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxAnswers.push_back(answer);
}

void CScriptedHooks::AnswerFileName(std::optional<std::vector<std::string>> chosen, int filterIndex) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileAnswers.emplace_back(std::move(chosen), filterIndex);
}

void CScriptedHooks::AnswerFolder(std::optional<std::string> chosen) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folderAnswers.push_back(std::move(chosen));
}

void CScriptedHooks::SetSystemMetric(int index, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_metrics[index] = value;
}

void CScriptedHooks::SetSysColor(int index, COLORREF colour) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_colours[index] = colour;
}

void CScriptedHooks::SetFontMetrics(const TEXTMETRIC& metrics) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fontMetrics = metrics;
}

// Returns a copy made under the lock, so a test can read it while further calls are being logged.
std::vector<CScriptedHooks::MessageBoxCall> CScriptedHooks::MessageBoxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

std::vector<FileNamePrompt> CScriptedHooks::FileNamePrompts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filePrompts;
}

std::vector<FolderPrompt> CScriptedHooks::FolderPrompts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folderPrompts;
}

std::vector<LOGFONT> CScriptedHooks::FontQueries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fonts;
}
