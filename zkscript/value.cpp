// The script's values (value.h): the constructors of each kind, assignment and release, the text and
// number forms, the members and items of objects with their copy on write, and the value store.
#include "zkscript/value.h"

#include <cstring>

#include "zkscript/internal.h"
#include "zkutil/zkutil.h"

namespace {

// Objects whose last reference went while another release was freeing; freed by the outermost one.
// Never destroyed, since the library's own values are released when it unloads.
std::vector<ScriptObject*>& dyingObjects() {
    static auto* list = new std::vector<ScriptObject*>;
    return *list;
}
// True while the outermost releaseRef drains the dying list; a release that runs meanwhile only
// queues its object and returns.
bool g_freeingObjects = false;

// Dead objects kept for ScriptObject::make, with the room of their items; few and small, so that
// the run's memory does not stay up after a large object dies.
constexpr size_t kMaxRecycled = 64;
// Counted in item slots per object, so the kept objects hold at most 64 * 16 = 1024 slots between
// them.
constexpr size_t kMaxRecycledRoom = 16;
std::vector<ScriptObject*>& recycledObjects() {
    static auto* list = new std::vector<ScriptObject*>;
    return *list;
}

}  // namespace

ScriptValue ScriptValue::Builtin(BuiltinCallback fn) {
    ScriptValue r;
    r.m_kind = VK_BUILTIN;
    r.m_flags = VALUE_STATIC;
    r.m_u.b = fn;
    return r;
}

ScriptValue ScriptValue::Handle(ValueKind kind, HWND hwnd) {
    ScriptValue r;
    r.m_kind = kind;
    r.m_u.h = hwnd;
    return r;
}

ScriptValue ScriptValue::Document(CZukaDoc* doc) {
    ScriptValue r;
    r.m_kind = VK_DOCUMENT;
    r.m_u.d = doc;
    return r;
}

ScriptValue ScriptValue::Time(int64_t t) {
    ScriptValue r;
    r.m_kind = VK_TIME;
    // The time lives in a block of its own that belongs to this one value: assign makes a second
    // block and releaseOther deletes it, so the pointer must never be shared.
    r.m_u.t = new int64_t(t);
    return r;
}

ScriptValue ScriptValue::Double(double d) {
    ScriptValue r;
    r.m_kind = VK_DOUBLE;
    r.m_u.dbl = d;
    return r;
}

// The count is not raised here, so the value takes over a reference the caller already holds;
// releaseOther gives it back.
ScriptValue ScriptValue::Function(UserFunction* fn) {
    ScriptValue r;
    r.m_kind = VK_FUNCTION;
    r.m_u.f = fn;
    return r;
}

ScriptValue& ScriptValue::assign(const ScriptValue& source) {
    if (this == &source) return *this;
    // The source may live inside what this value owns (a = a[0]): take the new payload first.
    ScriptValue copy;
    copy.m_kind = source.m_kind;
    copy.m_flags = source.m_flags;
    switch (source.m_kind) {
    case VK_STRING:
        copy.m_u.s = source.m_u.s;
        ++copy.m_u.s->references;
        break;
    case VK_OBJECT:
        copy.m_u.o = source.m_u.o;
        // Static objects are not counted, here or in releaseOther; the two tests must stay alike
        // or the count drifts.
        if (!(source.m_flags & VALUE_STATIC)) ++copy.m_u.o->m_references;
        break;
    case VK_FUNCTION:
        copy.m_u.f = source.m_u.f;
        ++copy.m_u.f->m_references;
        break;
    case VK_TIME:
        copy.m_u.t = new int64_t(*source.m_u.t);
        break;
    default:
        copy.m_u = source.m_u;
        break;
    }
    return *this = std::move(copy);
}

// Gives up what the value holds for kinds other than strings: a string falls to the default branch
// and its count stays untouched, so it has to be dropped before coming here. The value ends as
// null in every case.
void ScriptValue::releaseOther() {
    switch (m_kind) {
    case VK_OBJECT:
        if (!(m_flags & VALUE_STATIC)) ScriptObject::releaseRef(m_u.o);
        break;
    case VK_FUNCTION:
        UserFunction::releaseRef(m_u.f);
        break;
    case VK_TIME:
        delete m_u.t;
        break;
    default:
        break;
    }
    m_kind = VK_NULL;
    m_flags = 0;
    m_u.i = 0;
}

