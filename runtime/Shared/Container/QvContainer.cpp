/*
 * Maps UTF-16 names to values it owns, in a std::map whose nodes, names and values all come from
 * one allocator. Getters find the value through _findHolder, which checks the exact type before
 * casting, and then copy the payload out. Setters build a new holder in the allocator through
 * _setWithHolder, fill its payload, and hand it to _store, which inserts the holder or replaces
 * the existing value. Whole-container copies are built in a separate map and swapped in. Clearing
 * and destruction tell an owned pool prepareRelease before the map lets go of its nodes.
 */
#include "runtime/Shared/Container/QvContainer.h"

#include <new>
#include <string_view>
#include <tuple>
#include <utility>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Container/CArray.h"
#include "runtime/Shared/Container/CBooleanValue.h"
#include "runtime/Shared/Container/CContainerValue.h"
#include "runtime/Shared/Container/CInt32Value.h"
#include "runtime/Shared/Container/CInt64Value.h"
#include "runtime/Shared/Container/CResultValue.h"
#include "runtime/Shared/Container/CStringValue.h"
#include "runtime/Shared/Container/CValueFactory.h"
#include "runtime/Shared/Container/QvArchive.h"
#include "runtime/Shared/Memory/QvPoolAllocator.h"
#include "runtime/Shared/Strings/QvString.h"

using namespace container::value;

namespace {

QvResult success()
{
    return QvResult(QvError::eNoError);
}

} // namespace

// _allocator is read from _ownedPool after that member is initialised, which relies on declaration
// order. If the nothrow pool allocation fails, both are null.
QvContainer::QvContainer() noexcept
    : _ownedPool(new (std::nothrow) QvPoolAllocator()),
      _allocator(_ownedPool.get()),
      _members(QvMemberNameLess(), QvMemberMap::allocator_type(_allocator))
{}

QvContainer::QvContainer(QvAllocator* allocator) noexcept
    : _allocator(allocator), _members(QvMemberNameLess(), QvMemberMap::allocator_type(_allocator))
{}

// A constructor cannot report failure, so a failed copy goes to the log at level 3.
QvContainer::QvContainer(const QvContainer& other) : QvContainer()
{
    QvResult::logIfFailed(3, copyFrom(other), QV_LOCATION);
}

QvContainer& QvContainer::operator=(const QvContainer& other)
{
    if (this != &other) QvResult::logIfFailed(3, copyFrom(other), QV_LOCATION);
    return *this;
}

// Members are destroyed in reverse declaration order. The map therefore goes before the unique_ptr
// deletes the pool, and the pool is notified before either happens.
QvContainer::~QvContainer()
{
    if (_ownedPool != nullptr) _ownedPool->prepareRelease();
    // The values and nodes go back to the pool before the pool itself goes.
    _members.clear();
}

// Uses the destructor's sequence, then rewinds an owned pool with reset so it can be used again.
// Over a borrowed allocator, only the map is cleared.
QvResult QvContainer::clear()
{
    if (_ownedPool != nullptr) _ownedPool->prepareRelease();
    _members.clear();
    if (_ownedPool != nullptr) _ownedPool->reset();
    return success();
}

// Looking up by u16string_view requires QvMemberNameLess to compare views with QvMemberName, so no
// temporary name is allocated. The name must be null-terminated.
int32 QvContainer::hasMember(const QvChar* name) const
{
    if (name == nullptr) return QvStatus::eNo;
    return _members.find(std::u16string_view(name)) != _members.end() ? QvStatus::eYes : QvStatus::eNo;
}

