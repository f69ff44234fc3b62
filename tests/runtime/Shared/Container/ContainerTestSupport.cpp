/*
 * Provides helpers for container tests. BudgetAllocator fails allocations once a countdown runs
 * out and counts the blocks still live. saveText and loadText pass a container through
 * QvXMLArchive in memory, where the document follows a 32-bit byte count. memberNames lists member
 * keys as UTF-8.
 */
#include "tests/runtime/Shared/Container/ContainerTestSupport.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/support/WideText.h"

namespace containertest {

// A budget of 0 makes every call fail, a positive budget is decremented per success, and a
// negative budget is never decremented, so it never runs out. With a budget of 2, two allocations
// succeed and the third returns nullptr. A size of 0 is raised to 1.
void* BudgetAllocator::allocate(std::size_t size)
{
    if (_budget == 0) return nullptr;
    if (_budget > 0) --_budget;
    ++_live;
    return std::malloc(size == 0 ? 1 : size);
}

void BudgetAllocator::free(void* pointer)
{
    --_live;
    std::free(pointer);
}

// The archive output starts with a 4-byte count and is expected to hold exactly that many bytes
// after it. An unframed document ends with a NUL byte, which is checked and then dropped.
std::string saveText(const QvContainer& container, bool frameDocument)
{
    QvMemBlock block;
    QvMemWriter writer(block);
    QvXMLArchive archive(container.getAllocator());
    archive.setFrameDocument(frameDocument);
    const int32 code = archive.save(container, writer);
    EXPECT_EQ(code, QvError::eNoError);
    // A failed save, or output too short to hold the count, yields an empty string.
    if (code != QvError::eNoError || block.getSize() < 4) return {};

    const uint8* bytes = block.getData();
    // Decodes the count most significant byte first; for example, bytes 00 00 01 02 give 258.
    const uint32 count = (uint32{bytes[0]} << 24) | (uint32{bytes[1]} << 16) | (uint32{bytes[2]} << 8) | bytes[3];
    EXPECT_EQ(block.getSize(), count + 4);
    std::string text(reinterpret_cast<const char*>(bytes + 4), count);
    if (!frameDocument) {
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\0');
        if (!text.empty()) text.pop_back();
    }
    return text;
}

// Writes the document's byte count with writeUInt32 ahead of the bytes, the count-then-document
// layout that saveText checks, then loads from the start of the block. No trailing NUL is added.
QvResult loadText(const std::string& document, QvContainer& container)
{
    QvMemBlock block;
    QvMemWriter writer(block);
    const uint32 count = static_cast<uint32>(document.size());
    EXPECT_EQ(writer.writeUInt32(count), QvError::eNoError);
    EXPECT_EQ(writer.writeBytes(document.data(), count), QvError::eNoError);
    QvMemReader reader(block);
    QvXMLArchive archive(container.getAllocator());
    return archive.load(container, reader);
}

// Keys are converted to UTF-8 in the order getMembers yields them.
std::vector<std::string> memberNames(const QvContainer& container)
{
    std::vector<std::string> names;
    for (const auto& member : container.getMembers()) names.push_back(qvtest::utf8(member.first.getText()));
    return names;
}

} // namespace containertest
