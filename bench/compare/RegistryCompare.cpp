// Registry entries over the file-backed registry against the plain file calls
// a program would make to keep the same value itself, and against SQLite:
//   - a get of a DWORD and of a 200-character string (a registry entry opens
//     its key from the hive's root on every call) against open+read+close of
//     a small file and against a prepared SQLite SELECT;
//   - a set against write+fsync+rename+fsync of a small file (the same
//     durability as the registry's atomic replace).
// Everything lives under one fresh temporary folder, never the user's hives.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "SideBySide.h"
#include "bench/ScratchRegistryRoot.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// Sets run 20 times fewer per round than gets, since each file-side set makes two fsyncs.
constexpr int kGetsPerRound = 2000;
constexpr int kSetsPerRound = 100;

// Seeds a file before timing, with no fsync. A failed open or a short write is only reported
// through perror, and the function still returns normally.
void writeFile(const std::string& path, const void* bytes, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes, size) != static_cast<ssize_t>(size)) std::perror("write");
    if (fd >= 0) ::close(fd);
}

// open+read+close, as a program keeping its setting in a file of its own.
size_t readFile(const std::string& path, char* buffer, size_t capacity)
{
    // Makes a single read call, so it returns at most capacity bytes. A missing file or a failed
    // read gives 0. With the 4096-byte buffer, the 400-byte text file comes back whole in one
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t got = ::read(fd, buffer, capacity);
    ::close(fd);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

// write+fsync+rename+fsync of the folder: the registry's durability.
void replaceFileDurably(const std::string& folder, const std::string& path, const void* bytes, size_t size)
{
    // The temporary file sits beside the target, so the rename stays within one folder and
    // replaces the target in one step.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The file's data is fsynced before the rename, so the renamed name never points at unwritten
    // bytes. The folder is fsynced after the rename, so the rename itself survives a crash.
    if (::write(fd, bytes, size) != static_cast<ssize_t>(size)) std::perror("write");
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), path.c_str());
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folderFd);
    ::close(folderFd);
}

