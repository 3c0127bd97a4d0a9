// The line list's storage: text blocks, records, building, reading, marks.
#include "zuka/text/line_list.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#include "zkutil/large_buffer.h"
#include "zuka/text/line_list_owner.h"
#include "zuka/text/sjis.h"

thread_local std::uint16_t g_lastLineMarks = 0;

namespace {

// The bytes of every empty line in the list, behind their length prefix 0: distinct from g_emptyLine,
// which stands for "no such line".
constexpr char kEmptyStorage[2] = {};
constexpr const char* kEmptyText = kEmptyStorage + 1;

// Writes the length prefix of `n` bytes of a text of `length` bytes at `at` and returns where the text
// goes.
char* WritePrefix(char* at, std::size_t length, std::size_t n)
{
    if (n == 1) {
        *at = static_cast<char>(length);
        return at + 1;
    }
    // The lowest 7 bits sit next to the text; each byte with more before it carries 0x80.
    for (std::size_t i = 0; i < n; ++i) {
        auto byte = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        if (i + 1 < n)
            byte |= 0x80;
        at[n - 1 - i] = static_cast<char>(byte);
    }
    return at + n;
}

// Blocks grow with the text so that a large document has few of them, but stay small enough that the
// unused end of the last one costs little.
constexpr std::size_t kMinBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kMaxBlockBytes = std::size_t{8} << 20;
// The stretch a large block's pages are taken in ahead of its writing; blocks of 2 MiB and more start
// on a 2 MiB boundary (AllocateLarge), so stretches end on whole pages.
constexpr std::size_t kPopulateBytes = std::size_t{2} << 20;
// Garbage is reclaimed once it passes half the live text by this much.
constexpr std::size_t kCompactSlackBytes = std::size_t{64} << 10;

// Trailing CR and LF bytes of a line, at most the longest line end (CR CR LF).
int CountNewline(std::string_view text)
{
    int n = 0;
    while (n < 3 && static_cast<std::size_t>(n) < text.size()) {
        const char c = text[text.size() - 1 - static_cast<std::size_t>(n)];
        if (c != '\r' && c != '\n')
            break;
        ++n;
    }
    return n;
}

}  // namespace

const char* EndWithoutNewline(std::string_view text)
{
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        --n;
    return text.data() + n;
}

CLineList::CLineList()
{
    Reset();
}

CLineList::~CLineList() = default;

std::uint8_t CLineList::NewlineCode() const
{
    return m_owner != nullptr ? m_owner->GetNewlineCode() : kNewlineCrLf;
}

const CTextTypeRules* CLineList::Rules() const
{
    return m_owner != nullptr ? m_owner->GetTypeRules() : nullptr;
}

void CLineList::Changed()
{
    if (m_owner != nullptr)
        m_owner->BumpEditGeneration();
}

// Left uninitialised: the pages of a block are touched only as lines are written into it.
CLineList::BlockBytes CLineList::NewBlockBytes(std::size_t& size)
{
    BlockBytes block = AllocateLargeArray<char>(size);
    // A record holds 48 bits of address: a block the system placed above that could not be named
    // (no system gives such addresses unasked), so it counts as memory that is not there.
    if ((reinterpret_cast<std::uintptr_t>(block.get()) + size) >> 48 != 0)
        throw std::bad_alloc();
    return block;
}

char* CLineList::Allocate(std::size_t length)
{
    const std::size_t prefix = CLineRecord::PrefixBytes(length);
    const std::size_t bytesWithZero = prefix + length + 1;
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < bytesWithZero) {
        std::size_t size = std::max(std::clamp(m_liveBytes / 8, kMinBlockBytes, kMaxBlockBytes), bytesWithZero);
        BlockBytes bytes = NewBlockBytes(size);
        m_blocks.push_back(Block{std::move(bytes), size, 0});
    }
    Block& block = m_blocks.back();
    char* p = block.bytes.get() + block.used;
    block.used += bytesWithZero;
    // The pages of a large block are taken a stretch ahead of the lines written into it, in one call
    // each: a large file's read is otherwise paced by a fault per 4 KiB. Never more than a stretch
    // ahead, so that a block reserved for a whole file read later takes only what is read.
    if (block.used > block.populated && block.size >= kPopulateBytes) {
        const std::size_t from = block.populated;
        block.populated = std::min(block.size, (block.used + kPopulateBytes) & ~(kPopulateBytes - 1));
        zk::populatePages(block.bytes.get() + from, block.populated - from);
    }
    m_liveBytes += bytesWithZero;
    m_prefixBytes += prefix;
    return WritePrefix(p, length, prefix);
}

void CLineList::Release(const CLineRecord& record)
{
    const std::size_t length = record.Length();
    if (length == 0)
        return;
    const std::size_t prefix = CLineRecord::PrefixBytes(length);
    m_liveBytes -= prefix + length + 1;
    m_garbageBytes += prefix + length + 1;
    m_prefixBytes -= prefix;
}

