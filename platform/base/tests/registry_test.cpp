// The registry hive: keys, values, names, enumeration, deletion, transactions, profile functions, a
// damaged hive and a hive whose file stops taking writes.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"
#include "platform/base/window.h"
#include "test_support.h"
#include "zkutil/zkutil.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "Software\\ZukaWorks\\zuka12";

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        RegCloseHive();
        for (const auto& e : fs::directory_iterator(testsupport::ConfigHome()))
            if (e.path().filename().string().rfind("registry", 0) == 0) fs::remove(e.path());
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kApp, &m_app), ERROR_SUCCESS);
    }
    void TearDown() override { RegCloseKey(m_app); }

    HKEY create(HKEY parent, const char* name) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKey(parent, name, &key), ERROR_SUCCESS) << name;
        return key;
    }
    std::vector<std::string> subkeys(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }
    std::vector<std::string> values(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (RegEnumValue(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }
    void setString(HKEY key, const char* name, const std::string& value) {
        ASSERT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
    }
    DWORD dword(HKEY key, const char* name) {
        DWORD v = 0, size = sizeof v, type = 0;
        EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        return v;
    }

    HKEY m_app = nullptr;
};

TEST_F(Registry, KeysOpenCreateAndTheEmptySubkeyIsTheKeyItself) {
    HKEY data = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(m_app, "Data", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &data, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\ZukaWorks\\zuka12\\Data", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    HKEY self = nullptr;
    ASSERT_EQ(RegOpenKeyEx(data, "", 0, KEY_ALL_ACCESS, &self), ERROR_SUCCESS);
    DWORD handle = 0x00010005;
    ASSERT_EQ(RegSetValueEx(self, "mainFrameWndHandle", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&handle), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(dword(again, "mainFrameWndHandle"), handle);
    EXPECT_EQ(subkeys(data), std::vector<std::string>{}) << "the empty name made no subkey";

    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyEx(m_app, "NoSuchKey", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(RegOpenKeyEx(m_app, "a\\\\b", 0, KEY_READ, &missing), ERROR_INVALID_PARAMETER);
    for (HKEY k : {data, again, self}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(self), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ValuesOfEachTypeWithSizeQueriesAndTooSmallBuffers) {
    HKEY key = create(m_app, "Settings");
    const BYTE binary[] = {0, 1, 0, 0xFF, 0x5C, 0};
    DWORD flags = 0x40;
    ASSERT_EQ(RegSetValueEx(key, "appOptions", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "placement", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    // A string given without its NUL is still stored with one.
    ASSERT_EQ(RegSetValueEx(key, "keisenString", 0, REG_SZ, reinterpret_cast<const BYTE*>("\x84\xa0\x84\xa1" /* ─│ */), 4),
              ERROR_SUCCESS);

    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    };
    const Case kCases[] = {
        {"appOptions", REG_DWORD, std::string("\x40\0\0\0", 4)},
        {"placement", REG_BINARY, std::string(reinterpret_cast<const char*>(binary), sizeof binary)},
        {"keisenString", REG_SZ, std::string("\x84\xa0\x84\xa1\0", 5)},
    };
    for (const Case& c : kCases) {
        DWORD type = 0, size = 0;
        ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.bytes.size()) << c.name;
        std::vector<BYTE> small(size - 1, 0xEE);
        DWORD smallSize = size - 1;
        EXPECT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, small.data(), &smallSize), ERROR_MORE_DATA) << c.name;
        EXPECT_EQ(smallSize, size) << c.name;
        std::vector<BYTE> exact(size);
        DWORD exactSize = size;
        ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, exact.data(), &exactSize), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(std::string(exact.begin(), exact.end()), c.bytes) << c.name;
    }
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueEx(key, "short", 0, REG_DWORD, binary, 2), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(Registry, NamesIgnoreTheCaseOfSingleByteLettersOnlyAndKeepTheirOwnCase) {
    HKEY settings = create(m_app, "Settings");
    HKEY upper = nullptr;
    ASSERT_EQ(RegOpenKeyEx(m_app, "SETTINGS", 0, KEY_READ, &upper), ERROR_SUCCESS);
    setString(settings, "FontName", "MS Gothic");
    setString(upper, "FONTNAME", "Noto");
    EXPECT_EQ(values(settings), std::vector<std::string>{"FontName"}) << "one value, its first spelling kept";
    EXPECT_EQ(subkeys(m_app), std::vector<std::string>{"Settings"});

    // Trail bytes that look like letters (0x41 'A', 0x61 'a') are never folded, nor are full-width
    // letters; a trail byte 0x5C is part of its character, not a separator.
    const char* kDistinct[] = {"\x83\x41" /* ア */, "\x83\x61" /* ャ */, "\x82\x60" /* Ａ */, "\x82\x81" /* ａ */,
                               "\x95\x5c\x8e\xa6" /* 表示 */};
    for (const char* name : kDistinct) RegCloseKey(create(settings, name));
    std::vector<std::string> names = subkeys(settings);
    EXPECT_EQ(names.size(), std::size(kDistinct));
    for (const char* name : kDistinct) {
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyEx(settings, name, 0, KEY_READ, &k), ERROR_SUCCESS) << name;
        RegCloseKey(k);
    }
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(settings, "\x95", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    RegCloseKey(upper);
    RegCloseKey(settings);
}

TEST_F(Registry, SubkeysEnumerateInNameOrderAndValuesInCreationOrder) {
    HKEY list = create(m_app, "DocumentManager");
    for (const char* name : {"b", "C", "a", "0001000a"}) RegCloseKey(create(list, name));
    EXPECT_EQ(subkeys(list), (std::vector<std::string>{"0001000a", "a", "b", "C"}));
    setString(list, "zeta", "1");
    setString(list, "alpha", "2");
    setString(list, "mu", "3");
    setString(list, "ALPHA", "4");  // a new value of an existing name keeps its place
    EXPECT_EQ(values(list), (std::vector<std::string>{"zeta", "alpha", "mu"}));
    ASSERT_EQ(RegDeleteValue(list, "zeta"), ERROR_SUCCESS);
    setString(list, "zeta", "5");
    EXPECT_EQ(values(list), (std::vector<std::string>{"alpha", "mu", "zeta"}));

    char name[4];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(list, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA)
        << "\"0001000a\" does not fit four bytes";
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(list, 4, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKey(list, 1, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "a");
    RegCloseKey(list);
}

// The settings are saved whole at every exit, most of them unchanged: a value set to what it holds
// (same type, same bytes, whatever the case of its name) adds nothing to the hive's log, and any
// difference, the type alone included, is written.
TEST_F(Registry, AValueSetToWhatItHoldsWritesNothingAndAnyDifferenceIsWritten) {
    const fs::path log = fs::path(testsupport::ConfigHome()) / "registry.sqlite-wal";
    auto logSize = [&] { return fs::exists(log) ? fs::file_size(log) : 0; };
    const DWORD number = 7;
    const BYTE bytes[] = {'a', 'b', 0, 'c'};
    auto setAll = [&] {
        setString(m_app, "text", "one");
        ASSERT_EQ(RegSetValueEx(m_app, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(m_app, "bytes", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(m_app, "empty", 0, REG_BINARY, bytes, 0), ERROR_SUCCESS);
    };
    setAll();
    const auto before = logSize();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 20; ++i) setAll();
    setString(m_app, "TEXT", "one");
    EXPECT_EQ(logSize(), before) << "nothing changed, nothing written";
    EXPECT_EQ(values(m_app), (std::vector<std::string>{"text", "number", "bytes", "empty"}));

    struct Change {
        const char* name;
        DWORD type;
        std::string data;
    };
    const Change changes[] = {
        {"text", REG_SZ, std::string("two\0", 4)},
        {"text", REG_BINARY, std::string("two\0", 4)},  // the same bytes as another type
        {"bytes", REG_BINARY, std::string("ab\0", 3)},  // a prefix of what it held
        {"empty", REG_BINARY, std::string(1, '\0')},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const auto size = logSize();
        ASSERT_EQ(RegSetValueEx(m_app, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        EXPECT_GT(logSize(), size);
        DWORD type = 0, length = 16;
        BYTE read[16] = {};
        ASSERT_EQ(RegQueryValueEx(m_app, c.name, nullptr, &type, read, &length), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), length), c.data);
    }
}

TEST_F(Registry, DeletingAKeyWithSubkeysFailsAndDeletingTakesItsValues) {
    HKEY outer = create(m_app, "dirAlias");
    HKEY inner = create(outer, "inner");
    setString(outer, "home", "/home");
    EXPECT_EQ(RegDeleteKey(m_app, "dirAlias"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(outer, "inner"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(inner, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKey(m_app, "dirAlias"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(m_app, "dirAlias"), ERROR_FILE_NOT_FOUND);
    HKEY recreated = create(m_app, "dirAlias");
    EXPECT_EQ(values(recreated), std::vector<std::string>{}) << "the old values went with the key";
    EXPECT_EQ(RegDeleteValue(recreated, "home"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    for (HKEY k : {outer, inner, recreated}) RegCloseKey(k);
}

// Inside one transaction a key is checked once for the many calls on it; deleting it there still
// shows at once, through every handle of it.
TEST_F(Registry, AKeyDeletedInsideATransactionIsGoneForItsHandles) {
    // Deleted through its parent, and through its own handle (the key checked last).
    for (bool throughItself : {false, true}) {
        HKEY outer = create(m_app, "typesInTxn");
        HKEY inner = create(outer, "inner");
        HKEY again = create(outer, "inner");
        {
            CRegTransaction save;
            setString(inner, "a", "1");
            DWORD size = 0;
            EXPECT_EQ(RegQueryValueEx(inner, "a", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
            EXPECT_EQ(throughItself ? RegDeleteKey(inner, "") : RegDeleteKey(outer, "inner"), ERROR_SUCCESS);
            for (HKEY handle : {inner, again}) {
                EXPECT_EQ(RegQueryValueEx(handle, "a", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED)
                    << throughItself;
                const char text[] = "2";
                EXPECT_EQ(RegSetValueEx(handle, "a", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
                          ERROR_KEY_DELETED)
                    << throughItself;
            }
            EXPECT_TRUE(save.Commit());
        }
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueEx(inner, "a", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
        for (HKEY k : {inner, again}) RegCloseKey(k);
        EXPECT_EQ(RegDeleteKey(m_app, "typesInTxn"), ERROR_SUCCESS);
        RegCloseKey(outer);
    }
}

// Inside one transaction a value read twice (its size, then its bytes) is looked up once; what the
// transaction writes or deletes shows at once, in any letter case of the name.
TEST_F(Registry, AValueReadInsideATransactionFollowsItsWrites) {
    HKEY key = create(m_app, "valueInTxn");
    setString(key, "Face", "short");
    auto read = [&](const char* name, std::string& text) -> LONG {
        DWORD size = 0, type = 0;
        if (LONG rc = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size)) return rc;
        std::string bytes(size, '\0');
        if (LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()), &size))
            return rc;
        text = bytes.c_str();
        return type == REG_SZ ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    };
    {
        CRegTransaction save;
        std::string text;
        EXPECT_EQ(read("face", text), ERROR_SUCCESS);
        EXPECT_EQ(text, "short");
        setString(key, "FACE", "a much longer face name");
        EXPECT_EQ(read("Face", text), ERROR_SUCCESS);
        EXPECT_EQ(text, "a much longer face name");
        EXPECT_EQ(RegDeleteValue(key, "face"), ERROR_SUCCESS);
        EXPECT_EQ(read("Face", text), ERROR_FILE_NOT_FOUND);
        setString(key, "Face", "back");
        EXPECT_TRUE(save.Commit());
    }
    std::string text;
    EXPECT_EQ(read("Face", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "back");
    RegCloseKey(key);
}

TEST_F(Registry, ATransactionScopeIsOneCommitThatOthersSeeWhole) {
    HKEY key = create(m_app, "Settings");
    {
        CRegTransaction save;
        setString(key, "first", "1");
        {
            CRegTransaction nested;
            setString(key, "second", "2");
        }
        testsupport::Helper reader(REGISTRY_HELPER, {"read", "Software\\ZukaWorks\\zuka12\\Settings", "second"});
        EXPECT_EQ(reader.ReadLine(), "missing") << "nothing is visible before the outer scope commits";
        EXPECT_TRUE(save.Commit());
    }
    testsupport::Helper reader(REGISTRY_HELPER, {"read", "Software\\ZukaWorks\\zuka12\\Settings", "second"});
    EXPECT_EQ(reader.ReadLine(), "value 2");
    RegCloseKey(key);
}

// A child of fork never goes on with its parent's connection: its first call opens one of its own
// (more descriptors open after it than before), its write commits, and the parent's connection still
// reads, the child's write included.
TEST_F(Registry, AChildOfForkOpensItsOwnConnection) {
    HKEY key = create(m_app, "Settings");
    setString(key, "parent", "1");
    auto openFds = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto before = openFds();
        const BYTE value[] = "2";
        const bool wrote = RegSetValueEx(key, "child", 0, REG_SZ, value, sizeof value) == ERROR_SUCCESS;
        _exit(!wrote ? 1 : openFds() <= before ? 2 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the child's write failed; 2: it used the inherited connection";
    char text[8] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueEx(key, "child", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "2");
    RegCloseKey(key);
}

TEST_F(Registry, ProfileFunctionsLiveUnderTheApplicationKey) {
    EXPECT_EQ(GetProfileInt("Settings", "uuBom", 0), 0u);
    EXPECT_EQ(GetProfileString("Settings", "keisenString", "  "), "  ");
    EXPECT_TRUE(WriteProfileInt("Settings", "slashOption", 1));
    EXPECT_TRUE(WriteProfileString("yankedText", "a", "l\x82\xa0" /* あ */));
    EXPECT_EQ(GetProfileInt("Settings", "slashOption", 0), 1u);
    EXPECT_EQ(GetProfileString("yankedText", "a", ""), "l\x82\xa0");
    // A value of another type reads as the default.
    EXPECT_EQ(GetProfileInt("yankedText", "a", 7), 7u);
    EXPECT_EQ(GetProfileString("Settings", "slashOption", "x"), "x");

    HKEY settings = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\ZukaWorks\\zuka12\\Settings", 0, KEY_READ, &settings),
              ERROR_SUCCESS);
    EXPECT_EQ(dword(settings, "slashOption"), 1u);
    RegCloseKey(settings);

    EXPECT_TRUE(WriteProfileString("yankedText", "a", nullptr));
    EXPECT_EQ(GetProfileString("yankedText", "a", "gone"), "gone");
    EXPECT_TRUE(WriteProfileString("yankedText", "a", nullptr)) << "deleting a missing entry is no failure";
    EXPECT_TRUE(WriteProfileString("NoSection", "a", nullptr));
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A path opened once is remembered, but never past the key's deletion nor a missing key past its
// making: inside one transaction, where nothing is committed yet, a key made next takes the deleted
// key's id, and the old path must not lead to it. Strings of every length come back whole through
// the profile.
TEST_F(Registry, AnOpenedPathIsForgottenWithItsKeyAndProfileStringsOfAnyLengthReadWhole) {
    HKEY gone = create(m_app, "Gone");
    RegCloseKey(gone);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(RegOpenKey(m_app, "gone", &gone), ERROR_SUCCESS);
        RegCloseKey(gone);
    }
    {
        CRegTransaction scope;
        ASSERT_EQ(RegDeleteKey(m_app, "Gone"), ERROR_SUCCESS);
        HKEY taker = create(m_app, "Taker");
        setString(taker, "v", "taker's");
        RegCloseKey(taker);
        EXPECT_EQ(RegOpenKey(m_app, "Gone", &gone), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(RegOpenKey(m_app, "Gone", &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetProfileString("Gone", "v", "(default)"), "(default)");
    // A key found missing is made inside a transaction and opens there, before the commit.
    {
        CRegTransaction scope;
        HKEY made = create(m_app, "Gone");
        RegCloseKey(made);
        ASSERT_EQ(RegOpenKey(m_app, "Gone", &made), ERROR_SUCCESS);
        RegCloseKey(made);
    }
    EXPECT_EQ(GetProfileString("Taker", "v", "(default)"), "taker's");

    for (size_t length : {size_t{0}, size_t{1}, size_t{254}, size_t{255}, size_t{256}, size_t{4000}}) {
        const std::string value(length, 'x');
        ASSERT_TRUE(WriteProfileString("Lengths", "s", value.c_str()));
        EXPECT_EQ(GetProfileString("Lengths", "s", "(default)"), value) << length;
    }
    ASSERT_TRUE(WriteProfileInt("Lengths", "n", 7));
    EXPECT_EQ(GetProfileString("Lengths", "n", "(not a string)"), "(not a string)");
}

TEST_F(Registry, ADamagedHiveIsMovedAsideAndNothingElseIsDeleted) {
    RegCloseKey(m_app);
    m_app = nullptr;
    RegCloseHive();
    fs::path home = testsupport::ConfigHome();
    const std::string garbage = "this is not a database" + std::string(5000, 'x');
    writeFile(home / "registry.sqlite", garbage);
    writeFile(home / "registry.sqlite-wal", "wal bytes");
    writeFile(home / "registry.sqlite-shm", "shm bytes");
    writeFile(home / "notes.txt", "mine");

    CScriptedHooks ui;
    HKEY key = create(HKEY_CURRENT_USER, "Software\\ZukaWorks\\zuka12\\Settings");
    setString(key, "fresh", "1");
    RegCloseKey(key);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u) << "the user is told";

    std::vector<std::string> moved;
    for (const auto& e : fs::directory_iterator(home)) {
        std::string name = e.path().filename().string();
        if (name.find(".damaged-") != std::string::npos) moved.push_back(name);
    }
    std::sort(moved.begin(), moved.end());
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(contents(home / moved[0]), garbage);
    EXPECT_EQ(contents(home / moved[1]), "shm bytes");
    EXPECT_EQ(contents(home / moved[2]), "wal bytes");
    EXPECT_EQ(contents(home / "notes.txt"), "mine");
    EXPECT_EQ(GetProfileString("Settings", "fresh", ""), "1");
}

TEST_F(Registry, ADamagedHiveThatAnotherInstanceHasOpenStaysWhereItIs) {
    RegCloseKey(m_app);
    m_app = nullptr;
    RegCloseHive();
    testsupport::Helper other(REGISTRY_HELPER, {"hold"});
    ASSERT_EQ(other.ReadLine(), "holding");
    fs::path hive = fs::path(testsupport::ConfigHome()) / "registry.sqlite";
    writeFile(hive, "damaged while another copy runs" + std::string(5000, 'y'));

    CScriptedHooks ui;
    HKEY key = nullptr;
    EXPECT_NE(RegCreateKey(HKEY_CURRENT_USER, "Software", &key), ERROR_SUCCESS);
    EXPECT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_TRUE(fs::exists(hive)) << "not moved while in use";
    other.WriteLine("quit");
    other.Wait();
    RegCloseHive();
}

// A worker saves in one transaction and, inside it, reports a problem and announces the save. The box
// is shown by the window's thread (as the user interface shows a worker's box), whose handler reads
// the registry as the user-interface thread does at any time: asked inside the transaction, the two
// threads would wait for each other for ever. Both arrive after the commit and read what was saved.
TEST_F(Registry, ATransactionsReportAndAnnouncementArriveAfterItsCommit) {
    constexpr UINT kShowBox = WM_APP + 1, kAnnounce = WM_APP + 2;
    std::vector<std::string> seen;  // this thread only
    HWND window = CreateWindowHandle([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != kShowBox && message != kAnnounce) return 0;
        seen.push_back((message == kShowBox ? "box " : "post ") + GetProfileString("Settings", "saved", "none"));
        return IDOK;
    });
    ASSERT_NE(window, nullptr);
    UiHooks hooks;
    hooks.messageBox = [window](HWND, const std::string&, const std::string&, UINT) {
        return static_cast<int>(SendMessage(window, kShowBox, 0, 0));
    };
    UiHooks previous = InstallUiHooks(hooks);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        {
            CRegTransaction save;
            WriteProfileString("Settings", "saved", "1");
            EXPECT_EQ(AfxMessageBox("report"), IDOK);
            EXPECT_TRUE(RegPostAfterCommit(window, kAnnounce, 0, 0));
            WriteProfileString("Settings", "saved", "2");
        }
        done.store(true);
        PostMessage(window, WM_NULL, 0, 0);
    });
    while (!done.load() || seen.size() < 2) {
        ASSERT_TRUE(WaitMessageTimeout(20000)) << "the worker's box or post never came";
        PumpMessages();
    }
    worker.join();
    InstallUiHooks(previous);
    DestroyWindowHandle(window);
    EXPECT_EQ(seen, (std::vector<std::string>{"box 2", "post 2"}));

    // The post waits for the outermost scope; outside one it goes at once, and a box is asked at once.
    CScriptedHooks ui;
    HWND plain = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    MSG msg;
    {
        CRegTransaction outer;
        {
            CRegTransaction inner;
            EXPECT_TRUE(RegPostAfterCommit(plain, kAnnounce, 0, 0));
            AfxMessageBox("later");
        }
        EXPECT_FALSE(PeekMessage(&msg, plain, kAnnounce, kAnnounce, PM_NOREMOVE));
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
    EXPECT_TRUE(PeekMessage(&msg, plain, kAnnounce, kAnnounce, PM_REMOVE));
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text, "later");
    EXPECT_TRUE(RegPostAfterCommit(plain, kAnnounce, 0, 0));
    EXPECT_TRUE(PeekMessage(&msg, plain, kAnnounce, kAnnounce, PM_REMOVE));
    AfxMessageBox("now");
    EXPECT_EQ(ui.MessageBoxes().size(), 2u);
    DestroyWindowHandle(plain);
}

// A hive that was written at first and then stops taking writes, as the row's name says, while the
// process runs (as when the settings are saved at exit): a save in one transaction and a lone write
// each fail, the user is told once with the path and the system's reason, nothing of the failed save
// reaches the file, and later writes stay in memory without another message.
struct UnwritableRow {
    const char* name;
    const char* shown;  // "store" or "folder": the path the message names
    const char* reason;
};

class UnwritableHive : public ::testing::TestWithParam<UnwritableRow> {};

TEST_P(UnwritableHive, AFailedWriteNamesThePathAndTheReasonOnceAndKeepsNothingOfIt) {
    const UnwritableRow& row = GetParam();
    const std::string name = row.name;
    const std::string previousHome = testsupport::ConfigHome();
    const DWORD previousBusy = Timeouts().registryBusyMs.load();
    Timeouts().registryBusyMs = 300;  // another program's lock is waited for a moment only
    const std::string big(300 * 1024, 'b');  // more than the log has room for: the file must grow
    for (const bool inTransaction : {true, false}) {
        SCOPED_TRACE(inTransaction ? "a save in one transaction" : "a lone write");
        char pattern[] = "/tmp/zuka-unwritable-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string root = pattern, home = root + "/home", store = home + "/registry.sqlite";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        bool mounted = false;
        if (name == "full") {
            if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
                const int e = errno;
                fs::remove_all(root);
                GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(e);
            }
            mounted = true;
        }
        setenv("ZUKA_HOME", home.c_str(), 1);
        RegCloseHive();
        ASSERT_TRUE(WriteProfileString("Settings", "before", "1"));
        ASSERT_FALSE(RegHiveUnwritable());

        FILE* sqlite = nullptr;
        if (name == "full") {
            const int fd = open((home + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            const std::string block(4096, 'f');
            while (write(fd, block.data(), block.size()) > 0) {
            }
            while (write(fd, block.data(), 1) > 0) {
            }
            close(fd);
        } else if (name == "read-only file") {
            ASSERT_EQ(chmod(store.c_str(), 0444), 0);
        } else if (name == "read-only folder") {
            ASSERT_EQ(chmod(home.c_str(), 0500), 0);
        } else if (name == "locked") {
            sqlite = popen(("sqlite3 '" + store + "'").c_str(), "w");
            ASSERT_NE(sqlite, nullptr);
            // Held once the shell has made its mark, from inside the transaction.
            std::fprintf(sqlite, "BEGIN EXCLUSIVE;\n.shell touch '%s.held'\n", store.c_str());
            std::fflush(sqlite);
            for (int i = 0; i < 1000 && !fs::exists(store + ".held"); ++i) usleep(10000);
            ASSERT_TRUE(fs::exists(store + ".held"));
        }

        {
            CScriptedHooks ui;
            if (inTransaction) {
                CRegTransaction save;
                WriteProfileString("Settings", "big", big.c_str());
                WriteProfileString("Settings", "after", "1");
                EXPECT_FALSE(save.Commit()) << "a failed save is not reported as saved";
                // Refused as it began, the save is kept in memory for the run; failed at its commit,
                // nothing of it is kept anywhere.
                EXPECT_EQ(GetProfileString("Settings", "after", ""), name == "full" ? "" : "1");
            } else {
                EXPECT_FALSE(WriteProfileString("Settings", "big", big.c_str()));
            }
            EXPECT_TRUE(RegHiveUnwritable());
            std::string expected;
            zk::utf8ToSjis("設定ファイル ", std::strlen("設定ファイル "), expected);
            expected += std::string(row.shown) == "folder" ? home : store;
            std::string tail;
            const std::string reason = std::string(" に書き込めません (") + row.reason + ")";
            zk::utf8ToSjis(reason.data(), reason.size(), tail);
            expected += tail;
            const auto boxes = ui.MessageBoxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find(expected), std::string::npos) << boxes[0].text;
            // From now on the changes live in memory, and nothing more is told.
            EXPECT_TRUE(WriteProfileString("Settings", "later", "1"));
            EXPECT_EQ(GetProfileString("Settings", "later", ""), "1");
            EXPECT_EQ(GetProfileString("Settings", "before", ""), "1");
            {
                CRegTransaction again;
                WriteProfileString("Settings", "again", "1");
                EXPECT_TRUE(again.Commit());
            }
            EXPECT_EQ(ui.MessageBoxes().size(), 1u);
        }

        if (sqlite) {
            std::fprintf(sqlite, "ROLLBACK;\n.quit\n");
            pclose(sqlite);
        }
        if (name == "read-only folder") chmod(home.c_str(), 0700);
        if (name == "read-only file") chmod(store.c_str(), 0600);
        if (name == "full") fs::remove(home + "/filler");
        RegCloseHive();
        // The file holds what was written before, and nothing of what came after.
        {
            CScriptedHooks ui;
            EXPECT_EQ(GetProfileString("Settings", "before", ""), "1");
            for (const char* value : {"big", "after", "later", "again"})
                EXPECT_EQ(GetProfileString("Settings", value, "(none)"), "(none)") << value;
            EXPECT_FALSE(RegHiveUnwritable());
            EXPECT_TRUE(ui.MessageBoxes().empty());
        }
        RegCloseHive();
        if (mounted) umount2(home.c_str(), MNT_DETACH);
        fs::remove_all(root);
    }
    setenv("ZUKA_HOME", previousHome.c_str(), 1);
    Timeouts().registryBusyMs = previousBusy;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnwritableHive,
    ::testing::Values(UnwritableRow{"full", "store", "No space left on device"},
                      UnwritableRow{"read-only file", "store", "Permission denied"},
                      UnwritableRow{"read-only folder", "folder", "Permission denied"},
                      UnwritableRow{"locked", "store", "database is locked"}),
    [](const ::testing::TestParamInfo<UnwritableRow>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ' || c == '-') c = '_';
        return name;
    });

}  // namespace
