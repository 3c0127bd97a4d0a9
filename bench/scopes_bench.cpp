// The per-type sheet applied with the all-types scope over 64 stored types (every stored type read,
// the whole sheet copied in and written back, in one registry transaction), against
// zuka_scopes_peer, which writes the same values through libsqlite3 in one BEGIN IMMEDIATE transaction
// into a copy of the same hive taken just before. Both figures are of the transaction alone (the hive
// is open in both); the peer's process time is shown beside. The two databases are compared after.
//   zuka_scopes_bench
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_util.h"
#include "platform/base/osboundary.h"
#include "platform/base/registry.h"
#include "platform/ui/window/winapp.h"
#include "zuka/app/sheets/sheet_tables.h"
#include "zuka/app/sheets/type_sheet.h"
#include "zuka/app/sheets/type_sheet_command.h"
#include "zuka/settings/type_prop.h"

namespace {

constexpr int kTypes = 64;

// Every value of every subkey of the Settings key, in key and creation order, as length-prefixed fields.
std::string Rows(sqlite3* db, long long settings) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT k.name, v.name, v.type, v.data FROM vals v JOIN keys k ON v.key = k.id"
                       " WHERE k.parent = ?1 ORDER BY k.fold, v.id",
                       -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, settings);
    std::string out;
    auto field = [&](const void* data, int size) {
        out += std::to_string(size) + ":";
        out.append(static_cast<const char*>(data), size);
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c : {0, 1}) field(sqlite3_column_blob(st, c), sqlite3_column_bytes(st, c));
        const std::string type = std::to_string(sqlite3_column_int64(st, 2));
        field(type.data(), static_cast<int>(type.size()));
        field(sqlite3_column_blob(st, 3), sqlite3_column_bytes(st, 3));
    }
    sqlite3_finalize(st);
    return out;
}

long long SettingsKeyId(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT s.id FROM keys s JOIN keys p ON s.parent = p.id"
                       " WHERE s.fold = CAST('settings' AS BLOB) AND p.fold = CAST('zuka12' AS BLOB)",
                       -1, &st, nullptr);
    long long id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return id;
}

}  // namespace

int main(int argc, char** argv) {
    char root[] = "/tmp/zuka-scopes-bench-XXXXXX";
    if (!mkdtemp(root)) return 1;
    const std::string home = std::string(root) + "/home", run = std::string(root) + "/run";
    mkdir(home.c_str(), 0700);
    mkdir(run.c_str(), 0700);
    setenv("ZUKA_HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    AfxInitUi(argc, argv);

    // 64 stored types, each with a few fields of its own, so that every write changes something, on the
    // faces stored settings name (measuring a face the first time is the font database's work, not
    // the registry's).
    const char* const faces[] = {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */,
                                 "\x82\x6c\x82\x72 \x96\xbe\x92\xa9" /* ＭＳ 明朝 */, "Courier New"};
    for (int i = 0; i < kTypes; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "t%02d", i);
        CTypeProp type(name);
        type.SetDefaults();
        type.lineSpace = static_cast<BYTE>(i % 8);
        type.tabStop = static_cast<BYTE>(2 + i % 6);
        type.jFontFace = faces[i % 3];
        if (!type.SaveToRegistry()) {
            std::fprintf(stderr, "zuka_scopes_bench: could not store %s\n", name);
            return 1;
        }
    }
    CTypeProp source("source");
    source.SetDefaults();
    source.tabStop = 3;
    source.lineSpace = 9;
    source.option ^= 0x1;
    source.jFontFace = faces[1];
    CZukaPropertySheet sheet;
    CopyTypeToSheet(source, sheet);

    std::string folder;
    ConfigFolder(folder);
    const std::string hivePath = folder + "/registry.sqlite", peerPath = std::string(root) + "/peer.sqlite";
    sqlite3* db = nullptr;
    if (sqlite3_open(hivePath.c_str(), &db) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 60000);
    const long long settings = SettingsKeyId(db);
    if (settings < 0 || sqlite3_exec(db, ("VACUUM INTO '" + peerPath + "'").c_str(), nullptr, nullptr, nullptr)) {
        std::fprintf(stderr, "zuka_scopes_bench: no Settings key or no copy: %s\n", sqlite3_errmsg(db));
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    const StoredTypesResult result = ApplySheetToStoredTypes(sheet, nullptr);
    const double zuka = bench::Seconds(start);
    if (result != StoredTypesResult::Stored) {
        std::fprintf(stderr, "zuka_scopes_bench: the scope did not store\n");
        return 1;
    }

    const std::string rows = Rows(db, settings), rowsPath = std::string(root) + "/rows";
    std::ofstream(rowsPath, std::ios::binary) << rows;
    const std::string outPath = std::string(root) + "/peer.out";
    const bench::RunResult peerRun =
        bench::Run({ZUKA_SCOPES_PEER, peerPath, std::to_string(settings), rowsPath}, outPath.c_str());
    double peer = 0;
    long long peerRead = 0;
    if (peerRun.status != 0 || std::sscanf(bench::ReadFile(outPath.c_str()).c_str(), "%lf %lld", &peer, &peerRead) != 2) {
        std::fprintf(stderr, "zuka_scopes_bench: the peer failed\n");
        return 1;
    }
    sqlite3* peerDb = nullptr;
    sqlite3_open(peerPath.c_str(), &peerDb);
    const bool same = Rows(peerDb, settings) == rows;
    sqlite3_close(peerDb);
    sqlite3_close(db);

    std::printf("all-types scope: %d stored types, %lld values read back by the peer, same rows: %s\n", kTypes,
                peerRead, same ? "yes" : "NO");
    bench::PrintRatio("sheet over every stored type", zuka * 1000, peer * 1000, "sqlite3", "ms");
    std::printf("%-34s %10.3f ms (its whole process)\n", "peer process", peerRun.seconds * 1000);
    std::filesystem::remove_all(root);
    return same ? 0 : 1;
}
