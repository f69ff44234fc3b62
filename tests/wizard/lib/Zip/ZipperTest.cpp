/*
 * Tests the Zipper archive writer by zipping files from a temporary folder into out/report.zip and
 * reading the bytes back. parseZip walks the archive with FieldReader and inflates each entry with
 * raw zlib. It checks that local headers, data descriptors, central directory and end record
 * agree, then returns the names, contents, DOS times and attributes that the tests compare. The
 * fixture's writeZip and zipFiles run open, one addFile per name, then close. Other tests drive
 * Zipper directly, force failures and limits through ZipSettings, and check that the output folder
 * ends up empty or holding only the earlier file.
 */
#include "wizard/lib/Zip/Zipper.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/support/ZipChecks.h"

namespace zipper_test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    // Binary mode keeps CR LF pairs and nulls as they are; a file that cannot be opened reads as
    // an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A little-endian cursor over the bytes of a zip file.
class FieldReader {
public:
    // Holds a reference rather than a copy, so the bytes must outlive the reader;
    // reference_wrapper keeps the reader assignable, which parseZip needs to jump past each
    // descriptor.
    FieldReader(const std::string& bytes, std::size_t offset) : _bytes(bytes), _offset(offset) {}
    uint32 u16()
    {
        // Little-endian: the byte at the cursor is the low one, so bytes 0x14 0x03 read as 0x0314.
        const uint32 value = byte(0) | byte(1) << 8;
        _offset += 2;
        return value;
    }
    uint32 u32()
    {
        const uint32 value = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        _offset += 4;
        return value;
    }
    std::string text(std::size_t count)
    {
        std::string value = _bytes.get().substr(_offset, count);
        _offset += count;
        return value;
    }
    std::size_t offset() const { return _offset; }

private:
    // at() throws std::out_of_range past the end, so a truncated archive stops the test instead of
    // reading beyond the string.
    uint32 byte(std::size_t at) const { return static_cast<uint8>(_bytes.get().at(_offset + at)); }

    std::reference_wrapper<const std::string> _bytes;
    std::size_t _offset;
};

