// libFuzzer target for the stored credentials bytes: any bytes give whole records
// only, and every record written back reads back the same.
#include <cstdint>
#include <cstdlib>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JInet/Auth/JCredentialsBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using sockets::jinet::JCredentialsBlob;
    using sockets::jinet::JCredentialsRecord;
    // Inputs over 1 << 16 bytes (65536) are skipped, which keeps each run short.
    if (size > 1 << 16) return 0;
    // Narrowing size to uint32 cannot lose bits here, since size is at most 65536.
    const std::vector<JCredentialsRecord> records = JCredentialsBlob::read(data, static_cast<uint32>(size));
    QvMemStore blob;
    for (const JCredentialsRecord& record : records) {
        // Every record read must carry a non-empty scheme and must append back without failure.
        if (record.key.scheme.getLength() == 0) std::abort();
        if (JCredentialsBlob::append(blob, record).failed()) std::abort();
    }
    // Reading the rebuilt bytes must give as many records as the first read, each equal field by
    // field and in the same order.
    const std::vector<JCredentialsRecord> again = JCredentialsBlob::read(blob.getData(), blob.getSize());
    if (again.size() != records.size()) std::abort();
    for (size_t i = 0; i < records.size(); ++i) {
        if (!(again[i].key == records[i].key) || again[i].user != records[i].user ||
            again[i].password != records[i].password || again[i].domain != records[i].domain ||
            again[i].boundTarget != records[i].boundTarget) {
            std::abort();
        }
    }
    return 0;
}
