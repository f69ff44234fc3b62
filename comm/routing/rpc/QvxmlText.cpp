#include "comm/routing/rpc/QvxmlText.h"

#include <cstring>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::routing::rpc {

namespace {

constexpr uint32 kCountSize = 4;

} // namespace

int32 appendQvxmlText(const QvContainer& container, QvMemBlock& out)
{
    // The archive stores its count and text behind the present bytes; the text
    // then moves over the count, so it is written once and copied by no one.
    const uint32 start = out.getSize();
    QvMemWriter writer(out, start);
    QvXMLArchive archive(nullptr);
    archive.setFrameDocument(true);
    int32 code = archive.save(container, writer);
    const uint32 stored = out.getSize() - start;
    if (code == QvError::eNoError && stored <= kCountSize) code = QvError::eVerifyFailed;
    if (code != QvError::eNoError) {
        out.resize(start);
        return code;
    }
    const uint32 textSize = stored - kCountSize;
    std::memmove(out.getData() + start, out.getData() + start + kCountSize, textSize);
    return out.resize(start + textSize);
}

int32 loadQvxmlText(const uint8* text, uint32 count, QvContainer& out)
{
    // The loader reads the stored form: the byte count, then the text.
    QvMemStore stored;
    QvMemWriter writer(stored);
    int32 code = writer.writeUInt32(count);
    if (code == QvError::eNoError && count > 0) code = writer.writeBytes(text, count);
    if (code != QvError::eNoError) return code;
    QvMemReader reader(stored);
    QvXMLArchive archive(out.getAllocator());
    return archive.load(out, reader).getCode();
}

} // namespace comm::routing::rpc