// Appends to out without clearing it. Null, doubles, handles and documents have no text form and
// add nothing.
void ScriptValue::toText(std::string& out) const {
    switch (m_kind) {
    case VK_INTEGER:
        out += std::to_string(m_u.i);
        break;
    case VK_STRING:
        out += m_u.s->text;
        break;
    case VK_OBJECT:
        out += "(object)";
        break;
    case VK_FUNCTION:
        out += "(function)";
        break;
    case VK_BUILTIN:
        out += "(blt in function)";
        break;
    case VK_TIME:
        out += "(time)";
        break;
    default:
        break;
    }
}

// Reads leading digits and stops at the first character that does not fit: "12ab" gives 12, "0x1F"
// gives 31, and "-5" or an empty text gives 0. The sum is unsigned, so large numbers wrap instead
// of overflowing: "4294967295" becomes -1.
int32_t parseScriptInt(const char* p, const char* end) {
    uint32_t v = 0;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2; p < end && isHexChar(static_cast<unsigned char>(*p)); ++p)
            v = v * 16 + static_cast<uint32_t>(toHexVal(static_cast<unsigned char>(*p)));
    } else {
        for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
    }
    return static_cast<int32_t>(v);
}

int32_t ScriptValue::textToInt() const {
    if (m_kind == VK_STRING) return parseScriptInt(m_u.s->text.data(), m_u.s->text.data() + m_u.s->text.size());
    return 0;
}

void ScriptValue::setText(std::string_view text) {
    if (m_kind == VK_STRING && m_u.s->references == 1) {
        // Reuse the string's block: a string assigned in a loop keeps its allocation.
        m_u.s->text.assign(text.data(), text.size());
        m_flags = 0;
        return;
    }
    // The new block is built before the old value is released, because text may point into what
    // this value holds.
    auto* s = new SharedText{1, std::string(text)};
    if (m_kind >= VK_STRING) release();
    m_kind = VK_STRING;
    m_flags = 0;
    m_u.s = s;
}

// Only for a string that another value shares too: the old count is lowered without a test for
// zero, so a sole owner would lose its block here.
void ScriptValue::unshareText() {
    auto* own = new SharedText{1, m_u.s->text};
    --m_u.s->references;
    m_u.s = own;
}

void ScriptValue::makeObject() {
    auto* o = new ScriptObject;
    release();
    m_kind = VK_OBJECT;
    m_u.o = o;
}

// The copy on write step, to be run before an object is changed. With two values sharing an
// object, the writer gets a copy with count 1 and the other keeps the original, now also at 1.
// Static objects are uncounted and are changed in place.
void ScriptValue::separate() {
    if (m_kind != VK_OBJECT || (m_flags & VALUE_STATIC) || m_u.o->m_references < 2) return;
    auto* copy = new ScriptObject;
    // copyFrom also gives up this value's reference to the shared object, so no releaseRef
    // follows.
    copy->copyFrom(m_u.o);
    m_u.o = copy;
}

bool ScriptValue::hasMember(const char* name, int* index) const {
    if (m_kind != VK_OBJECT) return false;
    int32_t i = 0;
    if (!m_u.o->indexOf(name, &i)) return false;
    if (index) *index = i;
    return true;
}

// The pointer leads into the object's own items, without separate: a write through it would show
// in every value sharing the object, and it goes stale once the items move to a larger block.
ScriptValue* ScriptValue::findMember(const char* name) {
    int index = 0;
    return hasMember(name, &index) ? m_u.o->items().at(index) : nullptr;
}

// A member of the object itself hides a method of the same name; with neither, out becomes the
// integer 0.
void ScriptValue::getMember(const char* name, ScriptValue& out) const {
    int index = 0;
    if (hasMember(name, &index)) {
        m_u.o->items().get(index, out);
        return;
    }
    if (const ScriptValue* method = findMethod(name)) {
        out = *method;
        return;
    }
    out.setInt(0);
}

ScriptValue* ScriptValue::itemAt(int32_t i) { return m_kind == VK_OBJECT ? m_u.o->items().at(i) : nullptr; }

void ScriptValue::getItem(int32_t i, ScriptValue& out) const {
    if (m_kind == VK_OBJECT)
        m_u.o->items().get(i, out);
    else
        out.setInt(0);
}

// A value that is not an object loses its content and becomes an empty object first. The result
// points into the items, or is null when the index limit is reached.
ScriptValue* ScriptValue::setMember(const std::string& name, const ScriptValue& v) {
    if (m_kind != VK_OBJECT) makeObject();
    separate();
    return m_u.o->set(name, v);
}

ScriptValue* ScriptValue::setItem(int32_t i, const ScriptValue& v) {
    if (m_kind != VK_OBJECT) makeObject();
    separate();
    return m_u.o->items().set(i, v);
}

