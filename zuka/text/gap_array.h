// An array of trivially copyable values with a movable gap: the free room of the buffer sits at the
// place of the last insertion or deletion, so that an edit there moves only the values between the gap
// and the edit instead of every value after it. Typing edits next to the previous edit, so after the
// first one at a place the next cost nothing more; appending at the end keeps the gap at the end and
// costs what a vector's push_back does.
//
// Values are found by index in constant time (one compare decides which side of the gap). Pointers and
// references to values stay valid only until the next change that moves the gap or grows the buffer:
// unlike a vector, an insertion or deletion may move values before the edit too.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "zkutil/large_buffer.h"
#include "zuka/text/large_alloc.h"

template <typename T>
class GapArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "values are moved with memmove and left uninitialised in the gap");

    // Walks the values in order, jumping over the gap.
    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;

        Iter() = default;
        reference operator*() const { return *m_p; }
        pointer operator->() const { return m_p; }
        Iter& operator++()
        {
            if (++m_p == m_gapBegin)
                m_p = m_gapEnd;
            return *this;
        }
        Iter operator++(int)
        {
            Iter old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const Iter& a, const Iter& b) { return a.m_p == b.m_p; }

    private:
        friend class GapArray;
        Iter(pointer p, pointer gapBegin, pointer gapEnd) : m_p(p == gapBegin ? gapEnd : p), m_gapBegin(gapBegin), m_gapEnd(gapEnd) {}

        pointer m_p = nullptr;
        pointer m_gapBegin = nullptr;
        pointer m_gapEnd = nullptr;
    };

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    GapArray() = default;
    GapArray(const GapArray&) = delete;
    GapArray& operator=(const GapArray&) = delete;
    GapArray(GapArray&& other) noexcept { swap(other); }
    GapArray& operator=(GapArray&& other) noexcept
    {
        GapArray(std::move(other)).swap(*this);
        return *this;
    }

    std::size_t size() const { return m_capacity - (m_gapEnd - m_gapStart); }
    bool empty() const { return size() == 0; }
    std::size_t capacity() const { return m_capacity; }

    T& operator[](std::size_t index)
    {
        assert(index < size());
        return m_data[Slot(index)];
    }
    const T& operator[](std::size_t index) const
    {
        assert(index < size());
        return m_data[Slot(index)];
    }
    T& back() { return (*this)[size() - 1]; }
    const T& back() const { return (*this)[size() - 1]; }

    iterator begin() { return {m_data.get(), m_data.get() + m_gapStart, m_data.get() + m_gapEnd}; }
    iterator end() { return {m_data.get() + m_capacity, m_data.get() + m_gapStart, m_data.get() + m_gapEnd}; }
    const_iterator begin() const { return {m_data.get(), m_data.get() + m_gapStart, m_data.get() + m_gapEnd}; }
    const_iterator end() const { return {m_data.get() + m_capacity, m_data.get() + m_gapStart, m_data.get() + m_gapEnd}; }

    // Room for at least this many values in all, so that appending up to it allocates nothing.
    void reserve(std::size_t count)
    {
        if (count > m_capacity)
            Regrow(count, m_gapStart);
    }

    void push_back(const T& value)
    {
        // The reader's loop: the gap already at the end with room is the whole cost.
        if (m_gapEnd != m_capacity || m_gapStart == m_gapEnd)
            MakeRoom(size(), 1);
        if (m_gapStart >= m_takenEnd)
            TakePagesAhead();
        m_data[m_gapStart++] = value;
    }

    void pop_back()
    {
        assert(!empty());
        erase(size() - 1, size());
    }

    // Inserts `count` copies of `value` before index `at` (at most size()).
    void insert(std::size_t at, std::size_t count, const T& value)
    {
        assert(at <= size());
        if (count == 0)
            return;
        MakeRoom(at, count);
        std::fill_n(m_data.get() + m_gapStart, count, value);
        m_gapStart += count;
    }
    // Inserts one value before index `at` and hands back its place.
    T& insert(std::size_t at, const T& value)
    {
        insert(at, 1, value);
        return m_data[m_gapStart - 1];
    }

    // Removes the values [first, last).
    void erase(std::size_t first, std::size_t last)
    {
        assert(first <= last && last <= size());
        if (first == last)
            return;
        // Whichever end of the range is nearer the gap: the values in the range are not worth moving.
        if (m_gapStart > first) {
            MoveGapTo(last);
            m_gapStart = first;
        } else {
            MoveGapTo(first);
            m_gapEnd += last - first;
        }
    }

    // Removes every value and keeps the buffer, as a vector's clear does; swap with an empty array
    // to free it.
    void clear()
    {
        m_gapStart = 0;
        m_gapEnd = m_capacity;
    }

    void swap(GapArray& other) noexcept
    {
        m_data.swap(other.m_data);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_gapStart, other.m_gapStart);
        std::swap(m_gapEnd, other.m_gapEnd);
        std::swap(m_takenEnd, other.m_takenEnd);
    }

