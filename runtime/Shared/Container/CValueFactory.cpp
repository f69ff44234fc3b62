/*
 * Builds each of the 24 property-container value kinds from its kind index, and finds the kind
 * index of an existing value. A single variadic list of holder classes in kind-index order
 * produces both an array of factory functions and a lookup by type_info. Compile-time checks tie
 * the list's length to kValueKindCount and each holder's kKindIndex to its position, so a
 * reordered or added kind fails to build.
 */
#include "runtime/Shared/Container/CValueFactory.h"

#include <array>
#include <typeinfo>

#include "runtime/Shared/Container/CArray.h"
#include "runtime/Shared/Container/CBinaryValue.h"
#include "runtime/Shared/Container/CBooleanValue.h"
#include "runtime/Shared/Container/CContainerValue.h"
#include "runtime/Shared/Container/CDoubleValue.h"
#include "runtime/Shared/Container/CInt32Value.h"
#include "runtime/Shared/Container/CInt64Value.h"
#include "runtime/Shared/Container/CResultValue.h"
#include "runtime/Shared/Container/CSet.h"
#include "runtime/Shared/Container/CStringValue.h"

namespace container::value {
namespace {

using Factory = QvSerializablePointer (*)(QvAllocator* allocator);

template <typename Holder>
QvSerializablePointer make(QvAllocator* allocator)
{
    // The allocator is passed twice: once as the source of the holder's memory and once to its
    // constructor, so the payload allocates from the same place.
    return qvMakeAllocated<Holder>(allocator, allocator);
}

// The holder classes in kind-index order.
template <typename... Holders>
struct ValueKinds
{
    static constexpr std::array<Factory, sizeof...(Holders)> kFactories{&make<Holders>...};

    static int32 indexOf(const std::type_info& type)
    {
        const std::array<const std::type_info*, sizeof...(Holders)> types{&typeid(Holders)...};
        for (std::size_t index = 0; index < types.size(); ++index) {
            // Linear match on the exact holder class over 24 entries; anything else, such as a
            // bare container, falls through to -1.
            if (*types[index] == type) return static_cast<int32>(index);
        }
        return -1;
    }

    // Each holder's own kind index must be its place in the table.
    static constexpr bool inKindOrder()
    {
        int32 expected = 0;
        // The fold checks left to right with expected counting up, so CInt32Value, at place 16 in
        // the list, must declare kKindIndex 16.
        return ((Holders::kKindIndex == expected++) && ...);
    }
};

using AllValueKinds =
    ValueKinds<CArray<QvArchiveContainer>, CArray<int32>, CArray<int64>, CArray<bool>, CArray<double>,
               CArray<QvArchiveString>, CArray<QvArchiveMemBlock>, CArray<QvArchiveResult>, CSet<QvArchiveContainer>,
               CSet<int32>, CSet<int64>, CSet<bool>, CSet<double>, CSet<QvArchiveString>, CSet<QvArchiveMemBlock>,
               CSet<QvArchiveResult>, CInt32Value, CBooleanValue, CInt64Value, CStringValue, CDoubleValue, CResultValue,
               CBinaryValue, CContainerValue>;
static_assert(AllValueKinds::kFactories.size() == kValueKindCount);
static_assert(AllValueKinds::inKindOrder());

} // namespace

QvSerializablePointer createValue(int32 kindIndex, QvAllocator* allocator)
{
    // An index of -1 or 24 returns an empty pointer rather than reading past the factory array.
    if (kindIndex < 0 || kindIndex >= kValueKindCount) return nullptr;
    return AllValueKinds::kFactories[static_cast<std::size_t>(kindIndex)](allocator);
}

int32 kindIndexOf(const ISerializable& value)
{
    return AllValueKinds::indexOf(value.typeInfo());
}

} // namespace container::value