// ---- ValueStore, ValueArray -----------------------------------------------------------------------

void ValueStore::releaseValue(ScriptValue& v) { v.release(); }

// Moves the items one by one into raw memory, since they have constructors and destructors to run.
// n must not be below m_size, and pointers to items are invalid afterwards.
void ValueStore::grow(size_t n) {
    auto* block = static_cast<ScriptValue*>(::operator new(n * sizeof(ScriptValue)));
    for (size_t i = 0; i < m_size; ++i) {
        new (&block[i]) ScriptValue(std::move(m_data[i]));
        m_data[i].~ScriptValue();
    }
    ::operator delete(m_data);
    m_data = block;
    m_capacity = n;
}

void ValueArray::get(int32_t i, ScriptValue& out) const {
    if (const ScriptValue* item = at(i))
        out = *item;
    else
        out.release();
}

// A negative index is ignored silently, one past the limit is reported; both return null.
ScriptValue* ValueArray::set(int32_t i, const ScriptValue& v) {
    if (i < 0) return nullptr;
    if (i > kMaxItemIndex) {
        reportRunError(kMessageIndexTooLarge);
        return nullptr;
    }
    if (i >= count()) {
        // Grow by half at least, so that filling an array item by item stays linear.
        if (static_cast<size_t>(i) >= m_items.capacity())
            m_items.reserve(std::max<size_t>(static_cast<size_t>(i) + 8, m_items.capacity() * 3 / 2));
        // The count becomes the highest index plus one: setting item 5 of an empty array leaves
        // six items.
        m_items.resize(static_cast<size_t>(i) + 1);
    }
    m_items[i] = v;
    return &m_items[i];
}

ScriptValue* ValueArray::refuseAppend() {
    reportRunError(kMessageIndexTooLarge);
    return nullptr;
}

void ValueArray::copyFrom(const ValueArray& other) {
    // The former items stay in old until the function returns, so their release runs when this
    // array already has its new content.
    ValueStore old = takeItems();
    m_items.reserve(other.m_items.size());
    for (const ScriptValue& v : other.m_items) m_items.push_back(v);
}

void ValueArray::reset() {
    ValueStore old = takeItems();
    m_items.reserve(8);
}

// ---- NameIndexMap, ScriptObject -------------------------------------------------------------------

bool NameIndexMap::find(const std::string& name, int32_t* index) const {
    auto it = m_byName.find(name);
    if (it == m_byName.end()) return false;
    *index = it->second;
    return true;
}

// Both maps must describe the same pairs. An existing entry is not replaced, so the caller looks
// the name up first, as ScriptObject::set does.
void NameIndexMap::add(const std::string& name, int32_t index) {
    m_byName.emplace(name, index);
    m_byIndex.emplace(index, name);
}

const std::string* NameIndexMap::nameOf(int32_t index) const {
    auto it = m_byIndex.find(index);
    return it == m_byIndex.end() ? nullptr : &it->second;
}

ScriptValue* ScriptObject::set(const std::string& name, const ScriptValue& v) {
    int32_t index = 0;
    if (!indexOf(name, &index)) {
        // A new name takes the next free index, so named and numbered items share one sequence:
        // after three items the name gets index 3.
        index = m_items.count();
        // Tested before the name is added; otherwise the name would remain while the array refuses
        // its item.
        if (index > kMaxItemIndex) {
            reportRunError(kMessageIndexTooLarge);
            return nullptr;
        }
        if (!m_names) m_names = std::make_unique<NameIndexMap>();
        m_names->add(name, index);
    }
    return m_items.set(index, v);
}

// Returns false with an empty out for an item that was set by number only and has no name.
bool ScriptObject::nameOfIndex(int32_t i, std::string& out) const {
    out.clear();
    if (i < 0 || i >= m_items.count() || !m_names) return false;
    const std::string* name = m_names->nameOf(i);
    if (!name) return false;
    out = *name;
    return true;
}

void ScriptObject::copyFrom(ScriptObject* shared) {
    // Cannot reach zero as long as the object is really shared, which separate checks before
    // calling; nothing here would free it.
    --shared->m_references;
    m_references = 1;
    if (shared->m_names) m_names = std::make_unique<NameIndexMap>(*shared->m_names);
    // Copies one level only: strings and inner objects are shared by count and separate when they
    // are written to themselves.
    m_items.copyFrom(shared->m_items);
}

void ScriptObject::clear() {
    m_names.reset();
    m_items.reset();
}

