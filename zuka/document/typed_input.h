// The Output window's typed-input buffer: text typed while a shell command or a script waits for console
// input and not read yet. The user-interface thread appends to it; the shell-output thread polls its
// length and takes it whole, a script takes it line by line. Every operation holds the buffer's own
// mutex for its whole duration and takes no other lock inside it. Lines end with LF; text is Shift-JIS.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class CTypedInput {
public:
    void Append(std::string_view text);
    // The text count times over, under one hold of the lock (a count below 1 appends nothing).
    void AppendRepeated(std::string_view text, int count);
    // The text before the first LF into *line (the LF dropped) and true; false, nothing changed, when
    // the buffer holds no complete line.
    bool ReadLine(std::string* line);
    int GetLength() const;
    // The whole buffer into *text; the buffer becomes empty.
    void TakeAll(std::string* text);
    void Clear();
    // Removes the last character, both bytes of a double-byte one; false when the buffer was empty.
    bool RemoveLastChar();
    // Called after every append, with the text already in (any thread, under the buffer's lock: it must
    // take no lock that is held while calling into this buffer). A reader paused for the user's next
    // key waits on its own condition that this signals instead of polling. Empty: none.
    void SetArrivalSignal(std::function<void()> signal);

private:
    mutable std::mutex m_lock;
    std::string m_text;
    std::function<void()> m_arrived;
};