// Keeps name/value rows in one table. Both statements are prepared once in the constructor, so
// each get or set only binds, steps and resets.
class SqliteValues
{
public:
    explicit SqliteValues(const std::string& path)
    {
        sqlite3_open(path.c_str(), &_database);
        sqlite3_exec(_database, "CREATE TABLE vals(name TEXT PRIMARY KEY, value BLOB)", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(_database, "SELECT value FROM vals WHERE name = ?1", -1, &_select, nullptr);
        // INSERT OR REPLACE on the primary key leaves one row per name, however many times a name
        // is set.
        sqlite3_prepare_v2(_database, "INSERT OR REPLACE INTO vals VALUES(?1, ?2)", -1, &_insert, nullptr);
    }
    ~SqliteValues()
    {
        sqlite3_finalize(_select);
        sqlite3_finalize(_insert);
        sqlite3_close(_database);
    }
    SqliteValues(const SqliteValues&) = delete;
    SqliteValues& operator=(const SqliteValues&) = delete;

    void set(const char* name, const void* bytes, int size)
    {
        // SQLITE_STATIC makes SQLite use the caller's buffers without copying. That holds here
        // because sqlite3_step runs before set returns.
        sqlite3_bind_text(_insert, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_blob(_insert, 2, bytes, size, SQLITE_STATIC);
        sqlite3_step(_insert);
        sqlite3_reset(_insert);
    }
    // Copies the first matching row's value, cut to capacity. When there is no row, the result is
    // 0. For example, "Text" holds 400 bytes, which fits the 4096-byte buffer whole. The reset
    // after each step lets the next call rebind the same statement.
    size_t get(const char* name, char* buffer, size_t capacity)
    {
        size_t size = 0;
        sqlite3_bind_text(_select, 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(_select) == SQLITE_ROW) {
            size = std::min(capacity, static_cast<size_t>(sqlite3_column_bytes(_select, 0)));
            std::memcpy(buffer, sqlite3_column_blob(_select, 0), size);
        }
        sqlite3_reset(_select);
        return size;
    }

private:
    sqlite3* _database = nullptr;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _insert = nullptr;
};

} // namespace

int main()
{
    qvbench::warmHeap();
    qvbench::ScratchRegistryRoot folder;
    const std::string base = folder.path().string();
    QvClearEntry entry(u"Software/MorvaneInc/Bench", QvClearEntry::kCurrentUser);

    // All three stores get the same values before timing: 42 as 4 bytes, and the text as 200
    // UTF-16 units, which is 400 bytes.
    const std::u16string text(200, u'x');
    entry.setInt32(u"Number", 42);
    entry.setString(u"Text", text.c_str());
    const int32 number = 42;
    writeFile(base + "/number", &number, sizeof number);
    writeFile(base + "/text", text.data(), text.size() * sizeof(char16_t));
    SqliteValues sqlite(base + "/values.db");
    sqlite.set("Number", &number, sizeof number);
    sqlite.set("Text", text.data(), static_cast<int>(text.size() * sizeof(char16_t)));

    char buffer[4096];
    // Each result is added into a volatile value, so the loops' reads count as used.
    volatile size_t sink = 0;
    auto projectGetNumber = [&] {
        int32 value = 0;
        for (int i = 0; i < kGetsPerRound; ++i) {
            entry.getInt32(u"Number", value, 0);
            sink = sink + static_cast<size_t>(value);
        }
    };
    auto projectGetText = [&] {
        QvString value;
        for (int i = 0; i < kGetsPerRound; ++i) {
            entry.getString(u"Text", value, u"");
            sink = sink + value.getLength();
        }
    };
    // The path is captured by value because the argument string is a temporary that ends with this
    // call. Buffer and sink are captured by reference.
    auto fileGet = [&](const std::string& path) {
        return [&, path] {
            for (int i = 0; i < kGetsPerRound; ++i) sink = sink + readFile(path, buffer, sizeof buffer);
        };
    };
    // The name is a pointer to a string literal, which outlives the returned lambda.
    auto sqliteGet = [&](const char* name) {
        return [&, name] {
            for (int i = 0; i < kGetsPerRound; ++i) sink = sink + sqlite.get(name, buffer, sizeof buffer);
        };
    };

    qvbench::printRow(qvbench::compare("registry get DWORD", projectGetNumber, fileGet(base + "/number")),
                      "open+read+close");
    qvbench::printRow(qvbench::compare("registry get 200-character string", projectGetText, fileGet(base + "/text")),
                      "open+read+close");
    qvbench::printRow(qvbench::compare("registry get DWORD", projectGetNumber, sqliteGet("Number")),
                      "SQLite SELECT");
    qvbench::printRow(qvbench::compare("registry get 200-character string", projectGetText, sqliteGet("Text")),
                      "SQLite SELECT");

    // Both sides increment the same counter, so every set writes a value different from the one
    // stored before. The count carries over from round to round and from one side to the other.
    int32 counter = 0;
    qvbench::printRow(qvbench::compare(
                          "registry set DWORD",
                          [&] {
                              for (int i = 0; i < kSetsPerRound; ++i) entry.setInt32(u"Number", ++counter);
                          },
                          [&] {
                              for (int i = 0; i < kSetsPerRound; ++i) {
                                  ++counter;
                                  replaceFileDurably(base, base + "/number", &counter, sizeof counter);
                              }
                          }),
                      "write+fsync+rename+fsync");
    qvbench::printRow(qvbench::compare(
                          "registry set 200-character string",
                          [&] {
                              // The string sets write the same 200 characters every time on both
                              // sides, so only the cost of the write path is compared.
                              for (int i = 0; i < kSetsPerRound; ++i) entry.setString(u"Text", text.c_str());
                          },
                          [&] {
                              for (int i = 0; i < kSetsPerRound; ++i) {
                                  replaceFileDurably(base, base + "/text", text.data(),
                                                     text.size() * sizeof(char16_t));
                              }
                          }),
                      "write+fsync+rename+fsync");
    return 0;
}
