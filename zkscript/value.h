// The script's values: a small tagged ScriptValue whose payload is an integer, an owned string, a
// shared reference-counted object or user function, a built-in, an editor handle, a time or a double.
// Objects are records and arrays at once and have value semantics by copy-on-write: a copy shares the
// object, and a write through a shared one first makes a private copy (ScriptValue::separate).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/types.h"

class CZukaDoc;
class ScriptObject;
class ScriptValue;
class UserFunction;
class ValueArray;

// The bytes of a string value, shared by its copies until one of them is written: copying a long
// text (an assignment's value, a variable read) costs nothing, and appending in place stays linear.
struct SharedText {
    int32_t references = 1;
    std::string text;
};

enum ValueKind : uint8_t {
    VK_NULL = 0,
    VK_INTEGER = 1,
    VK_STRING = 2,
    VK_OBJECT = 3,
    VK_FUNCTION = 4,
    VK_BUILTIN = 5,
    VK_VIEW = 6,
    VK_DOCUMENT = 7,
    VK_TIME = 8,
    VK_OUTLINE = 9,
    VK_DOUBLE = 10,
};

// A built-in receives the call's result value and the evaluated arguments; its receiver is the
// library's receiver value.
using BuiltinCallback = void (*)(ScriptValue& result, const ValueArray& args);

inline constexpr uint8_t VALUE_STATIC = 0x01;  // the payload is not reference-counted

// The largest item index a script may store; beyond it the store ends the run with an error instead
// of asking for gigabytes.
inline constexpr int32_t kMaxItemIndex = (1 << 24) - 1;
// The longest string a script may build.
inline constexpr size_t kMaxTextLength = size_t(1) << 28;

class ScriptValue {
public:
    ScriptValue() { m_u.i = 0; }
    ScriptValue(const ScriptValue& other) { m_u.i = 0; assign(other); }
    ScriptValue(ScriptValue&& other) noexcept : m_kind(other.m_kind), m_flags(other.m_flags), m_u(other.m_u) {
        other.m_kind = VK_NULL;
        other.m_flags = 0;
    }
    // Null and integer values copy as they stand; the others count their payload's references. A
    // string (a variable read, an assignment's value) takes its reference here: the source's payload
    // is held before this value's own is let go, since the source may live inside it (a = a[0]).
    ScriptValue& operator=(const ScriptValue& other) {
        if (other.m_kind < VK_STRING && m_kind < VK_STRING) {
            m_kind = other.m_kind;
            m_flags = other.m_flags;
            m_u = other.m_u;
            return *this;
        }
        if (other.m_kind == VK_STRING) {
            SharedText* text = other.m_u.s;
            const uint8_t flags = other.m_flags;
            ++text->references;
            if (m_kind >= VK_STRING) release();
            m_kind = VK_STRING;
            m_flags = flags;
            m_u.s = text;
            return *this;
        }
        return assign(other);
    }
    ScriptValue& operator=(ScriptValue&& other) noexcept {
        if (this != &other) {
            if (m_kind >= VK_STRING) release();
            m_kind = other.m_kind;
            m_flags = other.m_flags;
            m_u = other.m_u;
            other.m_kind = VK_NULL;
            other.m_flags = 0;
        }
        return *this;
    }
    ~ScriptValue() { if (m_kind >= VK_STRING) release(); }

    static ScriptValue Integer(int32_t v) { ScriptValue r; r.m_kind = VK_INTEGER; r.m_u.i = v; return r; }
    static ScriptValue Text(std::string_view text) { ScriptValue r; r.setText(text); return r; }
    static ScriptValue Builtin(BuiltinCallback fn);
    static ScriptValue Handle(ValueKind kind, HWND hwnd);
    static ScriptValue Document(CZukaDoc* doc);
    static ScriptValue Time(int64_t t);
    static ScriptValue Double(double d);
    static ScriptValue Function(UserFunction* fn);  // takes over one reference

    ValueKind kind() const { return static_cast<ValueKind>(m_kind); }
    uint8_t flags() const { return m_flags; }
    bool isNull() const { return m_kind == VK_NULL; }
    bool isInteger() const { return m_kind == VK_INTEGER; }
    bool isString() const { return m_kind == VK_STRING; }
    bool isObject() const { return m_kind == VK_OBJECT; }