char* CLineList::EndsLastBlock(const CLineRecord& record)
{
    const std::size_t length = record.Length();
    if (length == 0 || m_blocks.empty())
        return nullptr;
    Block& block = m_blocks.back();
    const auto begin = reinterpret_cast<std::uintptr_t>(block.bytes.get());
    const auto at = reinterpret_cast<std::uintptr_t>(record.Data());
    if (at < begin || at + length + 1 != begin + block.used)
        return nullptr;
    return block.bytes.get() + (at - begin);
}

bool CLineList::AppendInPlace(CLineRecord& record, std::string_view text)
{
    const std::size_t length = record.Length();
    const std::size_t grown = length + text.size();
    if (CLineRecord::PrefixBytes(grown) != CLineRecord::PrefixBytes(length))
        return false;
    // The record's bytes and zero end the used part of the last block, with room after them; the text
    // does not lie in the bytes that are written.
    char* const data = EndsLastBlock(record);
    if (data == nullptr)
        return false;
    Block& block = m_blocks.back();
    if (block.size - block.used < text.size())
        return false;
    const auto address = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
    if (address(text.data()) < address(data + grown + 1) && address(text.data() + text.size()) > address(data))
        return false;
    const std::size_t newline = static_cast<std::size_t>(record.NewlineLength());
    char lineEnd[3];
    std::memcpy(lineEnd, data + length - newline, newline);
    std::memcpy(data + length - newline, text.data(), text.size());
    std::memcpy(data + grown - newline, lineEnd, newline);
    data[grown] = '\0';
    const std::size_t prefix = CLineRecord::PrefixBytes(grown);
    WritePrefix(data - prefix, grown, prefix);
    block.used += text.size();
    m_liveBytes += text.size();
    return true;
}

bool CLineList::DeleteInPlace(CLineRecord& record, std::size_t from, std::size_t to)
{
    const std::size_t length = record.Length();
    const std::size_t shrunk = length - (to - from);
    if (shrunk == 0 || CLineRecord::PrefixBytes(shrunk) != CLineRecord::PrefixBytes(length))
        return false;
    char* const data = EndsLastBlock(record);
    if (data == nullptr)
        return false;
    // What follows the deletion moves up; the bytes it frees are the last block's room again.
    std::memmove(data + from, data + to, length - to);
    data[shrunk] = '\0';
    const std::size_t prefix = CLineRecord::PrefixBytes(shrunk);
    WritePrefix(data - prefix, shrunk, prefix);
    m_blocks.back().used -= to - from;
    m_liveBytes -= to - from;
    return true;
}

void CLineList::MakeRoomToGrow(std::size_t length)
{
    // Below this a line is copied whole on every addition, which costs less than the room would.
    constexpr std::size_t kGrowingLineBytes = std::size_t{16} << 10;
    if (length >= kGrowingLineBytes)
        ReserveText(CLineRecord::PrefixBytes(length) + length + 1 + length / 2);
}

CLineRecord CLineList::MakeRecord(std::string_view text, int newlineLength)
{
    const char* data = kEmptyText;
    if (!text.empty()) {
        char* p = Allocate(text.size());
        std::memcpy(p, text.data(), text.size());
        p[text.size()] = '\0';
        data = p;
    }
    return CLineRecord::Fresh(data, newlineLength);
}

void CLineList::StoreText(CLineRecord& record, std::string_view prefix, std::string_view middle,
                          std::string_view suffix, int newlineLength)
{
    const std::size_t length = prefix.size() + middle.size() + suffix.size();
    assert(length <= kMaxLineBytes);
    const char* text = kEmptyText;
    if (length > 0) {
        // The pieces may lie in this list's blocks (even in the record's own bytes): fresh bytes never
        // overlap them, and nothing is reclaimed before the edit is over.
        char* p = Allocate(length);
        text = p;
        for (const std::string_view piece : {prefix, middle, suffix}) {
            if (!piece.empty())
                std::memcpy(p, piece.data(), piece.size());
            p += piece.size();
        }
        *p = '\0';
    }
    Release(record);
    record.SetText(text, newlineLength);
}

void CLineList::CompactIfWasteful()
{
    if (m_garbageBytes <= m_liveBytes / 2 + kCompactSlackBytes)
        return;
    std::vector<Block> blocks;
    if (m_liveBytes > 0) {
        // Room after the last line, which is where text goes on arriving (and the line that grew
        // until it made this garbage goes on growing there rather than moving again).
        std::size_t size = m_liveBytes + std::clamp(m_liveBytes / 4, kMinBlockBytes, kMaxBlockBytes);
        BlockBytes bytes = NewBlockBytes(size);
        Block fresh{std::move(bytes), size, 0};
        for (CLineRecord& record : m_lines) {
            const std::size_t length = record.Length();
            if (length == 0)
                continue;
            const std::size_t prefix = CLineRecord::PrefixBytes(length);
            char* p = fresh.bytes.get() + fresh.used;
            std::memcpy(p, record.Data() - prefix, prefix + length + 1);
            record.SetTextBits(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p + prefix)) |
                               (record.TextBits() & ~CLineRecord::kAddressMask));
            fresh.used += prefix + length + 1;
        }
        blocks.push_back(std::move(fresh));
    }
    m_blocks.swap(blocks);
    m_garbageBytes = 0;
}

