#pragma once
// The runtime's named, typed value tree: members, each a UTF-16 name bound to one
// value of 24 kinds (integers, booleans, doubles, strings, byte blocks, results,
// nested containers, and arrays and sets of these). Members are kept in the order of
// their names' UTF-16 code units; names are case-sensitive and may be empty.
//
// All memory of a tree (names, values, map nodes, nested containers, sequence
// elements) comes from one allocator. A container made with the default or the copy
// constructor owns a QvPoolAllocator for that; nested containers use the tree's.
// Getters hand out copies, so nothing a caller receives points into the tree.
//
// Accessors answer a QvResult: eNoError; eNotFound "Member "<name>" not found" for
// an absent member; eInvalidType "Member "<name>" expected type <type name>" for a
// member of another kind; eNoMemory when a setter's copy cannot be had (the
// container is then unchanged); eNullPointer for a null name. Failures carry the
// "Error returned" line, and a failed getter leaves the caller's variable as it was.
//
// Not synchronised: a tree and its allocator belong to one thread at a time.

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/ISerializable.h"
#include "runtime/Shared/Container/QvMemberMap.h"

class QvAllocator;
class QvMemBlock;
class QvPoolAllocator;
class QvString;

class QvContainer : public ISerializable
{
public:
    // An empty container owning a new pool (the heap, should the pool not be had).
    QvContainer() noexcept;
    // An empty container over the allocator, which it does not own (null: the heap).
    explicit QvContainer(QvAllocator* allocator) noexcept;
    // A new pool, then a copy of every member; a copy that runs out of memory is
    // logged and leaves this container empty.
    QvContainer(const QvContainer& other);
    // Replaces the members with copies of the other's, in this container's
    // allocator; out of memory the old members stay and the failure is logged.
    QvContainer& operator=(const QvContainer& other);
    ~QvContainer() override;

    // Removes every member (rewinding an owned pool); eNoError.
    QvResult clear();
    // QvStatus::eYes when a member of that name exists, else (and for a null name)
    // QvStatus::eNo.
    int32 hasMember(const QvChar* name) const;
    // Replaces the members with copies of the other's; eNoMemory (with the old
    // members kept) when a copy cannot be had. The other may be nested in this one.
    QvResult copyFrom(const QvContainer& other);

    // --- Typed accessors (see the class comment for the results). A setter stores
    // a copy, replacing a member of that name whatever its kind.

    QvResult getInt32(const QvChar* name, int32& value) const;
    QvResult setInt32(const QvChar* name, int32 value);
    QvResult getInt64(const QvChar* name, int64& value) const;
    QvResult setInt64(const QvChar* name, int64 value);
    QvResult getBoolean(const QvChar* name, bool& value) const;
    QvResult setBoolean(const QvChar* name, bool value);
    // The getter copies text and secure flag.
    QvResult getString(const QvChar* name, QvString& value) const;
    QvResult setString(const QvChar* name, const QvString& value);
    // The getter assigns code, level and message; the level is not archived.
    QvResult getResult(const QvChar* name, QvResult& value) const;
    QvResult setResult(const QvChar* name, const QvResult& value);
    // The getter copies the members as copyFrom does, so the caller's container
    // keeps its allocator.
    QvResult getContainer(const QvChar* name, QvContainer& value) const;
    QvResult setContainer(const QvChar* name, const QvContainer& value);
    // The getter replaces the list's contents with the elements.
    QvResult getInt32Array(const QvChar* name, std::vector<int32>& list) const;
    QvResult setInt32Array(const QvChar* name, const std::vector<int32>& list);
    // The getter replaces the list's contents with copies, each owning a new pool.
    QvResult getContainerArray(const QvChar* name, std::vector<QvContainer>& list) const;
    QvResult setContainerArray(const QvChar* name, const std::vector<QvContainer>& list);

    // --- Members of any kind

    // Stores a copy of a value of any kind (see createValue for the kinds) under the
    // name, with the setters' behaviour and results.
    QvResult setValue(const QvChar* name, const ISerializable& value);
    // The stored value, or null when there is none (or the name is null). It
    // belongs to the container.
    const ISerializable* findValue(const QvChar* name) const;
    // The members in name order.
    const QvMemberMap& getMembers() const { return _members; }
    std::size_t getMemberCount() const { return _members.size(); }
    QvAllocator* getAllocator() const { return _allocator; }

    // --- ISerializable

    // Visits the member map.
    void accept(QvArchive& archive) override;
    // "class QvContainer".
    const char* typeName() const override;
    const std::type_info& typeInfo() const override;
    // With an allocator a container over it (not owned), else one with its own pool.
    QvSerializablePointer clone(QvAllocator* allocator) const override;
    // Another kind by type name; then fewer members first; then member by member,
    // names first, then values.
    int32 compare(const ISerializable& other) const override;

    static constexpr const char* kTypeName = "class QvContainer";

private:
    template <typename Holder>
    QvResult _findHolder(const QvChar* name, const Holder*& holder) const;
    template <typename Holder, typename Fill>
    QvResult _setWithHolder(const QvChar* name, Fill&& fill);
    QvResult _store(const QvChar* name, QvSerializablePointer value);

    // Declared before the members: the pool outlives everything allocated from it.
    std::unique_ptr<QvPoolAllocator> _ownedPool;
    QvAllocator* _allocator;
    QvMemberMap _members;
};