    ScriptValue& assign(const ScriptValue& source);
    // Lets go of the payload; the value becomes null.
    void release() {
        if (m_kind == VK_STRING) {
            if (--m_u.s->references == 0) delete m_u.s;
        } else if (m_kind > VK_STRING) {
            releaseOther();
        }
        m_kind = VK_NULL;
        m_flags = 0;
        m_u.i = 0;
    }
    // Appends the text form (nothing for the kinds without one).
    void toText(std::string& out) const;
    std::string text() const { std::string t; toText(t); return t; }
    int32_t toInt() const { return m_kind == VK_INTEGER ? m_u.i : textToInt(); }

    // release, with a value that holds nothing (an integer, mostly) made null inline.
    void setNull() {
        if (m_kind >= VK_STRING) {
            release();
        } else {
            m_kind = VK_NULL;
            m_flags = 0;
        }
    }
    void setInt(int32_t v) { if (m_kind >= VK_STRING) release(); m_kind = VK_INTEGER; m_flags = 0; m_u.i = v; }
    void setText(std::string_view text);
    void makeObject();
    void separate();

    bool hasMember(const char* name, int* index = nullptr) const;
    ScriptValue* findMember(const char* name);
    void getMember(const char* name, ScriptValue& out) const;
    ScriptValue* itemAt(int32_t i);
    void getItem(int32_t i, ScriptValue& out) const;
    // Both turn a non-object into a new empty object first and separate a shared one; null when the
    // store was refused (the run then ends with its error).
    ScriptValue* setMember(const std::string& name, const ScriptValue& v);
    ScriptValue* setItem(int32_t i, const ScriptValue& v);

    // Payload access; the caller has checked the kind.
    int32_t intValue() const { return m_u.i; }
    const std::string& string() const { return m_u.s->text; }
    // Appends to a string value, copying its bytes first when another value shares them. A few bytes,
    // the common append, go in one by one: inline, and as linear as a whole append.
    void appendText(std::string_view text) {
        if (m_u.s->references > 1) unshareText();
        std::string& own = m_u.s->text;
        if (text.size() <= 8) {
            for (const char c : text) own.push_back(c);
        } else {
            own.append(text.data(), text.size());
        }
    }
    ScriptObject* object() const { return m_u.o; }
    UserFunction* function() const { return m_u.f; }
    BuiltinCallback builtin() const { return m_u.b; }
    HWND handle() const { return m_u.h; }
    CZukaDoc* document() const { return m_u.d; }
    int64_t time() const { return *m_u.t; }
    double doubleValue() const { return m_u.dbl; }

private:
    // The payloads other than strings.
    void releaseOther();
    // Gives the string value bytes of its own, a copy of the shared ones.
    void unshareText();
    int32_t textToInt() const;
    uint8_t m_kind = VK_NULL;
    uint8_t m_flags = 0;
    union {
        int32_t i;
        SharedText* s;
        ScriptObject* o;
        UserFunction* f;
        BuiltinCallback b;
        HWND h;
        CZukaDoc* d;
        int64_t* t;
        double dbl;
    } m_u;
};

// The storage of a ValueArray: a growable block of values whose append is inline, so that a call's
// argument goes in without a call of its own.
class ValueStore {
public:
    ValueStore() = default;
    ValueStore(const ValueStore&) = delete;
    ValueStore& operator=(const ValueStore&) = delete;
    ValueStore(ValueStore&& other) noexcept { swap(other); }
    ValueStore& operator=(ValueStore&& other) noexcept {
        ValueStore old(std::move(other));
        swap(old);
        return *this;
    }
    ~ValueStore() {
        clear();
        ::operator delete(m_data);
    }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    ScriptValue* data() { return m_data; }
    const ScriptValue* data() const { return m_data; }
    ScriptValue& operator[](size_t i) { return m_data[i]; }
    const ScriptValue& operator[](size_t i) const { return m_data[i]; }
    ScriptValue& back() { return m_data[m_size - 1]; }
    ScriptValue* begin() { return m_data; }
    ScriptValue* end() { return m_data + m_size; }
    const ScriptValue* begin() const { return m_data; }
    const ScriptValue* end() const { return m_data + m_size; }

