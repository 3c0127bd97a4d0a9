// The Output window's typed-input buffer (typed_input.h): text appended, taken line by line or whole,
// and the signal that tells a waiting reader of new text.
#include "zuka/document/typed_input.h"

#include "zuka/text/sjis.h"

// The signal runs after the text is in m_text and while the lock is still held, so a reader it
// wakes can get at the text only once this call has released the lock.
void CTypedInput::Append(std::string_view text) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_text.append(text);
    if (m_arrived) m_arrived();
}

void CTypedInput::AppendRepeated(std::string_view text, int count) {
    // A negative count must not get past here: cast to size_t it would ask reserve for an enormous
    // size.
    if (count < 1 || text.empty()) return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_text.reserve(m_text.size() + text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) m_text.append(text);
    if (m_arrived) m_arrived();
}

void CTypedInput::SetArrivalSignal(std::function<void()> signal) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_arrived = std::move(signal);
}

bool CTypedInput::ReadLine(std::string* line) {
    std::lock_guard<std::mutex> hold(m_lock);
    const std::size_t lf = m_text.find('\n');
    if (lf == std::string::npos) return false;
    if (line) line->assign(m_text, 0, lf);
    // With "ab\ncd" in the buffer lf is 2: the line is "ab", three bytes go, and "cd" stays until
    // its own LF arrives. A null line discards the text.
    m_text.erase(0, lf + 1);
    return true;
}

int CTypedInput::GetLength() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_text.size());
}

void CTypedInput::TakeAll(std::string* text) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (text) *text = std::move(m_text);
    // A moved-from string has unspecified contents, so only this makes the buffer surely empty.
    m_text.clear();
}

void CTypedInput::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_text.clear();
}

bool CTypedInput::RemoveLastChar() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_text.empty()) return false;
    const int last = static_cast<int>(m_text.size()) - 1;
    // For 'a' plus one double-byte character, last is 2 and a trail byte, so the size becomes 1.
    const bool trail = last > 0 && GetByteKind(m_text.data(), last) == kByteTrail;
    m_text.resize(static_cast<std::size_t>(trail ? last - 1 : last));
    return true;
}
