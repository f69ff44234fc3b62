#pragma once
// The gateway addresses that a connection-record provider serves, in groups as they
// were added (one group per address list), each address with a mark that says whether
// it was handed out since the last reset, and a cursor that walks the addresses
// round-robin: after an address of one group comes an address of the next group.
// Each group has a fingerprint (JAddressDigest), the server identity of its addresses.
//
// Addresses compare by their texts (JAddress::getHostOrAddress: the lower-case host
// name, else the IPv4 text); two lists are equal when their texts are, position by
// position. Every operation holds the pool's lock for its whole run, so the pool may
// be shared between threads; addresses and fingerprints are handed out shared, and
// stay alive while a user holds them.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"

class QvMemBlock;
class QvMemStore;

namespace sockets::jinet {

class JAddress;

class JAddressPool
{
public:
    using AddressList = std::vector<std::shared_ptr<JAddress>>;

    JAddressPool();
    ~JAddressPool();
    JAddressPool(const JAddressPool&) = delete;
    JAddressPool& operator=(const JAddressPool&) = delete;

    // A list equal to a group's raises that group's use count; any other list becomes
    // a new last group, untried. eNoError; eBadParameter for an empty list or a null
    // address, and the failure of the fingerprint's SHA-1: no group is added then.
    QvResult addAddresses(const AddressList& addresses);
    // Lowers the use count of the group equal to the list and removes the group at
    // zero; a list that equals no group changes nothing. When the current group goes,
    // the cursor moves on to the next group (or the first, for the last one) and from
    // there to an untried address, without reset.
    void removeAddresses(const AddressList& addresses);

    // True when the cursor stands on an untried address afterwards: it stays on an
    // untried current address, else moves to the next untried one, visiting the groups
    // after the current one in turn (ending with the current group), and in each group
    // the entries after its entry position. With every address tried, resetWhenExhausted
    // clears every mark and puts the cursor on the first address (true); without it the
    // answer is false. False for an empty pool.
    bool advance(bool resetWhenExhausted);
    // Marks the current address tried and hands it out with its group's fingerprint;
    // false (nothing handed out) when the cursor stands on no address.
    bool takeCurrent(std::shared_ptr<JAddress>& address, std::shared_ptr<QvMemBlock>& fingerprint);
    // Clears every mark; the cursor goes to the first address.
    void resetTried();
    // The first address in group order with the same text becomes current after the
    // marks were cleared; false, and nothing changes, when the pool has no such address.
    bool select(const JAddress& address);
    // The fingerprint of the first group holding an address with the same text; false
    // when none does.
    bool findGroup(const JAddress& address, std::shared_ptr<QvMemBlock>& fingerprint) const;
    // The number of addresses over all groups.
    uint32 getAddressCount() const;

private:
    struct Entry
    {
        std::shared_ptr<JAddress> address;
        QvString text;
        bool tried = false;
    };
    struct Group
    {
        int32 useCount = 0;
        std::vector<Entry> entries;
        std::shared_ptr<QvMemStore> fingerprint;
    };

    // The group whose texts equal the list's, position by position; -1 when none.
    int32 _findEqualGroup(const std::vector<QvString>& texts) const;
    bool _advance(bool resetWhenExhausted);
    void _resetTried();
    void _removeGroup(std::size_t index);
    bool _isOnAddress() const;

    mutable QvCriticalSection _lock;
    // Guarded by _lock:
    std::vector<Group> _groups;
    std::size_t _groupCursor = 0;
    std::size_t _entryCursor = 0;
};

} // namespace sockets::jinet