void ScriptObject::releaseRef(ScriptObject* object) {
    if (--object->m_references > 0) return;
    // An object holding no objects (a call's arguments and locals, mostly) frees nothing further:
    // its items are dropped in place and the object is kept for make.
    if (!g_freeingObjects && object->m_items.holdsNoObjects()) {
        // Releases the items but leaves their room, which is measured below and reused by the next
        // owner.
        object->m_items.clear();
        std::vector<ScriptObject*>& kept = recycledObjects();
        if (kept.size() < kMaxRecycled && object->m_items.room() <= kMaxRecycledRoom) {
            object->m_names.reset();
            // Kept objects wait with count 1, so make can hand them out without further setup.
            object->m_references = 1;
            kept.push_back(object);
        } else {
            delete object;
        }
        return;
    }
    std::vector<ScriptObject*>& dying = dyingObjects();
    dying.push_back(object);
    // The outermost call picks the object up. Without this a long chain of nested objects would
    // recurse once per link: for A holding B holding C, freeing A queues B, and freeing B queues
    // C, at constant stack depth.
    if (g_freeingObjects) return;
    g_freeingObjects = true;
    while (!dying.empty()) {
        ScriptObject* next = dying.back();
        // Taken off before its items are released, since that release may push to the same list.
        dying.pop_back();
        // Releasing the items may queue further objects; they wait for this loop.
        ValueStore items = next->m_items.takeItems();
        items.clear();
        std::vector<ScriptObject*>& kept = recycledObjects();
        if (kept.size() < kMaxRecycled && items.capacity() <= kMaxRecycledRoom) {
            next->m_names.reset();
            // Returns the emptied store, so the recycled object keeps its allocation.
            next->m_items.giveBack(std::move(items));
            next->m_references = 1;
            kept.push_back(next);
        } else {
            delete next;
        }
    }
    g_freeingObjects = false;
}

// A recycled object comes without names or items and with count 1, but still with the room of its
// former items.
ScriptObject* ScriptObject::make() {
    std::vector<ScriptObject*>& kept = recycledObjects();
    if (kept.empty()) return new ScriptObject;
    ScriptObject* object = kept.back();
    kept.pop_back();
    return object;
}

void ScriptObject::freeRecycled() {
    std::vector<ScriptObject*>& kept = recycledObjects();
    for (ScriptObject* object : kept) delete object;
    kept.clear();
}

// ---- NodeBuffer, UserFunction ---------------------------------------------------------------------

uint16_t NodeBuffer::allocate(uint32_t units) {
    // The new units start at the old end. Index 0 doubles as the sign of failure, so callers test
    // for it. Growing may move the buffer, which makes earlier node references stale.
    const uint32_t at = used();
    if (at + units > kMaxNodeUnits) return 0;
    m_data.resize(at + units, ScriptNode{0, 0, 0, 0});
    return static_cast<uint16_t>(at);
}

uint16_t NodeBuffer::addString(const char* text, size_t length) {
    // Room for the text and its closing zero in units of 8 bytes: 7 characters take one unit, 8
    // take two.
    const uint32_t units = static_cast<uint32_t>((length + 8) / 8);
    const uint16_t at = allocate(units);
    if (at == 0) return 0;
    // Fetched only after allocate, which may have moved the buffer.
    char* place = reinterpret_cast<char*>(&m_data[at]);
    std::memcpy(place, text, length);
    place[length] = 0;
    return at;
}

void UserFunction::destroy(UserFunction* fn) { delete fn; }

void UserFunction::setBody(uint16_t body) {
    m_body = body;
    // The plan for a single statement, which also stands when the body is a long chain or did not
    // compile.
    m_statements[0] = body;
    m_statements[1] = 0;
    m_longBody = false;
    m_integerRules = planIntegerRules(m_nodes);
    // A body that failed to compile (a node past the buffer) is never run.
    if (body == 0 || body >= m_nodes.used()) return;
    const ScriptNode& top = m_nodes.node(body);
    // Op 8 is the chain node; any other op at the top means the body is one statement.
    if (top.op != 8) return;
    // A chain {previous, new} of more than two statements leans left.
    if (top.a == 0 || top.a >= m_nodes.used() || m_nodes.node(top.a).op == 8) {
        m_longBody = true;
        return;
    }
    // Exactly two statements, in running order: {s1, s2} is stored as s1 and s2, while {{s1, s2},
    // s3} has a chain on its left and was marked long above.
    m_statements[0] = top.a;
    m_statements[1] = top.b;
}
