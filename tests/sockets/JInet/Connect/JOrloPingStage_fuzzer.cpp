// libFuzzer target for the reply line a gateway sends to the ping: any line up to the
// reply reader's buffer is either well formed, with its query decoded, or refused as
// malformed; nothing else comes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvQueryString.h"
#include "sockets/JInet/Connect/JOrloPingStage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= sockets::jinet::JOrloPingStage::kReplyLineBufferSize) return 0;
    // The line reader hands over a line without its zero bytes' meaning: cut at the first.
    const std::string line(reinterpret_cast<const char*>(data), size);
    QvQueryString query;
    const QvResult parsed = sockets::jinet::JOrloPingStage::parseOrloMessage(line.c_str(), query);
    if (parsed.getCode() != QvError::eNoError && parsed.getCode() != QvError::eBadProtocol) std::abort();
    if (parsed.getCode() == QvError::eBadProtocol && query.isEmpty() != QvStatus::eYes) std::abort();
    return 0;
}
