/*
 * Implements the debugging test helpers. RecordCapture gathers log records under a mutex from a
 * RecordingLogSink that a ScopedLogForwarder routes logging to for its lifetime. Two helpers
 * prepare crash tests. restoreDump rebuilds a dump from MDUMP log lines by joining their Base64
 * text, decoding it and inflating it with zlib.
 */
#include "DebuggingTestSupport.h"

#include <sys/resource.h>
#include <zlib.h>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/WideText.h"

namespace debugging_test {

RecordCapture::RecordCapture()
    : _sink(std::make_shared<qvtest::RecordingLogSink>([this](const qvtest::CapturedLogRecord& record) {
          // Logging can reach the sink from several threads, so each record is appended under the
          // mutex.
          std::lock_guard lock(_mutex);
          _records.push_back(record);
      })),
      _forwarder(std::make_unique<qvtest::ScopedLogForwarder>(_sink))
{
}

RecordCapture::~RecordCapture()
{
    // The forwarder is released before the sink is detached, because the sink's callback refers to
    // this object.
    _forwarder.reset();
    _sink->detach();
}

std::vector<qvtest::CapturedLogRecord> RecordCapture::records() const
{
    std::lock_guard lock(_mutex);
    // Returns a copy taken under the lock, so callers never see the vector while it grows.
    return _records;
}

std::vector<std::string> RecordCapture::messages() const
{
    std::vector<std::string> messages;
    for (const qvtest::CapturedLogRecord& record : records()) messages.push_back(qvtest::utf8(record.message.c_str()));
    return messages;
}

__attribute__((noinline)) void writeToNullAddress()
{
    // Zeroes rax, then stores 42 as 32 bits at the address it holds, so the fault is a write to
    // address 0. noinline keeps this in its own frame.
    asm volatile("xorl %%eax, %%eax\n\t"
                 "movl $42, (%%rax)\n\t"
                 :
                 :
                 : "rax", "memory");
}

void disableCoreDumps()
{
    // Both soft and hard core size limits are set to 0.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A trailing newline gives no empty last line, and empty text gives no lines; "a\n\nb" gives
    // "a", "", "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<uint8_t> restoreDump(const std::vector<std::string>& lines, std::size_t* base64Length)
{
    std::string base64;
    bool inBlock = false;
    for (const std::string& line : lines) {
        // Markers are found anywhere in a line, so log prefixes before them don't matter. MDUMP=
        // lines before BEGIN are skipped, and END ends the scan.
        if (line.find("MDUMP BEGIN ") != std::string::npos) {
            inBlock = true;
        } else if (line.find("MDUMP END") != std::string::npos) {
            break;
        } else if (const std::size_t marker = line.find("MDUMP="); inBlock && marker != std::string::npos) {
            // 6 is the length of "MDUMP=".
            base64 += line.substr(marker + 6);
        }
    }
    if (base64Length != nullptr) *base64Length = base64.size();
    if (base64.empty()) return {};
    QvMemBlock compressed;
    // Widens each char to one UTF-16 unit, which is exact for the ASCII Base64 alphabet, because
    // QvBase64::decode takes wide text.
    const std::u16string wideText(base64.begin(), base64.end());
    if (QvBase64::decode(compressed, wideText.c_str(), -1).failed()) return {};

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    stream.next_in = compressed.getData();
    stream.avail_in = compressed.getSize();
    std::vector<uint8_t> dump;
    int status = Z_OK;
    uint8_t chunk[65536];
    // Inflates 64 KiB at a time while inflate returns Z_OK, keeping the bytes produced by each
    // call.
    while (status == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        dump.insert(dump.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    // Only Z_STREAM_END counts as a complete stream, so a truncated or corrupt one gives an empty
    // result.
    if (status != Z_STREAM_END) return {};
    return dump;
}

} // namespace debugging_test
