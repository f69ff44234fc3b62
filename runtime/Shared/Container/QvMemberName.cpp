/*
 * Copies a name into a QvString in the given allocator. A name that is too long or cannot get
 * memory throws std::bad_alloc, which the container's insertions catch.
 */
#include "runtime/Shared/Container/QvMemberName.h"

#include <new>

QvMemberName::QvMemberName(std::u16string_view name, QvAllocator* allocator) : _name(allocator)
{
    if (name.empty()) return;
    if (name.size() > QvString::kMaxLength) throw std::bad_alloc();
    const uint32 length = static_cast<uint32>(name.size());
    QvChar* buffer = _name.getWritableBuffer(length + 1);
    // getWritableBuffer's capacity is checked rather than its pointer to detect a refused
    // allocation.
    if (_name.getCapacity() < length + 1) throw std::bad_alloc();
    name.copy(buffer, length);
    buffer[length] = 0;
    _name.setLength(static_cast<int32>(length));
}
