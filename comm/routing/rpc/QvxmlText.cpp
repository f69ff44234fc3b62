#include "comm/routing/rpc/QvxmlText.h"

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
    QvMemStore stored;
    QvMemWriter writer(stored);
    QvXMLArchive archive(nullptr);
    archive.setFrameDocument(true);
    const int32 code = archive.save(container, writer);
    if (code != QvError::eNoError) return code;
    if (stored.getSize() <= kCountSize) return QvError::eVerifyFailed;
    const uint32 textSize = stored.getSize() - kCountSize;
    return out.write(stored.getData() + kCountSize, textSize, out.getSize()).getCode();
}

int32 loadQvxmlText(const uint8* text, uint32 count, QvContainer& out)
{
    // The loader reads the stored form: the byte count, then the text.
    QvMemStore stored(count + kCountSize);
    QvMemWriter writer(stored);
    int32 code = writer.writeUInt32(count);
    if (code == QvError::eNoError && count > 0) code = writer.writeBytes(text, count);
    if (code != QvError::eNoError) return code;
    QvMemReader reader(stored);
    QvXMLArchive archive(out.getAllocator());
    return archive.load(out, reader).getCode();
}

} // namespace comm::routing::rpc
