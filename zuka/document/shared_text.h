// A text several holders keep without copying it: a deletion's removed text is held at once by its
// undo record and by the view's last-deleted text, and a range of many megabytes is not copied for
// each. The text never changes while held; assigning gives the holder a text of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class CSharedText {
public:
    CSharedText() = default;
    CSharedText(std::string text)  // NOLINT: taking a string is the common case
        : m_text(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text)))
    {
    }
    CSharedText& operator=(std::string text)
    {
        *this = CSharedText(std::move(text));
        return *this;
    }

    const std::string& str() const { return m_text ? *m_text : Empty(); }
    operator std::string_view() const { return str(); }  // NOLINT: reads as the text it holds
    std::size_t size() const { return m_text ? m_text->size() : 0; }
    bool empty() const { return size() == 0; }
    void clear() { m_text.reset(); }

    friend bool operator==(const CSharedText& a, std::string_view b) { return a.str() == b; }

private:
    static const std::string& Empty()
    {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> m_text;
};