private:
    std::size_t Slot(std::size_t index) const { return index < m_gapStart ? index : index + (m_gapEnd - m_gapStart); }

    // Moves the gap so that it starts before index `at`.
    void MoveGapTo(std::size_t at)
    {
        T* data = m_data.get();
        if (at < m_gapStart) {
            const std::size_t n = m_gapStart - at;
            std::memmove(data + m_gapEnd - n, data + at, n * sizeof(T));
            m_gapStart -= n;
            m_gapEnd -= n;
        } else if (at > m_gapStart) {
            const std::size_t n = at - m_gapStart;
            std::memmove(data + m_gapStart, data + m_gapEnd, n * sizeof(T));
            m_gapStart += n;
            m_gapEnd += n;
        }
    }

    // Puts a gap of at least `count` values before index `at`.
    void MakeRoom(std::size_t at, std::size_t count)
    {
        if (m_gapEnd - m_gapStart >= count) {
            MoveGapTo(at);
            return;
        }
        // Doubling keeps appends amortised constant; the gap lands at `at` while the values are copied.
        Regrow(std::max({m_capacity * 2, size() + count, std::size_t{16}}), at);
    }

    // The pages of a large buffer are taken a stretch ahead of the values appended into it, in one call
    // each (zk::populatePages): a large file's records are otherwise written a fault per 4 KiB. Never
    // more than a stretch ahead, so that records reserved for a file read later take only what is read;
    // a small buffer is left to faults.
    void TakePagesAhead() { m_takenEnd = TakePages(m_data, m_capacity, m_takenEnd, m_gapStart); }

    // Takes the pages of `data` (`capacity` values) from value `from` up to the end of the stretch that
    // holds value `upTo`; hands back the values whose pages are taken.
    static std::size_t TakePages(const std::unique_ptr<T[], LargeFree>& data, std::size_t capacity, std::size_t from,
                                 std::size_t upTo)
    {
        constexpr std::size_t kStretch = std::size_t{2} << 20;
        if (!data.get_deleter().huge)
            return capacity;
        const std::size_t begin = from * sizeof(T);
        const std::size_t end = std::min(capacity * sizeof(T), ((upTo + 1) * sizeof(T) + kStretch - 1) & ~(kStretch - 1));
        zk::populatePages(reinterpret_cast<char*>(data.get()) + begin, end - begin);
        return end / sizeof(T);
    }

    // A new buffer of `capacity` values with the gap before index `at`.
    void Regrow(std::size_t capacity, std::size_t at)
    {
        const std::size_t count = size();
        assert(capacity >= count && at <= count);
        // Uninitialised, on whole 2 MiB pages once large: a large file's records fill it in one pass.
        std::unique_ptr<T[], LargeFree> data = AllocateLargeArray<T>(capacity);
        // Copies the values [from, to) of this array to `target`, whichever side of the gap they lie.
        auto copy = [this](std::size_t from, std::size_t to, T* target) {
            if (from >= to)
                return;
            const std::size_t front = from < m_gapStart ? std::min(to, m_gapStart) - from : 0;
            if (front != 0)
                std::memcpy(target, m_data.get() + from, front * sizeof(T));
            if (to - from > front)
                std::memcpy(target + front, m_data.get() + Slot(from + front), (to - from - front) * sizeof(T));
        };
        // The values before the gap are written at once: their pages are taken first, up to the stretch
        // the next append writes into, so that one whole stretch can be taken in one page.
        const std::size_t taken = TakePages(data, capacity, 0, at);
        copy(0, at, data.get());
        copy(at, count, data.get() + capacity - (count - at));
        m_data = std::move(data);
        m_capacity = capacity;
        m_gapStart = at;
        m_gapEnd = capacity - (count - at);
        m_takenEnd = taken;
    }

    std::unique_ptr<T[], LargeFree> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_gapStart = 0;  // the values [0, m_gapStart) lie before the gap
    std::size_t m_gapEnd = 0;    // the values after the gap lie at [m_gapEnd, m_capacity)
    std::size_t m_takenEnd = 0;  // the pages under the values [0, m_takenEnd) are taken (TakePagesAhead)
};
