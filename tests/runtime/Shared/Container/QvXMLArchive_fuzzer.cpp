// libFuzzer target for the qvxml reader: the input is a document's UTF-8 text.
// Whatever it holds, the load must end without a fault; a document that loads must
// save again, and that save must load back into an equal container and give the
// same text once more.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace {

int32 save(const QvContainer& container, QvMemBlock& block)
{
    QvMemWriter writer(block);
    QvXMLArchive archive(container.getAllocator());
    archive.setFrameDocument(true);
    return archive.save(container, writer);
}

QvResult load(QvMemBlock& block, QvContainer& container)
{
    QvMemReader reader(block);
    QvXMLArchive archive(container.getAllocator());
    return archive.load(container, reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    QvMemBlock document;
    QvMemWriter writer(document);
    writer.writeUInt32(static_cast<uint32>(size));
    writer.writeBytes(data, static_cast<uint32>(size));

    QvContainer container;
    if (load(document, container).failed()) return 0;

    QvMemBlock first;
    if (save(container, first) != QvError::eNoError) std::abort();
    QvContainer again;
    if (load(first, again).failed() || again.compare(container) != 0) std::abort();
    QvMemBlock second;
    if (save(again, second) != QvError::eNoError) std::abort();
    if (first.getSize() != second.getSize() || std::memcmp(first.getData(), second.getData(), first.getSize()) != 0)
        std::abort();
    return 0;
}