    void reserve(size_t n) { if (n > m_capacity) grow(n); }
    // Only grows; the new values are null.
    void resize(size_t n) {
        reserve(n);
        for (; m_size < n; ++m_size) new (&m_data[m_size]) ScriptValue();
    }
    void push_back(ScriptValue&& v) {
        if (m_size == m_capacity) grow(m_capacity < 4 ? 8 : m_capacity * 2);
        new (&m_data[m_size]) ScriptValue(std::move(v));
        ++m_size;
    }
    void push_back(const ScriptValue& v) { push_back(ScriptValue(v)); }
    // push_back of an integer, made in place rather than moved from a temporary.
    void pushInteger(int32_t v) {
        if (m_size == m_capacity) grow(m_capacity < 4 ? 8 : m_capacity * 2);
        (new (&m_data[m_size]) ScriptValue())->setInt(v);
        ++m_size;
    }
    // Releases every value; the room stays. Values that hold nothing (integers, mostly) are passed over
    // inline.
    [[gnu::always_inline]] void clear() {
        const size_t n = m_size;
        m_size = 0;
        for (size_t i = 0; i < n; ++i)
            if (m_data[i].kind() >= VK_STRING) releaseValue(m_data[i]);
    }
    void swap(ValueStore& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    // Moves the values to a block of room for n.
    void grow(size_t n);
    static void releaseValue(ScriptValue& v);
    ScriptValue* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class ValueArray {
public:
    ValueArray() { m_items.reserve(8); }
    int32_t count() const { return static_cast<int32_t>(m_items.size()); }
    const ScriptValue* data() const { return m_items.data(); }
    void get(int32_t i, ScriptValue& out) const;
    // A negative index is above every count as an unsigned one.
    ScriptValue* at(int32_t i) { return static_cast<uint32_t>(i) < m_items.size() ? &m_items[i] : nullptr; }
    const ScriptValue* at(int32_t i) const { return static_cast<uint32_t>(i) < m_items.size() ? &m_items[i] : nullptr; }
    // Null for a negative index, and for one above kMaxItemIndex (reported as a run error).
    ScriptValue* set(int32_t i, const ScriptValue& v);
    [[gnu::always_inline]] ScriptValue* append(ScriptValue&& v) {
        if (count() > kMaxItemIndex) return refuseAppend();
        m_items.push_back(std::move(v));
        return &m_items.back();
    }
    // The first item of an empty array, an integer (a call's one argument).
    [[gnu::always_inline]] void startWithInteger(int32_t v) { m_items.pushInteger(v); }
    void copyFrom(const ValueArray& other);
    void reset();
    // Moves the items out, so that a dying object's members are released one level at a time.
    ValueStore takeItems() { ValueStore items; items.swap(m_items); return items; }
    // True when no item counts references to an object (releasing them frees no object).
    bool holdsNoObjects() const {
        for (const ScriptValue& v : m_items)
            if (v.kind() == VK_OBJECT && !(v.flags() & VALUE_STATIC)) return false;
        return true;
    }
    // Drops the items, keeping the room.
    void clear() { m_items.clear(); }
    size_t room() const { return m_items.capacity(); }
    // Takes back an emptied vector for its room (a recycled object's).
    void giveBack(ValueStore&& room) { m_items.swap(room); }

private:
    // Reports the index past kMaxItemIndex; null.
    static ScriptValue* refuseAppend();
    ValueStore m_items;
};

// Member names of an object: name to index, and back. Kept only for objects that have names.
class NameIndexMap {
public:
    bool find(const std::string& name, int32_t* index) const;
    void add(const std::string& name, int32_t index);
    const std::string* nameOf(int32_t index) const;
    size_t size() const { return m_byName.size(); }

private:
    std::unordered_map<std::string, int32_t> m_byName;
    std::unordered_map<int32_t, std::string> m_byIndex;
};

class ScriptObject {
public:
    ScriptObject() = default;
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    int32_t m_references = 1;

    ScriptValue* set(const std::string& name, const ScriptValue& v);
    bool nameOfIndex(int32_t i, std::string& out) const;
    bool indexOf(const std::string& name, int32_t* index) const { return m_names && m_names->find(name, index); }
    bool hasNames() const { return m_names != nullptr; }
    // Becomes a copy of `shared`, which loses one reference.
    void copyFrom(ScriptObject* shared);
    void clear();

    ValueArray& items() { return m_items; }
    const ValueArray& items() const { return m_items; }

    // Drops one reference; the last one frees the object. Nested objects are freed by a loop, not by
    // recursion, so a chain of a million objects cannot exhaust the stack.
    static void releaseRef(ScriptObject* object);
    // A new empty object with one reference, from the objects that died lately where there are any:
    // a call's arguments object is made and freed on every call.
    static ScriptObject* make();
    // Frees the objects kept for make (at the end of a run).
    static void freeRecycled();

private:
    std::unique_ptr<NameIndexMap> m_names;
    ValueArray m_items;
};

// A node buffer: 8-byte nodes, index = byte offset / 8, index 0 meaning "no node".
struct ScriptNode {
    uint16_t op;
    uint16_t a;
    uint16_t b;
    uint16_t c;
    int32_t value() const { return static_cast<int32_t>(uint32_t(b) | (uint32_t(c) << 16)); }
};
static_assert(sizeof(ScriptNode) == 8);

inline constexpr uint32_t kMaxNodeUnits = 65535;

class NodeBuffer {
public:
    NodeBuffer() { m_data.reserve(4096 / sizeof(ScriptNode)); m_data.resize(1); }
    // The place at `used`, `units` nodes long; 0 when the buffer would pass 65,535 units.
    uint16_t allocate(uint32_t units);
    uint16_t addString(const char* text, size_t length);
    void empty() { m_data.resize(1); }
    uint32_t used() const { return static_cast<uint32_t>(m_data.size()); }
    ScriptNode& node(uint16_t index) { return m_data[index]; }
    const ScriptNode& node(uint16_t index) const { return m_data[index]; }
    const ScriptNode* data() const { return m_data.data(); }
    const char* stringAt(uint16_t index) const { return reinterpret_cast<const char*>(&m_data[index]); }

private:
    std::vector<ScriptNode> m_data;
};

// A node's value as an integer expression (integer constants, variables holding integers and the
// operators on them), as the rule the node was given when its function was compiled computes it;
// not ok when the node is no such expression at this time. One word, so that it comes back in one
// register and is tested with one comparison.
struct IntegerValue {
    uint64_t bits;  // the value's 32 bits, or any value above them when not ok
    bool ok() const { return bits <= UINT32_MAX; }
    int32_t value() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
};
using IntegerRule = IntegerValue (*)(uint16_t node);
// What a node's integer rule reads of its operands, as the compile found them: an operand's constant
// value, its variable's place in its scope, or its node when it is read through that node's own rule.
struct IntegerOperands {
    int32_t a;
    int32_t b;
};
// A node's plan, one entry read where the node runs rather than the nodes below it: its integer rule
// and that rule's operands, or, for a call (which has no rule), the function the call found last.
struct IntegerPlan {
    IntegerRule rule;
    union {
        IntegerOperands operands;
        UserFunction* callee;
    };
};

class UserFunction {
public:
    int32_t m_references = 1;
    uint16_t m_body = 0;
    // The body as a call runs it: its one or two statements, or, when it is longer, the whole chain.
    uint16_t m_statements[2] = {0, 0};
    bool m_longBody = false;
    // Its nodes read `this`. Only `this` tells the receiver a call gives apart from the one it saves
    // and restores, so a call that no `this` on either side can see leaves the receiver as it is.
    bool m_readsReceiver = false;
    // Its parameters and local variables: the slots that a call's frame on the value stack gives it.
    uint32_t m_localCount = 0;
    NodeBuffer m_nodes;
    // One integer plan per node of m_nodes, made by setBody.
    std::vector<IntegerPlan> m_integerRules;

    void setBody(uint16_t body);
    static void releaseRef(UserFunction* fn) { if (--fn->m_references == 0) destroy(fn); }

private:
    static void destroy(UserFunction* fn);
};
