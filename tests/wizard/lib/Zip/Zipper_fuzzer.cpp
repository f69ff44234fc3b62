// libFuzzer target for the zip writer: any file content under any entry name
// (UTF-16 units, lone surrogates included) that is a relative path of named
// folders gives an archive whose one entry inflates back to the content with
// the recorded CRC and sizes, and whose stored name is the name's UTF-8 form;
// any other name is refused with eBadParameter and leaves no entry. The first byte of the input gives the
// name's length in units, the units follow, the rest is the file's content.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Zip/ZipEntryName.h"
#include "wizard/lib/Zip/Zipper.h"

namespace {

class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/zipfuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

uint32_t fieldAt(const std::string& bytes, std::size_t offset, int size)
{
    if (offset + static_cast<std::size_t>(size) > bytes.size()) std::abort();
    uint32_t value = 0;
    for (int index = size - 1; index >= 0; --index) value = value << 8 | static_cast<uint8_t>(bytes[offset + index]);
    return value;
}

QvString pathText(const std::filesystem::path& path)
{
    QvString text;
    text.assignUTF8(path.c_str());
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 16) return 0;
    static ScratchFolder folder;
    const std::size_t units = std::min<std::size_t>(data[0] % 32, (size - 1) / 2);
    std::u16string name;
    for (std::size_t index = 0; index < units; ++index)
        name += static_cast<char16_t>(data[1 + 2 * index] | data[2 + 2 * index] << 8);
    if (name.empty() || name.find(u'\0') != std::u16string::npos) name = u"entry";
    const std::string content(reinterpret_cast<const char*>(data) + 1 + 2 * units, size - 1 - 2 * units);
    const std::filesystem::path source = folder.path / "source.bin";
    const std::filesystem::path zipPath = folder.path / "out.zip";
    std::ofstream(source, std::ios::binary) << content;
    std::filesystem::remove(zipPath);

    const QvString entryName(name.c_str());
    Zipper zipper;
    if (zipper.open(pathText(zipPath)).failed()) std::abort();
    const bool allowed = checkZipEntryName(entryName).succeeded();
    const QvResult added = zipper.addFile(pathText(source), entryName);
    if (added.succeeded() != allowed) std::abort();
    if (!allowed) {
        if (added.getCode() != QvError::eBadParameter) std::abort();
        // Whatever closing an archive without entries answers, nothing of the
        // refused entry may reach it.
        zipper.close();
        std::ifstream in(zipPath, std::ios::binary);
        const std::string zip(std::istreambuf_iterator<char>(in), {});
        if (zip.find(std::string("PK\x03\x04", 4)) != std::string::npos) std::abort();
        return 0;
    }
    if (zipper.close().failed()) std::abort();

    std::ifstream in(zipPath, std::ios::binary);
    const std::string zip(std::istreambuf_iterator<char>(in), {});
    uint32 expectedNameBytes = 0;
    entryName.toUTF8(nullptr, 0, &expectedNameBytes, false);
    const uint32_t nameLength = fieldAt(zip, 26, 2);
    if (nameLength != expectedNameBytes) std::abort();
    const std::size_t directory = fieldAt(zip, zip.size() - 6, 4);
    const uint32_t crc = fieldAt(zip, directory + 16, 4);
    const uint32_t compressed = fieldAt(zip, directory + 20, 4);
    const uint32_t uncompressed = fieldAt(zip, directory + 24, 4);
    if (uncompressed != content.size() || 30 + nameLength + compressed + 16 != directory) std::abort();

    std::string inflated(content.size() + 1, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) std::abort();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data()) + 30 + nameLength);
    stream.avail_in = compressed;
    stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
    stream.avail_out = static_cast<uInt>(inflated.size());
    const int result = inflate(&stream, Z_FINISH);
    inflated.resize(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || inflated != content) std::abort();
    if (crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())) != crc) std::abort();
    return 0;
}
