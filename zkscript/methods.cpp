// The method table that a member access by name falls back to, and the search cache of regexpFind.
#include <memory>

#include "zkfind/zkfind.h"
#include "zkscript/internal.h"

namespace {

// The search object of regexpFind and the pattern it was built for; it lives across runs.
struct SearchCache {
    std::string pattern;
    std::unique_ptr<CZkFind> find;
};
SearchCache& searchCache() {
    static auto* cache = new SearchCache;
    return *cache;
}

}  // namespace

const ScriptValue* findMethod(const char* name) {
    ScriptObject& table = lib().methodTable;
    int32_t index = 0;
    return table.indexOf(name, &index) ? table.items().at(index) : nullptr;
}

// The rows of the string, time, object, view, document and outline-bar methods come with the editor
// bridge; until then every name falls through to the integer 0.
void registerMethods() { lib().methodTable.clear(); }

void resetSearchCache() { searchCache().pattern.clear(); }

void deleteSearchCache() {
    searchCache().find.reset();
    searchCache().pattern.clear();
}
