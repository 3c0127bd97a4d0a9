// The peer of the all-types scope: reads a list of (type, value name, type, data) rows and, in one
// BEGIN IMMEDIATE transaction on a database of the registry hive's shape, does for each type what the
// scope does for each stored type: finds its key under the Settings key, reads its values, and writes
// the listed ones back. Prints the seconds the transaction took.
//   zuka_scopes_peer DATABASE SETTINGS_KEY_ID ROWS_FILE
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Value {
    std::string name, fold;
    long long type;
    std::string data;
};

// The rows file: per row four length-prefixed fields (decimal length, ':', bytes), type name first.
bool ReadRows(const char* path, std::map<std::string, std::vector<Value>>& types) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    auto field = [&](std::string& out) {
        size_t colon = all.find(':', at);
        if (colon == std::string::npos) return false;
        size_t length = std::strtoul(all.c_str() + at, nullptr, 10);
        if (colon + 1 + length > all.size()) return false;
        out.assign(all, colon + 1, length);
        at = colon + 1 + length;
        return true;
    };
    while (at < all.size()) {
        std::string key, name, type, data;
        if (!field(key) || !field(name) || !field(type) || !field(data)) return false;
        std::string fold = name;
        for (char& c : fold)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        types[key].push_back({name, fold, std::atoll(type.c_str()), data});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::map<std::string, std::vector<Value>> types;
    if (!ReadRows(argv[3], types)) return 2;
    const long long settings = std::atoll(argv[2]);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_stmt *find = nullptr, *read = nullptr, *write = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2", -1, &find, nullptr);
    sqlite3_prepare_v2(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id", -1, &read, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                       " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
                       -1, &write, nullptr);
    if (!find || !read || !write) return 1;
    const auto start = std::chrono::steady_clock::now();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    long long rows = 0;
    for (const auto& [name, values] : types) {
        std::string fold = name;
        for (char& c : fold)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        sqlite3_bind_int64(find, 1, settings);
        sqlite3_bind_blob(find, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
        if (sqlite3_step(find) != SQLITE_ROW) return 1;
        const long long key = sqlite3_column_int64(find, 0);
        sqlite3_reset(find);
        sqlite3_bind_int64(read, 1, key);
        while (sqlite3_step(read) == SQLITE_ROW) ++rows;
        sqlite3_reset(read);
        for (const Value& v : values) {
            sqlite3_bind_int64(write, 1, key);
            sqlite3_bind_blob(write, 2, v.name.data(), static_cast<int>(v.name.size()), SQLITE_STATIC);
            sqlite3_bind_blob(write, 3, v.fold.data(), static_cast<int>(v.fold.size()), SQLITE_STATIC);
            sqlite3_bind_int64(write, 4, v.type);
            sqlite3_bind_blob(write, 5, v.data.data(), static_cast<int>(v.data.size()), SQLITE_STATIC);
            if (sqlite3_step(write) != SQLITE_DONE) return 1;
            sqlite3_reset(write);
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_finalize(find);
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(db);
    std::printf("%.9f %lld\n", seconds, rows);
    return 0;
}