QvResult QvContainer::copyFrom(const QvContainer& other)
{
    // Copying onto itself changes nothing and reports eNoError.
    if (&other == this) return success();
    // The copy is built beside the old members and swapped in at the end, so that
    // running out of memory keeps the old members, and so that the other may be a
    // container nested in this one.
    QvMemberMap copy(QvMemberNameLess(), _members.get_allocator());
    try {
        for (const auto& [name, value] : other._members) {
            // Each value is cloned into this container's allocator, so the copy does not depend on
            // the other's lifetime. A null clone becomes bad_alloc, which abandons the whole copy.
            QvSerializablePointer clone = value->clone(_allocator);
            if (clone == nullptr) throw std::bad_alloc();
            // The source is walked in name order, so every new node belongs just before end(), and
            // that hint keeps each insertion amortised constant.
            copy.emplace_hint(copy.end(), std::piecewise_construct, std::forward_as_tuple(name.view(), _allocator),
                              std::forward_as_tuple(std::move(clone)));
        }
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    // The copy was made with _members' allocator, so the swap exchanges trees without
    // reallocating. The old members are destroyed when the local map goes out of scope.
    _members.swap(copy);
    return success();
}

// --- Getters

template <typename Holder>
QvResult QvContainer::_findHolder(const QvChar* name, const Holder*& holder) const
{
    if (name == nullptr) return QvResult(QvError::eNullPointer);
    const auto found = _members.find(std::u16string_view(name));
    if (found == _members.end()) return QvResult(QvError::eNotFound, u"Member \"%s\" not found", name);
    const ISerializable& value = *found->second;
    // The check is exact typeid equality, so a class derived from Holder counts as another kind.
    // On success, holder points into the map and stays valid until that member is replaced or the
    // map is cleared.
    if (value.typeInfo() != typeid(Holder))
        return QvResult(QvError::eInvalidType, u"Member \"%s\" expected type <%S>", name, value.typeName());
    holder = static_cast<const Holder*>(&value);
    return success();
}

// Every getter has the same shape: find the holder, wrap a failure with this location, and write
// the output only after the lookup succeeded.
QvResult QvContainer::getInt32(const QvChar* name, int32& value) const
{
    const CInt32Value* holder = nullptr;
    const QvResult result = _findHolder(name, holder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    value = holder->getValue();
    return result;
}

QvResult QvContainer::getInt64(const QvChar* name, int64& value) const
{
    const CInt64Value* holder = nullptr;
    const QvResult result = _findHolder(name, holder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    value = holder->getValue();
    return result;
}

QvResult QvContainer::getBoolean(const QvChar* name, bool& value) const
{
    const CBooleanValue* holder = nullptr;
    const QvResult result = _findHolder(name, holder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    value = holder->getValue();
    return result;
}

QvResult QvContainer::getString(const QvChar* name, QvString& value) const
{
    const CStringValue* holder = nullptr;
    const QvResult result = _findHolder(name, holder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // A failed assign is reported instead of the lookup's eNoError.
    const QvResult copied = value.assign(holder->getValue());
    return copied.failed() ? QvResult::errorReturned(copied, QV_LOCATION) : result;
}

QvResult QvContainer::getResult(const QvChar* name, QvResult& value) const
{
    const CResultValue* holder = nullptr;
    const QvResult result = _findHolder(name, holder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // The explicit upcast makes QvResult's own assignment copy the stored result into the caller's
    // object.
    value = static_cast<const QvResult&>(holder->getValue());
    return result;
}

QvResult QvContainer::getContainer(const QvChar* name, QvContainer& value) const
{
    const CContainerValue* holder = nullptr;
    const QvResult result = _findHolder(name, holder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // copyFrom keeps the caller's allocator. If it fails, the caller's old members stay.
    const QvResult copied = value.copyFrom(holder->getValue());
    return copied.failed() ? QvResult::errorReturned(copied, QV_LOCATION) : result;
}

QvResult QvContainer::getInt32Array(const QvChar* name, std::vector<int32>& list) const
{
    const CArray<int32>* holder = nullptr;
    const QvResult result = _findHolder(name, holder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    const QvArchiveArray<int32>& elements = holder->getValue();
    // The elements are gathered in a local vector and swapped in, so running out of memory leaves
    // the list unchanged. Reserving first means push_back does not reallocate.
    try {
        std::vector<int32> copy;
        copy.reserve(elements.size());
        for (uint32 index = 0; index < elements.size(); ++index) copy.push_back(elements.get(index));
        list.swap(copy);
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    return result;
}

QvResult QvContainer::getContainerArray(const QvChar* name, std::vector<QvContainer>& list) const
{
    const CArray<QvArchiveContainer>* holder = nullptr;
    const QvResult result = _findHolder(name, holder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    const QvArchiveArray<QvArchiveContainer>& elements = holder->getValue();
    try {
        std::vector<QvContainer> copies;
        copies.reserve(elements.size());
        for (uint32 index = 0; index < elements.size(); ++index) {
            // emplace_back default-constructs each element before it is filled. A failed copyFrom
            // becomes bad_alloc, so the partial vector is dropped and the list keeps its old
            // contents.
            QvContainer& copy = copies.emplace_back();
            if (copy.copyFrom(elements.get(index)).failed()) throw std::bad_alloc();
        }
        list.swap(copies);
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    return result;
}

// --- Setters

template <typename Holder, typename Fill>
QvResult QvContainer::_setWithHolder(const QvChar* name, Fill&& fill)
{
    // The allocator is passed twice: once as where the holder lives, once as its constructor
    // argument for its payload. Any failure to create or fill the holder is reported as eNoMemory
    // before _store runs, so the map is not touched.
    if (name == nullptr) return QvResult(QvError::eNullPointer);
    QvAllocated<Holder> holder = qvMakeAllocated<Holder>(_allocator, _allocator);
    if (holder == nullptr || qvFailed(fill(holder->getValue()))) return QvResult(QvError::eNoMemory);
    return _store(name, std::move(holder));
}

QvResult QvContainer::_store(const QvChar* name, QvSerializablePointer value)
{
    // A single lower_bound search serves both as the equality test and as the insertion hint.
    const std::u16string_view key(name);
    const auto position = _members.lower_bound(key);
    if (position != _members.end() && position->first.view() == key) {
        // The name stays; the old value is destroyed into the allocator.
        position->second = std::move(value);
        return success();
    }
    // The node or the name's copy (see QvMemberName) can throw bad_alloc. Either way the map is
    // left as it was and eNoMemory is returned.
    try {
        _members.emplace_hint(position, std::piecewise_construct, std::forward_as_tuple(key, _allocator),
                              std::forward_as_tuple(std::move(value)));
    } catch (const std::bad_alloc&) {
        return QvResult(QvError::eNoMemory);
    }
    return success();
}

// Each typed setter hands _setWithHolder a lambda that writes into the holder's payload with
// qvCopyPayload. The result is wrapped with this location only on failure.
QvResult QvContainer::setInt32(const QvChar* name, int32 value)
{
    const QvResult result =
        _setWithHolder<CInt32Value>(name, [&](int32& target) { return qvCopyPayload(target, value); });
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvContainer::setInt64(const QvChar* name, int64 value)
{
    const QvResult result =
        _setWithHolder<CInt64Value>(name, [&](int64& target) { return qvCopyPayload(target, value); });
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvContainer::setBoolean(const QvChar* name, bool value)
{
    const QvResult result =
        _setWithHolder<CBooleanValue>(name, [&](bool& target) { return qvCopyPayload(target, value); });
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvContainer::setString(const QvChar* name, const QvString& value)
{
    const QvResult result =
        _setWithHolder<CStringValue>(name, [&](QvArchiveString& target) { return qvCopyPayload(target, value); });
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvContainer::setResult(const QvChar* name, const QvResult& value)
{
    const QvResult result =
        _setWithHolder<CResultValue>(name, [&](QvArchiveResult& target) { return qvCopyPayload(target, value); });
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvContainer::setContainer(const QvChar* name, const QvContainer& value)
{
    const QvResult result =
        _setWithHolder<CContainerValue>(name, [&](QvArchiveContainer& target) { return qvCopyPayload(target, value); });
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvContainer::setInt32Array(const QvChar* name, const std::vector<int32>& list)
{
    const QvResult result = _setWithHolder<CArray<int32>>(name, [&](QvArchiveArray<int32>& target) {
        for (const int32 element : list) {
            // The first refused append stops the fill with eNoMemory.
            if (!target.append(element)) return QvError::eNoMemory;
        }
        return QvError::eNoError;
    });
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvContainer::setContainerArray(const QvChar* name, const std::vector<QvContainer>& list)
{
    const QvResult result =
        _setWithHolder<CArray<QvArchiveContainer>>(name, [&](QvArchiveArray<QvArchiveContainer>& target) {
            for (const QvContainer& element : list) {
                // appendNew creates the element inside the sequence and answers null when it
                // cannot. Either null or a failed copy abandons the whole member.
                QvArchiveContainer* copy = target.appendNew();
                if (copy == nullptr || qvFailed(qvCopyPayload(*copy, element))) return QvError::eNoMemory;
            }
            return QvError::eNoError;
        });
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvContainer::setValue(const QvChar* name, const ISerializable& value)
{
    if (name == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // A negative kind index means a member cannot hold this type. The check runs before cloning,
    // so nothing is allocated for such a value.
    if (kindIndexOf(value) < 0) {
        return QvResult::errorReturned(
            QvResult(QvError::eInvalidType, u"Member \"%s\" cannot hold type <%S>", name, value.typeName()),
            QV_LOCATION);
    }
    // The clone lives in this container's allocator, so the stored member is independent of the
    // caller's value.
    QvSerializablePointer copy = value.clone(_allocator);
    if (copy == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    const QvResult result = _store(name, std::move(copy));
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

const ISerializable* QvContainer::findValue(const QvChar* name) const
{
    // The pointer stays valid only until that member is replaced, the container is cleared or
    // copied over, or the container is destroyed.
    if (name == nullptr) return nullptr;
    const auto found = _members.find(std::u16string_view(name));
    return found != _members.end() ? found->second.get() : nullptr;
}

// --- ISerializable

void QvContainer::accept(QvArchive& archive)
{
    archive.visit(_members);
}

const char* QvContainer::typeName() const
{
    return kTypeName;
}

const std::type_info& QvContainer::typeInfo() const
{
    return typeid(QvContainer);
}

QvSerializablePointer QvContainer::clone(QvAllocator* allocator) const
{
    // With a null allocator no constructor argument is passed, so the default constructor runs.
    // copyFrom then fills the copy, and any failure answers null.
    QvAllocated<QvContainer> copy = allocator != nullptr ? qvMakeAllocated<QvContainer>(allocator, allocator)
                                                         : qvMakeAllocated<QvContainer>(nullptr);
    if (copy == nullptr || copy->copyFrom(*this).failed()) return nullptr;
    return copy;
}

int32 QvContainer::compare(const ISerializable& other) const
{
    // Different kinds are ordered by type name, and an object compared with itself is equal at
    // once. A container with 2 members sorts before one with 3, whatever their names.
    if (typeInfo() != other.typeInfo()) return qvCompareTypeNames(typeName(), other.typeName());
    if (&other == this) return 0;
    const QvContainer& container = static_cast<const QvContainer&>(other);
    if (_members.size() != container._members.size()) return _members.size() < container._members.size() ? -1 : 1;
    auto theirs = container._members.begin();
    // Both maps are in name order and the same size, so walking them together pairs members by
    // rank. For example, {a, c} against {b, c} answers -1 at the first pair. Value orders are
    // clamped to -1 or 1.
    for (auto mine = _members.begin(); mine != _members.end(); ++mine, ++theirs) {
        const std::u16string_view myName = mine->first.view();
        const std::u16string_view theirName = theirs->first.view();
        if (myName != theirName) return myName < theirName ? -1 : 1;
        const int32 order = mine->second->compare(*theirs->second);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    return 0;
}