std::string inflateRaw(const std::string& deflated, std::size_t expectedSize)
{
    z_stream stream{};
    // windowBits -15 tells zlib the stream is raw deflate with no zlib header or trailer, which is
    // how zip entries store it.
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    // One byte more than expected, so surplus output shows up as a size mismatch in the caller,
    // and an empty entry still gives inflate a nonzero output buffer.
    std::string out(expectedSize + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // With all input and enough room, one Z_FINISH call must end the stream; truncated data or
    // data longer than the buffer gives another code.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u) << "the deflated data ends where the descriptor begins";
    // total_out counts what inflate wrote, so the result has the real inflated length.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

uint32 crcOf(const std::string& bytes)
{
    // A starting value of 0 gives the standard CRC-32 that zip records store.
    return static_cast<uint32>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

long peakResidentKilobytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is the process's peak resident size in kilobytes; it only rises, so a
    // difference measures growth of the peak.
    return usage.ru_maxrss;
}

// Sets the file's last-write time to a local time of the pinned zone.
void setLocalWriteTime(const fs::path& path, int year, int month, int day, int hour, int minute, int second)
{
    struct tm local {};
    // tm_year counts from 1900 and tm_mon from 0, so 2026-07-01 becomes tm_year 126 and tm_mon 6.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide from the zone whether summer time applies on that date.
    local.tm_isdst = -1;
    // Access and modification times get the same instant; AT_FDCWD with flags 0 resolves a
    // relative path from the working directory and follows links.
    const struct timespec times[2] = {{::mktime(&local), 0}, {::mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class ZipperTest : public ::testing::Test {
protected:
    fs::path pathOf(const std::string& name) const { return _folder.path() / name; }
    static QvString qv(const fs::path& path) { return qvtest::qvString(path.string()); }

    // Zips the files under their names ("name" -> entry "name") and answers the zip's bytes.
    std::string zipFiles(const std::vector<std::string>& names, const ZipSettings& settings = {})
    {
        writeZip(names, settings);
        return readAll(zipPath());
    }
    void writeZip(const std::vector<std::string>& names, const ZipSettings& settings = {})
    {
        Zipper zipper(settings);
        // EXPECT rather than ASSERT, so one failing step still lets the remaining names be added
        // and reported.
        EXPECT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
        for (const std::string& name : names) {
            EXPECT_EQ(zipper.addFile(qv(pathOf(name)), qvtest::qvString(name)).getCode(), QvError::eNoError) << name;
        }
        EXPECT_EQ(zipper.close().getCode(), QvError::eNoError);
    }
    fs::path zipPath() const { return _output / "report.zip"; }
    // True when the output folder holds nothing: no zip and no temporary file.
    bool outputIsEmpty() const { return fs::is_empty(_output); }

    qvtest::TemporaryFolder _folder;
    // Declared after _folder, so the folder exists when this initializer runs; members are built
    // in declaration order.
    fs::path _output = [this] {
        // A separate subfolder keeps the sources out of it, so outputIsEmpty sees only what Zipper
        // wrote.
        fs::create_directory(_folder.path() / "out");
        return _folder.path() / "out";
    }();
};

// One entry as the records describe it, checked field by field on the way.
struct ParsedEntry {
    std::string name;
    std::string content;
    uint32 dosTime = 0;
    uint32 dosDate = 0;
    uint32 internalAttributes = 0;
    uint32 externalAttributes = 0;
};

// Reads the whole archive: the local entries one after another, then the
// central directory, whose records must agree with them, then the end record.
std::vector<ParsedEntry> parseZip(const std::string& zip)
{
    // Keeps what the local header and descriptor state, so the central records can be compared
    // with it afterwards.
    struct Local {
        std::size_t offset;
        std::string name;
        uint32 time, date, crc, compressed, uncompressed;
        std::string content;
    };
    std::vector<Local> locals;
    FieldReader reader(zip, 0);
    // Peeks with a throwaway reader so the cursor stays on the signature; the loop ends at the
    // first record that is not a local header, normally the first central record.
    while (FieldReader(zip, reader.offset()).u32() == 0x04034B50) {
        Local local{};
        local.offset = reader.offset();
        reader.u32();
        // Version 20 is format 2.0; flags 0x0808 set bit 3 (CRC and sizes in a descriptor after
        // the data) and bit 11 (UTF-8 names); method 8 is deflate.
        EXPECT_EQ(reader.u16(), 20u) << "version needed";
        EXPECT_EQ(reader.u16(), 0x0808u) << "flags";
        EXPECT_EQ(reader.u16(), 8u) << "method";
        local.time = reader.u16();
        local.date = reader.u16();
        // With bit 3 set these fields stay zero, so the descriptor is the only source of CRC and
        // sizes.
        EXPECT_EQ(reader.u32(), 0u) << "CRC in the local header";
        EXPECT_EQ(reader.u32(), 0u) << "compressed size in the local header";
        EXPECT_EQ(reader.u32(), 0u) << "uncompressed size in the local header";
        const uint32 nameLength = reader.u16();
        EXPECT_EQ(reader.u16(), 0u) << "extra length";
        local.name = reader.text(nameLength);
        // The deflated data runs up to the descriptor's signature; its sizes say where.
        const std::size_t dataStart = reader.offset();
        std::size_t descriptor = zip.find("PK\x07\x08", dataStart);
        EXPECT_NE(descriptor, std::string::npos);
        FieldReader trailer(zip, descriptor + 4);
        local.crc = trailer.u32();
        local.compressed = trailer.u32();
        local.uncompressed = trailer.u32();
        // The compressed size must lead exactly from the data's start to the descriptor found by
        // the search.
        EXPECT_EQ(descriptor, dataStart + local.compressed) << local.name;
        local.content = inflateRaw(zip.substr(dataStart, local.compressed), local.uncompressed);
        EXPECT_EQ(local.content.size(), local.uncompressed);
        EXPECT_EQ(crcOf(local.content), local.crc);
        // The descriptor is 16 bytes (4 signature, 4 CRC, 4 compressed, 4 uncompressed), so the
        // next record starts there.
        reader = FieldReader(zip, descriptor + 16);
        locals.push_back(std::move(local));
    }

    // The loop stopped on the first non-local record, so the central directory starts at the
    // cursor.
    const std::size_t directoryOffset = reader.offset();
    std::vector<ParsedEntry> entries;
    // One central record per local entry, in the same order.
    for (const Local& local : locals) {
        SCOPED_TRACE(local.name);
        EXPECT_EQ(reader.u32(), 0x02014B50u);
        // High byte 3 marks Unix as the creating system and low byte 0x14 is version 2.0, which
        // zipinfo shows as "2.0 unx".
        EXPECT_EQ(reader.u16(), 0x0314u) << "version made by";
        EXPECT_EQ(reader.u16(), 20u);
        EXPECT_EQ(reader.u16(), 0x0808u);
        EXPECT_EQ(reader.u16(), 8u);
        ParsedEntry entry;
        entry.dosTime = reader.u16();
        entry.dosDate = reader.u16();
        EXPECT_EQ(entry.dosTime, local.time);
        EXPECT_EQ(entry.dosDate, local.date);
        EXPECT_EQ(reader.u32(), local.crc);
        EXPECT_EQ(reader.u32(), local.compressed);
        EXPECT_EQ(reader.u32(), local.uncompressed);
        const uint32 nameLength = reader.u16();
        EXPECT_EQ(reader.u16(), 0u) << "extra length";
        EXPECT_EQ(reader.u16(), 0u) << "comment length";
        EXPECT_EQ(reader.u16(), 0u) << "disk";
        entry.internalAttributes = reader.u16();
        entry.externalAttributes = reader.u32();
        // Each central record must point back at the offset where its local header was found.
        EXPECT_EQ(reader.u32(), local.offset) << "local header offset";
        entry.name = reader.text(nameLength);
        EXPECT_EQ(entry.name, local.name);
        entry.content = local.content;
        entries.push_back(std::move(entry));
    }
    // Total length of the central records, which the end record must state along with their start.
    const std::size_t directorySize = reader.offset() - directoryOffset;
    EXPECT_EQ(reader.u32(), 0x06054B50u);
    // Both disk numbers are zero, followed by the entry count on this disk and in total.
    EXPECT_EQ(reader.u16(), 0u);
    EXPECT_EQ(reader.u16(), 0u);
    EXPECT_EQ(reader.u16(), locals.size());
    EXPECT_EQ(reader.u16(), locals.size());
    EXPECT_EQ(reader.u32(), directorySize);
    EXPECT_EQ(reader.u32(), directoryOffset);
    EXPECT_EQ(reader.u16(), 0u) << "comment length";
    // Zero comment length and nothing after the record together mean the archive ends here.
    EXPECT_EQ(reader.offset(), zip.size()) << "nothing follows the end record";
    return entries;
}

// Text lines with blocks of random bytes between them, written a MiB at a time.
void writeMixedFile(const fs::path& path, std::size_t size)
{
    // A fixed seed gives the same file bytes in every run.
    std::mt19937 random(49);
    std::ofstream out(path, std::ios::binary);
    std::string block;
    // written advances by the block's size after any trimming, so the loop stops at exactly size
    // bytes.
    for (std::size_t written = 0; written < size; written += block.size()) {
        block.clear();
        // Each block ends up a little over 1 MiB, since the loop stops only after passing it;
        // about one line in eight is followed by 300 random bytes.
        while (block.size() < (std::size_t{1} << 20)) {
            block += "2026-12-15 13:45:31.123 PST i: connection test " + std::to_string(random()) + "\r\n";
            if (random() % 8 == 0) {
                for (int i = 0; i < 300; ++i) block += static_cast<char>(random());
            }
        }
        // Only the last block is cut, to the bytes still missing.
        block.resize(std::min(block.size(), size - written));
        out << block;
    }
}

TEST_F(ZipperTest, WritesLocalHeadersDataDescriptorsAndTheCentralDirectory)
{
    std::string allBytes;
    // Every byte value from 0 to 255 once, nulls included.
    for (int value = 0; value < 256; ++value) allBytes += static_cast<char>(value);
    struct Case {
        std::string name;
        std::string content;  // empty with mixedSize: a generated file
        std::size_t mixedSize;
        // Bit 0 of the internal attributes marks text: the two text files expect 1, while the
        // empty file and the binary ones expect 0.
        uint32 internalAttributes;
    } cases[] = {
        {"exact2048.txt", std::string(2048, 'a'), 0, 1},
        {"empty.log", "", 0, 0},
        {"report.txt", "Connection test passed through the proxy.\r\n", 0, 1},
        {"bytes.bin", allBytes, 0, 0},
        // zlib judges by the first block it flushes: random bytes there make it binary.
        {"mixed20MiB.log", "", std::size_t{20} << 20, 0},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        if (c.mixedSize > 0) {
            writeMixedFile(pathOf(c.name), c.mixedSize);
        } else {
            writeAll(pathOf(c.name), c.content);
        }
        names.push_back(c.name);
    }

    // Taken after the sources are written, so only growth during writeZip counts.
    const long peakBefore = peakResidentKilobytes();
    writeZip(names);
    // A writer that held the file would grow by its 20 MiB; streaming stays well under half of
    // it, with room for the sanitizers' allocator, which keeps freed blocks a while.
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 10 * 1024) << "memory grew with the 20 MiB file";
    const std::string zip = readAll(zipPath());

    const std::vector<ParsedEntry> entries = parseZip(zip);
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries[index].name, c.name);
        // EXPECT_TRUE on == reports a mismatch without printing both contents, which for the 20
        // MiB file would flood the log.
        EXPECT_TRUE(entries[index].content == readAll(pathOf(c.name)));
        EXPECT_EQ(entries[index].internalAttributes, c.internalAttributes);
        // All five entries expect the same value here; the next test varies the source's mode.
        EXPECT_EQ(entries[index].externalAttributes, 0x81800080u);
    }
    // The empty file's entry is the two bytes of an empty final block.
    constexpr char kEmptyEntry[] = "empty.log\x03\x00PK\x07\x08\0\0\0\0\x02\0\0\0\0\0\0\0";
    // sizeof minus one drops the literal's terminating null, and the pointer-and-length
    // constructor keeps the embedded nulls that would end a plain C string.
    EXPECT_NE(zip.find(std::string(kEmptyEntry, sizeof kEmptyEntry - 1)), std::string::npos);
    qvtest::expectZipPassesTools(zipPath(), names);
    std::vector<std::pair<std::string, fs::path>> expected;
    for (const std::string& name : names) expected.emplace_back(name, pathOf(name));
    qvtest::expectZipHolds(zipPath(), expected);
}

TEST_F(ZipperTest, ExternalAttributesCarryTheUnixModeAboveTheDosBits)
{
    struct Case {
        std::string name;
        mode_t mode;
        uint32 externalAttributes;
    } cases[] = {
        {"ordinary.log", 0644, 0x81800080},
        {"readonly.log", 0444, 0x81800001},
        {".hidden.log", 0600, 0x81800002},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        writeAll(pathOf(c.name), "line\n");
        ::chmod(pathOf(c.name).c_str(), c.mode);
        names.push_back(c.name);
    }
    const std::vector<ParsedEntry> entries = parseZip(zipFiles(names));
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        EXPECT_EQ(entries[index].externalAttributes, cases[index].externalAttributes) << cases[index].name;
    }
    const qvtest::ToolRun zipinfo = qvtest::runTool({"/usr/bin/zipinfo", zipPath().string()});
    for (const Case& c : cases) {
        // 0x8180 is the Unix mode word of a regular file with permissions 0600, which zipinfo
        // prints as -rw------- even for the 0644 and 0444 sources.
        EXPECT_NE(zipinfo.output.find("-rw-------  2.0 unx"), std::string::npos) << zipinfo.output;
        EXPECT_NE(zipinfo.output.find(c.name), std::string::npos) << zipinfo.output;
    }
    qvtest::expectZipPassesTools(zipPath(), names);
    qvtest::expectZipHolds(zipPath(), {{"ordinary.log", pathOf("ordinary.log")},
                                       {"readonly.log", pathOf("readonly.log")},
                                       {".hidden.log", pathOf(".hidden.log")}});
}

TEST_F(ZipperTest, StoresUtf8NamesThatUnzipExtractsWithMode0600)
{
    writeAll(pathOf("Grüße.log"), "Grüße\n");
    Zipper zipper;
    ASSERT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
    // The entry name puts the file under a KVL folder that exists only inside the archive.
    ASSERT_EQ(zipper.addFile(qv(pathOf("Grüße.log")), u"KVL/Grüße.log").getCode(), QvError::eNoError);
    ASSERT_EQ(zipper.close().getCode(), QvError::eNoError);

    const std::vector<ParsedEntry> entries = parseZip(readAll(zipPath()));
    ASSERT_EQ(entries.size(), 1u);
    // The literal is split because a hex escape consumes every following hex digit, and 'e' would
    // otherwise join the \x9F escape.
    EXPECT_EQ(entries[0].name, "KVL/Gr\xC3\xBC\xC3\x9F" "e.log");
    qvtest::expectZipPassesTools(zipPath(), {"KVL/Grüße.log"});
    qvtest::expectZipHolds(zipPath(), {{"KVL/Grüße.log", pathOf("Grüße.log")}});

    const fs::path extracted = pathOf("extracted");
    const qvtest::ToolRun unzip = qvtest::runTool({"/usr/bin/unzip", "-q", zipPath().string(), "-d", extracted.string()});
    EXPECT_EQ(unzip.exitStatus, 0) << unzip.output;
    const fs::path file = extracted / "KVL" / "Grüße.log";
    ASSERT_TRUE(fs::exists(file)) << unzip.output;
    EXPECT_EQ(readAll(file), "Grüße\n");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky, so the check
    // also proves those are clear.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(ZipperTest, TimesAreLocalMsDosTimesClampedToWhatTheFieldsHold)
{
    // POSIX TZ string for one hour east of UTC with summer time from the last Sunday of March to
    // the last Sunday of October; tzset makes the C library's local-time functions pick it up.
    const qvtest::ScopedEnvironmentVariable zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ::tzset();
    struct Case {
        const char* name;
        int year, month, day, hour, minute, second;
        uint32 dosTime, dosDate;
    } cases[] = {
        {"july.log", 2026, 7, 1, 13, 45, 31, 13 * 2048 + 45 * 32 + 15, (2026 - 1980) * 512 + 7 * 32 + 1},
        {"newyearseve.log", 2025, 12, 31, 23, 59, 59, 23 * 2048 + 59 * 32 + 29, (2025 - 1980) * 512 + 12 * 32 + 31},
        {"old.log", 1975, 6, 1, 12, 0, 0, 0, 0 * 512 + 1 * 32 + 1},
        {"future.log", 2110, 6, 1, 12, 0, 0, 23 * 2048 + 59 * 32 + 29, 127 * 512 + 12 * 32 + 31},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        writeAll(pathOf(c.name), "x");
        setLocalWriteTime(pathOf(c.name), c.year, c.month, c.day, c.hour, c.minute, c.second);
        names.push_back(c.name);
    }
    const std::vector<ParsedEntry> entries = parseZip(zipFiles(names));
    ::unsetenv("TZ");
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(entries[index].dosTime, cases[index].dosTime);
        EXPECT_EQ(entries[index].dosDate, cases[index].dosDate);
    }
    qvtest::expectZipPassesTools(zipPath(), names);
    std::vector<std::pair<std::string, fs::path>> expected;
    for (const std::string& name : names) expected.emplace_back(name, pathOf(name));
    qvtest::expectZipHolds(zipPath(), expected);
}

TEST_F(ZipperTest, ParameterChecksFailWithTheirTextAndWriteNothing)
{
    writeAll(pathOf("present.log"), "x");
    struct Case {
        const char* what;
        int32 code;
        const char* check;
        // Runs a case's steps on a fresh Zipper; only the result of the last call is checked.
        std::function<QvResult(Zipper&)> call;
    } cases[] = {
        {"close without a file", QvError::eBadState, "_canFinalizeArchive",
         [this](Zipper& zipper) {
             EXPECT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
             return zipper.close();
         }},
        {"close without open", QvError::eBadState, "_zipInProgress", [](Zipper& zipper) { return zipper.close(); }},
        {"a missing source", QvError::eBadParameter, "QvFile::exists(filePath) == QvStatus::eYes",
         [this](Zipper& zipper) {
             EXPECT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
             return zipper.addFile(qv(pathOf("missing.log")), u"missing.log");
         }},
        {"addFile without open", QvError::eBadState, "_zipInProgress",
         [this](Zipper& zipper) { return zipper.addFile(qv(pathOf("present.log")), u"present.log"); }},
        {"open twice", QvError::eBadState, "!_zipInProgress",
         [this](Zipper& zipper) {
             EXPECT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
             return zipper.open(qv(zipPath()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Zipper zipper;
            const QvResult result = c.call(zipper);
            EXPECT_EQ(result.getCode(), c.code);
            // rfind with position 0 only matches at the start, so this is a starts-with check on
            // the message.
            EXPECT_EQ(qvtest::message(result).rfind(std::string("Parameter check \"") + c.check + "\" failed at ", 0), 0u)
                << qvtest::message(result);
        }
        EXPECT_TRUE(outputIsEmpty());
    }
}

// Every zip tool must extract an entry inside its target folder: names that
// climb out of it, start at the root or hold empty folders are refused, and
// the archive holds the rest.
TEST_F(ZipperTest, RefusesEntryNamesThatAreNotRelativePathsOfNamedFolders)
{
    writeAll(pathOf("present.log"), "x");
    // Refused: ".." segments, absolute paths, an empty name or empty segment, a trailing slash,
    // and "." segments.
    const char* refused[] = {"../../evil.txt", "/etc/evil.txt", "", "/", "KVL/../../evil.txt", "KVL/./a.log",
                             "KVL//a.log", "KVL/", ".", "..", "KVL/..", "./a.log"};
    // Dots are accepted inside a segment, or at its start, as long as the whole segment is not "."
    // or "..".
    const char* allowed[] = {"a.log", "KVL/sub/a.log", "KVL/.hidden.log", "KVL/..a.log", "KVL/a..log"};
    Zipper zipper;
    ASSERT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
    // One open Zipper takes both lists, so a refused name must leave the archive open for the
    // allowed ones.
    for (const char* name : refused) {
        const QvResult added = zipper.addFile(qv(pathOf("present.log")), qvtest::qvString(name));
        EXPECT_EQ(added.getCode(), QvError::eBadParameter) << name;
        EXPECT_NE(qvtest::message(added).find(std::string("The entry name '") + name + "'"), std::string::npos)
            << qvtest::message(added);
    }
    std::vector<std::string> names;
    std::vector<std::pair<std::string, fs::path>> held;
    for (const char* name : allowed) {
        EXPECT_EQ(zipper.addFile(qv(pathOf("present.log")), qvtest::qvString(name)).getCode(), QvError::eNoError)
            << name;
        names.push_back(name);
        held.emplace_back(name, pathOf("present.log"));
    }
    ASSERT_EQ(zipper.close().getCode(), QvError::eNoError);
    // Only the five allowed names become entries.
    ASSERT_EQ(parseZip(readAll(zipPath())).size(), std::size(allowed));
    qvtest::expectZipPassesTools(zipPath(), names);
    qvtest::expectZipHolds(zipPath(), held);
}

TEST_F(ZipperTest, AFailedEntryIsRolledBackAndTheOthersStayIntact)
{
    writeAll(pathOf("first.log"), "first entry\n");
    std::string second;
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) second += static_cast<char>(random());
    writeAll(pathOf("second.bin"), second);
    writeAll(pathOf("third.log"), "third entry\n");

    // Where the second entry's parts lie, from an archive written without failures.
    const std::string reference = zipFiles({"first.log", "second.bin", "third.log"});
    // Searching from 1 skips the first local header at offset 0.
    const std::size_t secondHeader = reference.find("PK\x03\x04", 1);
    const std::size_t secondDescriptor = reference.find("PK\x07\x08", secondHeader);
    struct Case {
        const char* where;
        uint64 failAt;
    } cases[] = {
        {"its local header", secondHeader + 10},
        {"its data", secondHeader + 5000},
        {"its descriptor", secondDescriptor + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Zipper zipper(ZipSettings{.limits = {}, .failOneWriteAt = c.failAt});
        ASSERT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
        EXPECT_EQ(zipper.addFile(qv(pathOf("first.log")), u"first.log").getCode(), QvError::eNoError);
        EXPECT_EQ(zipper.addFile(qv(pathOf("second.bin")), u"second.bin").getCode(), QvError::eDiskFull);
        // The third entry must still succeed, so the failed one has to leave the writer able to
        // continue.
        EXPECT_EQ(zipper.addFile(qv(pathOf("third.log")), u"third.log").getCode(), QvError::eNoError);
        ASSERT_EQ(zipper.close().getCode(), QvError::eNoError);
        const std::vector<ParsedEntry> entries = parseZip(readAll(zipPath()));
        // parseZip needs each local header right after the previous descriptor and matching
        // central offsets, so two clean entries prove the failed one left no bytes between them.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, "first.log");
        EXPECT_EQ(entries[1].name, "third.log");
        qvtest::expectZipPassesTools(zipPath(), {"first.log", "third.log"});
        qvtest::expectZipHolds(zipPath(), {{"first.log", pathOf("first.log")}, {"third.log", pathOf("third.log")}});
    }
}

TEST_F(ZipperTest, AFailedArchiveLeavesNoFileAtItsPathOrBesideIt)
{
    writeAll(pathOf("entry.log"), "entry\n");
    // A file already at the zip's path stands for the previous report.
    writeAll(zipPath(), "the previous report");

    // The last step fails: the end record cannot be written. The previous zip stays.
    {
        Zipper zipper(ZipSettings{.limits = {}, .failOneWriteAt = 100});
        ASSERT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
        ASSERT_EQ(zipper.addFile(qv(pathOf("entry.log")), u"entry.log").getCode(), QvError::eNoError);
        EXPECT_EQ(zipper.close().getCode(), QvError::eDiskFull);
    }
    EXPECT_EQ(readAll(zipPath()), "the previous report");
    // The old zip is the only thing in the output folder, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(_output), fs::directory_iterator()), 1);
    fs::remove(zipPath());

    // The rename fails: a folder holds the zip's name.
    fs::create_directory(zipPath());
    {
        Zipper zipper;
        ASSERT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
        ASSERT_EQ(zipper.addFile(qv(pathOf("entry.log")), u"entry.log").getCode(), QvError::eNoError);
        EXPECT_TRUE(zipper.close().failed());
    }
    // The blocking folder stays empty and is still the only thing in the output folder.
    EXPECT_TRUE(fs::is_empty(zipPath()));
    EXPECT_EQ(std::distance(fs::directory_iterator(_output), fs::directory_iterator()), 1);
    fs::remove(zipPath());

    // Dropped without close.
    {
        Zipper zipper;
        ASSERT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
        ASSERT_EQ(zipper.addFile(qv(pathOf("entry.log")), u"entry.log").getCode(), QvError::eNoError);
    }
    // The Zipper was destroyed mid-archive; nothing it wrote may remain.
    EXPECT_TRUE(outputIsEmpty());

    // open fails: a missing folder. The Zipper stays marked in progress.
    Zipper zipper;
    EXPECT_TRUE(zipper.open(qv(_output / "missing" / "report.zip")).failed());
    EXPECT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eBadState);
    EXPECT_TRUE(outputIsEmpty());

    // A whole archive of sources that all fail: nothing added, nothing left.
    ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
    Zipper refusing;
    ASSERT_EQ(refusing.open(qv(zipPath())).getCode(), QvError::eNoError);
    EXPECT_EQ(refusing.addFile(qv(pathOf("fifo")), u"fifo").getCode(), QvError::eNoAccess) << "no block on a FIFO";
    // With no entry added, close answers eBadState, as in the "close without a file" case.
    EXPECT_EQ(refusing.close().getCode(), QvError::eBadState);
    EXPECT_TRUE(outputIsEmpty());
}

TEST_F(ZipperTest, RefusesEntriesPastTheLimitsAndKeepsTheArchiveValid)
{
    // maxFieldValue is 1048576 bytes and maxNameBytes is 65535.
    const ZipSettings lowered{.limits = {.maxEntries = 3, .maxFieldValue = 1 << 20, .maxNameBytes = 0xFFFF},
                              .failOneWriteAt = std::nullopt};
    std::mt19937 random(11);
    auto randomBytes = [&random](std::size_t count) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(random());
        return bytes;
    };
    for (const char* name : {"a.log", "b.log", "c.log", "d.log"}) writeAll(pathOf(name), name);
    // One byte past maxFieldValue.
    writeAll(pathOf("large.bin"), randomBytes((1 << 20) + 1));
    writeAll(pathOf("most.bin"), randomBytes(700 * 1024));
    writeAll(pathOf("more.bin"), randomBytes(400 * 1024));

    {
        Zipper zipper(lowered);
        ASSERT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
        for (const char* name : {"a.log", "b.log", "c.log"}) {
            EXPECT_EQ(zipper.addFile(qv(pathOf(name)), qvtest::qvString(name)).getCode(), QvError::eNoError);
        }
        // The fourth entry passes maxEntries; the three already added stay in a valid archive.
        EXPECT_EQ(zipper.addFile(qv(pathOf("d.log")), u"d.log").getCode(), QvError::eTooMany);
        ASSERT_EQ(zipper.close().getCode(), QvError::eNoError);
        qvtest::expectZipPassesTools(zipPath(), {"a.log", "b.log", "c.log"});
        qvtest::expectZipHolds(zipPath(),
                               {{"a.log", pathOf("a.log")}, {"b.log", pathOf("b.log")}, {"c.log", pathOf("c.log")}});
    }
    {
        // This archive replaces the first one at the same path.
        Zipper zipper(lowered);
        ASSERT_EQ(zipper.open(qv(zipPath())).getCode(), QvError::eNoError);
        EXPECT_EQ(zipper.addFile(qv(pathOf("large.bin")), u"large.bin").getCode(), QvError::eTooLong);
        // most.bin still fits after large.bin was refused, so the refusal must have left no bytes
        // behind.
        EXPECT_EQ(zipper.addFile(qv(pathOf("most.bin")), u"most.bin").getCode(), QvError::eNoError);
        // 700 KiB plus 400 KiB is 1100 KiB, past the 1024 KiB limit, though each file alone is
        // under it.
        EXPECT_EQ(zipper.addFile(qv(pathOf("more.bin")), u"more.bin").getCode(), QvError::eTooLong)
            << "its end would pass the offset limit";
        // 0x10000 ASCII characters are one byte each in UTF-8, one more than maxNameBytes.
        EXPECT_EQ(zipper.addFile(qv(pathOf("a.log")), QvString(u'n', 0x10000)).getCode(), QvError::eTooLong)
            << "a name of 65536 UTF-8 bytes";
        ASSERT_EQ(zipper.close().getCode(), QvError::eNoError);
        qvtest::expectZipPassesTools(zipPath(), {"most.bin"});
        qvtest::expectZipHolds(zipPath(), {{"most.bin", pathOf("most.bin")}});
    }
}

}  // namespace
}  // namespace zipper_test