void CLineList::RemoveAll()
{
    GapArray<CLineRecord>().swap(m_lines);
    m_blocks.clear();
    m_liveBytes = 0;
    m_garbageBytes = 0;
    m_prefixBytes = 0;
}

void CLineList::Reset()
{
    RemoveAll();
    m_lines.push_back(MakeRecord({}, 0));
    for (TextPos& mark : m_marks)
        mark.line = -1;
}

void CLineList::ReserveLines(std::size_t lineCount)
{
    m_lines.reserve(lineCount);
}

void CLineList::ReserveText(std::size_t bytes)
{
    if (bytes == 0 || (!m_blocks.empty() && m_blocks.back().size - m_blocks.back().used >= bytes))
        return;
    BlockBytes block = NewBlockBytes(bytes);
    m_blocks.push_back(Block{std::move(block), bytes, 0});
}

CLineRecord* CLineList::AppendLine(std::string_view text)
{
    if (text.size() > kMaxLineBytes)
        return nullptr;
    m_lines.push_back(MakeRecord(text, CountNewline(text)));
    return &m_lines.back();
}

CLineRecord* CLineList::InsertLineBeforeLast(std::string_view text)
{
    if (m_lines.empty())
        return AppendLine(text);
    if (text.size() > kMaxLineBytes)
        return nullptr;
    // The new line takes the last line's place and the last line is appended after it: the gap stays
    // at the end of the records, so that they fill their buffer from its start and a large read
    // touches no page of its far end.
    const CLineRecord record = MakeRecord(text, CountNewline(text));
    const CLineRecord last = m_lines.back();
    m_lines.push_back(last);
    CLineRecord& placed = m_lines[m_lines.size() - 2];
    placed = record;
    return &placed;
}

void CLineList::RemoveLastLine()
{
    if (m_lines.size() < 2)
        return;
    Release(m_lines.back());
    m_lines.pop_back();
}

void CLineList::SwapLines(CLineList& other)
{
    m_lines.swap(other.m_lines);
    m_blocks.swap(other.m_blocks);
    std::swap(m_liveBytes, other.m_liveBytes);
    std::swap(m_garbageBytes, other.m_garbageBytes);
    std::swap(m_prefixBytes, other.m_prefixBytes);
}

void CLineList::TakeLinesFrom(CLineList& source)
{
    if (&source == this)
        return;
    SwapLines(source);
    source.Reset();
    if (m_lines.empty())
        m_lines.push_back(MakeRecord({}, 0));
    Changed();
    CheckInvariants();
}

CLineRecord* CLineList::GetLineNode(int line)
{
    if (line < 0 || line >= GetLineCount())
        return nullptr;
    return &m_lines[static_cast<std::size_t>(line)];
}

const CLineRecord* CLineList::GetLineNode(int line) const
{
    if (line < 0 || line >= GetLineCount())
        return nullptr;
    return &m_lines[static_cast<std::size_t>(line)];
}

std::string_view CLineList::GetLineText(int line) const
{
    const CLineRecord* record = GetLineNode(line);
    if (record == nullptr)
        return g_emptyLine;
    g_lastLineMarks = record->GetMarkBits();
    return record->Text();
}

std::size_t CLineList::ContentLength(int line) const
{
    const CLineRecord& record = m_lines[static_cast<std::size_t>(line)];
    return record.Length() - static_cast<std::size_t>(record.NewlineLength());
}

bool CLineList::SetLineText(int line, std::string_view text)
{
    CLineRecord* record = GetLineNode(line);
    if (record == nullptr || text.size() > kMaxLineBytes)
        return false;
    StoreText(*record, text, {}, {}, CountNewline(text));
    Changed();
    CompactIfWasteful();
    CheckAfterEdit(line, line);
    return true;
}

bool CLineList::FindMarkOnLine(int line, int* markIndex, int* offset) const
{
    for (int i = 1; i < kMarkCount; ++i) {
        if (m_marks[i].line == line && m_marks[i].offset >= *offset) {
            *markIndex = i;
            *offset = m_marks[i].offset;
            return true;
        }
    }
    return false;
}

void CLineList::AndMarkBits(std::uint16_t mask)
{
    for (CLineRecord& record : m_lines)
        record.SetMarkBits(static_cast<std::uint16_t>(record.GetMarkBits() & mask));
}

TextStorageStats CLineList::GetStorageStats() const
{
    TextStorageStats stats{m_liveBytes - m_prefixBytes, m_garbageBytes, m_blocks.size(), 0};
    for (const Block& block : m_blocks)
        stats.blockBytes += block.size;
    return stats;
}
