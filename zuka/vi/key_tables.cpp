// The interpreter's key tables: the command class of each key, the character-wise motions and the
// index from a key to its handler.
#include <array>
#include <string_view>

#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"

namespace {

using KeyTable = std::array<BYTE, 128>;

// ORs the bit in, so a key named in several calls keeps every bit: "d" ends up with both the edit
// and the change bit. The cast keeps a negative char from indexing before the table, and a key of
// 128 or more would fail the build, since the tables are built as constant expressions.
constexpr void SetKeyBits(KeyTable& table, std::string_view keys, BYTE bit) {
    for (const char c : keys) table[static_cast<unsigned char>(c)] |= bit;
}

constexpr KeyTable MakeClassTable() {
    KeyTable table{};
    // The first two strings differ only in ".", "U", "u" and "~", which edit without being change
    // keys. A key added to the change string belongs in the edit string too, if the one class is
    // to stay a subset of the other.
    SetKeyBits(table, ".Uu~<>ACDIJOPRSXacdioprsx", kViClassEdits);
    SetKeyBits(table, "<>ACDIJOPRSXacdioprsx", kViClassChange);
    SetKeyBits(table, "\n $%'()+,-/0123456789;?BEFGHLMNTW[\\]^`befhjklntw{|}", kViClassMotion);
    return table;
}

// Keys whose motion is character-wise ("{" and "}" only away from offset 0, see IsCharwiseMotion).
constexpr KeyTable MakeCharwiseTable() {
    KeyTable table{};
    // Motions left out here, such as "j", "G", "+" and "[", are not character-wise. "`" is listed
    // and "'" is not, although both keys share one handler, so this table is what tells the two
    // apart.
    SetKeyBits(table, " $%(),/0;?BEFNTW^`befhlntw{|}", 1);
    return table;
}

// Both tables are computed at compile time, so there is no start-up order to respect and nothing
// writes to them later.
constexpr KeyTable kClassTable = MakeClassTable();
constexpr KeyTable kCharwiseTable = MakeCharwiseTable();

struct KeyHandler {
    char key;
    vi::Handler handler;
};

// The keys with a handler; every other key of 2-126 refuses (digits, "." and "z" never get here).
constexpr KeyHandler kKeyHandlers[] = {
    {'\x02', vi::kCtrlB}, {'\x04', vi::kCtrlD}, {'\x05', vi::kCtrlE}, {'\x06', vi::kCtrlF},
    {'\x08', vi::kLeft}, {'\t', vi::kTab}, {'\n', vi::kEnter}, {'\x15', vi::kCtrlU}, {'\x19', vi::kCtrlY},
    {'\x1b', vi::kEscape}, {' ', vi::kRight}, {'!', vi::kFilter}, {'"', vi::kRegister},
    {'#', vi::kToShortText}, {'$', vi::kDollar}, {'%', vi::kPercent}, {'&', vi::kAmpersand},
    {'\'', vi::kMarkLine}, {'(', vi::kSentenceBack}, {')', vi::kSentenceForward}, {'+', vi::kPlus},
    {',', vi::kFindReverse}, {'-', vi::kMinus}, {'/', vi::kSearch}, {'0', vi::kZero}, {':', vi::kColon},
    {';', vi::kFindRepeat}, {'<', vi::kShift}, {'>', vi::kShift}, {'?', vi::kSearch}, {'@', vi::kAt},
    {'A', vi::kAppendEnd}, {'B', vi::kBigWordBack}, {'C', vi::kChangeToEnd}, {'D', vi::kDeleteToEnd},
    {'E', vi::kBigWordEnd}, {'F', vi::kFindChar}, {'G', vi::kGoto}, {'H', vi::kTop},
    {'I', vi::kInsertFirst}, {'J', vi::kJoin}, {'L', vi::kBottom}, {'M', vi::kMiddle},
    {'N', vi::kSearchPrev}, {'O', vi::kOpenAbove}, {'P', vi::kPutBefore}, {'Q', vi::kOutlineToggle},
    {'R', vi::kReplaceInsert}, {'S', vi::kSubstituteLine}, {'T', vi::kFindChar}, {'U', vi::kRedo},
    {'V', vi::kSelectLines}, {'W', vi::kBigWordRight}, {'X', vi::kDeleteBack}, {'Y', vi::kYankLine},
    {'Z', vi::kZ}, {'[', vi::kSection}, {']', vi::kSection}, {'^', vi::kFirstNonBlank},
    {'`', vi::kMarkLine}, {'a', vi::kAppend}, {'b', vi::kWordBack}, {'c', vi::kOperator},
    {'d', vi::kOperator}, {'e', vi::kWordEnd}, {'f', vi::kFindChar}, {'h', vi::kLeft}, {'i', vi::kInsert},
    {'j', vi::kDown}, {'k', vi::kUp}, {'l', vi::kRight}, {'m', vi::kMark}, {'n', vi::kSearchNext},
    {'o', vi::kOpenBelow}, {'p', vi::kPut}, {'q', vi::kOutline}, {'r', vi::kReplaceChar},
    {'s', vi::kSubstitute}, {'t', vi::kFindChar}, {'u', vi::kUndo}, {'v', vi::kOperator},
    {'w', vi::kWordRight}, {'x', vi::kDeleteChar}, {'y', vi::kOperator}, {'{', vi::kParagraphBack},
    {'|', vi::kColumn}, {'}', vi::kParagraphForward}, {'~', vi::kToggleCase},
};

// The bounds are inclusive. They size the index and are the offset in every lookup, so the builder
// and HandlerOf must use the same pair.
constexpr unsigned kFirstIndexedKey = 2, kLastIndexedKey = 126;

// One byte per key 2-126: its handler's number.
constexpr std::array<BYTE, kLastIndexedKey - kFirstIndexedKey + 1> MakeHandlerIndex() {
    std::array<BYTE, kLastIndexedKey - kFirstIndexedKey + 1> index{};
    // The refusing handler goes in before the rows are applied; a key without a row would
    // otherwise keep the number 0 from the initialization.
    for (BYTE& entry : index) entry = vi::kFail;
    // The slot is the key less the first indexed key: "a" is 97 and lands in slot 95. If a key had
    // two rows the later one would win, and a row for a key outside 2-126 would not compile.
    for (const KeyHandler& row : kKeyHandlers)
        index[static_cast<unsigned char>(row.key) - kFirstIndexedKey] = row.handler;
    return index;
}

constexpr auto kHandlerIndex = MakeHandlerIndex();
// 126 - 2 + 1 = 125; changing either bound stops the build here.
static_assert(kHandlerIndex.size() == 125);

}  // namespace

// Bytes from 128 up, double-byte lead bytes among them, have no class bits; the test also keeps
// the index inside the table.
BYTE ViKeyClass(unsigned key) { return key < 128 ? kClassTable[key] : 0; }

bool IsCharwiseMotion(BYTE key, int startOffset) {
    // Control keys are refused before the lookup, so a line feed is never character-wise although
    // it is in the motion class.
    if (key < 32 || key > 126 || !kCharwiseTable[key]) return false;
    // "{" from offset 5 is character-wise, from offset 0 it is not; for the other keys the start
    // offset does not matter.
    return (key != '{' && key != '}') || startOffset != 0;
}

// Accepts any value: 0, 1 and everything above 126 give kFail without touching the index. The
// stored byte is cast back to the handler it was built from.
vi::Handler vi::HandlerOf(unsigned key) {
    if (key < kFirstIndexedKey || key > kLastIndexedKey) return kFail;
    return static_cast<Handler>(kHandlerIndex[key - kFirstIndexedKey]);
}
