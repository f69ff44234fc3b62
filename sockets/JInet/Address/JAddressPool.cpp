/*
 * Keeps the groups of gateway addresses with their use counts and fingerprints, plus the
 * round-robin cursor (_groupCursor, _entryCursor) and the tried marks. addAddresses and
 * removeAddresses count the users of a group, matched by address texts that are computed before
 * the lock is taken. advance, takeCurrent, select and resetTried move the cursor and the marks.
 * The underscore helpers expect the caller to hold _lock, and _removeGroup reuses _advance to put
 * the cursor back on an untried address.
 */
#include "sockets/JInet/Address/JAddressPool.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Address/JAddressDigest.h"

namespace sockets::jinet {

namespace {

std::vector<QvString> textsOf(const JAddressPool::AddressList& addresses)
{
    std::vector<QvString> texts;
    texts.reserve(addresses.size());
    // The texts keep list order and form the group key, so the same addresses in another order
    // form a different group.
    for (const std::shared_ptr<JAddress>& address : addresses) texts.push_back(address->getHostOrAddress());
    return texts;
}

} // namespace

JAddressPool::JAddressPool() = default;

JAddressPool::~JAddressPool() = default;

QvResult JAddressPool::addAddresses(const AddressList& addresses)
{
    // Both checks run before the lock and before any change, so a rejected list leaves the pool as
    // it was.
    if (addresses.empty()) {
        return QvResult::makeError(QvError::eBadParameter, u"No addresses", QV_LOCATION);
    }
    for (const std::shared_ptr<JAddress>& address : addresses) {
        if (!address) return QvResult::makeError(QvError::eBadParameter, u"Null address", QV_LOCATION);
    }
    const std::vector<QvString> texts = textsOf(addresses);

    QvCriticalSectionLock lock(_lock);
    if (_groups.empty()) {
        _groupCursor = 0;
        _entryCursor = 0;
    }
    const int32 equal = _findEqualGroup(texts);
    // A repeated list only gains a user; its entries, marks and fingerprint stay as they were.
    if (equal >= 0) {
        ++_groups[static_cast<std::size_t>(equal)].useCount;
        return QvResult(QvError::eNoError);
    }

    Group group;
    group.fingerprint = std::make_shared<QvMemStore>();
    // The fingerprint is computed before the group is added, so a hashing failure adds nothing.
    const QvResult digested = digestAddressTexts(texts, *group.fingerprint);
    if (digested.failed()) return QvResult::propagateError(digested, QV_LOCATION);
    for (std::size_t index = 0; index < addresses.size(); ++index) {
        group.entries.push_back(Entry{addresses[index], texts[index], false});
    }
    group.useCount = 1;
    _groups.push_back(std::move(group));
    return QvResult(QvError::eNoError);
}

void JAddressPool::removeAddresses(const AddressList& addresses)
{
    for (const std::shared_ptr<JAddress>& address : addresses) {
        // Any null address makes the call change nothing, because textsOf would dereference it.
        if (!address) return;
    }
    const std::vector<QvString> texts = textsOf(addresses);
    QvCriticalSectionLock lock(_lock);
    const int32 equal = _findEqualGroup(texts);
    if (equal < 0) return;
    Group& group = _groups[static_cast<std::size_t>(equal)];
    // A list added twice needs two removals. The first drops the count from 2 to 1 and keeps the
    // group.
    if (--group.useCount > 0) return;
    _removeGroup(static_cast<std::size_t>(equal));
}

bool JAddressPool::advance(bool resetWhenExhausted)
{
    QvCriticalSectionLock lock(_lock);
    return _advance(resetWhenExhausted);
}

bool JAddressPool::takeCurrent(std::shared_ptr<JAddress>& address, std::shared_ptr<QvMemBlock>& fingerprint)
{
    QvCriticalSectionLock lock(_lock);
    if (!_isOnAddress()) return false;
    Group& group = _groups[_groupCursor];
    Entry& entry = group.entries[_entryCursor];
    // This mark is what makes the next advance move on instead of staying on this entry.
    entry.tried = true;
    address = entry.address;
    fingerprint = group.fingerprint;
    return true;
}

void JAddressPool::resetTried()
{
    QvCriticalSectionLock lock(_lock);
    _resetTried();
}

bool JAddressPool::select(const JAddress& address)
{
    const QvString text = address.getHostOrAddress();
    QvCriticalSectionLock lock(_lock);
    for (std::size_t groupIndex = 0; groupIndex < _groups.size(); ++groupIndex) {
        const std::vector<Entry>& entries = _groups[groupIndex].entries;
        for (std::size_t entryIndex = 0; entryIndex < entries.size(); ++entryIndex) {
            if (!(entries[entryIndex].text == text)) continue;
            // Cleared first, because _resetTried also moves the cursor to the first address.
            _resetTried();
            _groupCursor = groupIndex;
            _entryCursor = entryIndex;
            return true;
        }
    }
    return false;
}

bool JAddressPool::findGroup(const JAddress& address, std::shared_ptr<QvMemBlock>& fingerprint) const
{
    const QvString text = address.getHostOrAddress();
    QvCriticalSectionLock lock(_lock);
    for (const Group& group : _groups) {
        for (const Entry& entry : group.entries) {
            if (!(entry.text == text)) continue;
            fingerprint = group.fingerprint;
            return true;
        }
    }
    return false;
}

uint32 JAddressPool::getAddressCount() const
{
    QvCriticalSectionLock lock(_lock);
    std::size_t count = 0;
    for (const Group& group : _groups) count += group.entries.size();
    return static_cast<uint32>(count);
}

int32 JAddressPool::_findEqualGroup(const std::vector<QvString>& texts) const
{
    for (std::size_t index = 0; index < _groups.size(); ++index) {
        const std::vector<Entry>& entries = _groups[index].entries;
        if (entries.size() != texts.size()) continue;
        bool equal = true;
        for (std::size_t position = 0; position < texts.size() && equal; ++position) {
            equal = entries[position].text == texts[position];
        }
        if (equal) return static_cast<int32>(index);
    }
    return -1;
}

bool JAddressPool::_advance(bool resetWhenExhausted)
{
    if (_groups.empty()) return false;
    if (_isOnAddress() && !_groups[_groupCursor].entries[_entryCursor].tried) return true;

    const std::size_t groupCount = _groups.size();
    const std::size_t startGroup = _groupCursor % groupCount;
    for (std::size_t groupStep = 1; groupStep <= groupCount; ++groupStep) {
        // groupStep runs from 1 to groupCount, so the current group is visited last. With three
        // groups and the cursor on group 1, the visits go 2, 0, 1.
        _groupCursor = (startGroup + groupStep) % groupCount;
        const std::vector<Entry>& entries = _groups[_groupCursor].entries;
        // The entry position carries over between groups, wraps to 0 when the group is shorter,
        // and the search starts just after it. With groups A(a0,a1) and B(b0,b1) and a0 tried at
        // A/0, the cursor goes to b1, then a1, then b0.
        if (_entryCursor >= entries.size()) _entryCursor = 0;
        const std::size_t startEntry = _entryCursor;
        for (std::size_t entryStep = 1; entryStep <= entries.size(); ++entryStep) {
            const std::size_t candidate = (startEntry + entryStep) % entries.size();
            if (entries[candidate].tried) continue;
            _entryCursor = candidate;
            return true;
        }
    }
    if (!resetWhenExhausted) return false;
    _resetTried();
    return true;
}

void JAddressPool::_resetTried()
{
    for (Group& group : _groups) {
        for (Entry& entry : group.entries) entry.tried = false;
    }
    _groupCursor = 0;
    _entryCursor = 0;
}

void JAddressPool::_removeGroup(std::size_t index)
{
    // The cursor is adjusted before the erase. Removing a group before the cursor shifts it down
    // by one, and removing the current last group wraps it to the first group.
    const bool removingCurrent = index == _groupCursor;
    if (index < _groupCursor) {
        --_groupCursor; // still the same group
    } else if (removingCurrent && index + 1 == _groups.size()) {
        _groupCursor = 0;
    }
    _groups.erase(_groups.begin() + static_cast<std::ptrdiff_t>(index));

    if (_groups.empty()) {
        _groupCursor = 0;
        _entryCursor = 0;
        return;
    }
    if (!removingCurrent) return;
    // The cursor's index now names the next group.
    if (_entryCursor >= _groups[_groupCursor].entries.size()) _entryCursor = 0;
    // Stays on an untried current address or finds the next one. If all addresses were tried, the
    // loop ends with the cursor back on the group it started from, and no reset happens.
    _advance(false);
}

bool JAddressPool::_isOnAddress() const
{
    // False for an empty pool or an entry position past its group's end. takeCurrent relies on
    // this check before indexing.
    return _groupCursor < _groups.size() && _entryCursor < _groups[_groupCursor].entries.size();
}

} // namespace sockets::jinet
