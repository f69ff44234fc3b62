// libFuzzer target for the head of an HTTP response: the input is cut into lines as
// the socket's line reader cuts them (at "\n", a "\r" before it dropped, longer lines
// cut at 4094 bytes) and fed to the head parser. The head ends once (complete or
// refused), never after more than its bound of the stream, and what the response
// keeps fits in the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sockets/JHttp/JHttpHeaderList.h"
#include "sockets/JHttp/JHttpResponseHeadParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using sockets::jhttp::JHttpResponseHeadParser;
    using sockets::jhttp::kMaxHeaderBlockBytes;
    constexpr std::size_t kLongestLine = 4094;
    JHttpResponseHeadParser parser;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::size_t fed = 0;
    bool ended = false;
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        std::size_t wire = feed == std::string_view::npos ? rest.size() : feed + 1;
        std::string_view line = rest.substr(0, feed);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const bool cut = line.size() > kLongestLine;
        if (cut) {
            line = line.substr(0, kLongestLine);
            wire = kLongestLine;
        }
        rest.remove_prefix(wire);
        fed += wire;
        const JHttpResponseHeadParser::Step step = parser.takeLine(line, static_cast<uint32>(wire), cut);
        if (ended && step != JHttpResponseHeadParser::Step::eBadHeaderLine &&
            step != JHttpResponseHeadParser::Step::eBadStatusLine) {
            std::abort();
        }
        if (step != JHttpResponseHeadParser::Step::eMore) ended = true;
        if (!ended && fed > kMaxHeaderBlockBytes) std::abort();
    }
    std::size_t kept = 0;
    for (const auto& [name, value] : parser.response().headers()) kept += name.getLength() + value.getLength();
    if (kept > kMaxHeaderBlockBytes) std::abort();
    return 0;
}
