/*
 * Keeps connection records per protocol in two places. A memory cache holds the latest record
 * stored for each protocol; it answers acquireSpec at once, or else a JConnSpecAcqTask is parked
 * on the caller's scheduler until storeSpec delivers. The configuration's registry storage holds
 * the last-good and manual entries. storeSpec writes the last-good entry, refreshes the cache,
 * wakes that protocol's waiting tasks and tells the single store listener. _lock guards the cache
 * and both task lists, and _listenerSection serializes listener calls. Without setConfig every
 * storage operation fails or does nothing.
 */
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"

#include <algorithm>
#include <array>

#include "runtime/Registry/QvRegEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Connect/IJInetProtocolAttributes.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Interface/JInetStorageAccess.h"
#include "sockets/JInet/Sniff/IPersistSpecProcessor.h"
#include "sockets/JInet/Sniff/ISpecStoreListener.h"
#include "sockets/JInet/Sniff/JConnSpecAcqTask.h"
#include "sockets/JInet/Sniff/JStoredSpecEntry.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kStoreSpecFunction = u"sockets::jinet::JConnectionSpecStore::storeSpec()";
constexpr const QvChar* kAcquireFunction = u"sockets::jinet::JConnectionSpecStore::acquireSpec()";
constexpr const QvChar* kEnabled = u"Enabled";
// Manual entries are read from "0000" to "0019" only.
constexpr int32 kManualEntryCount = 20;
// Manual records are accepted for protocols 0 to 3.
constexpr int32 kHighestManualProtocol = 3;
constexpr std::array<const QvChar*, 2> kLegacyEntries = {u"0000", u"0001"};

QvString entryName(int32 index)
{
    QvString name;
    // Zero-padded to four digits: index 7 gives "0007".
    name.format(u"%04d", index);
    return name;
}

bool subKeyExists(QvRegEntry& key, const QvString& name)
{
    // Only eYes counts; an error while checking is taken as absent.
    return key.subKeyExists(name).getCode() == QvStatus::eYes;
}

} // namespace

JConnectionSpecStore::JConnectionSpecStore() = default;

JConnectionSpecStore::~JConnectionSpecStore() = default;

int32 JConnectionSpecStore::getServiceId() const
{
    return JInetServiceId::eConnectionSpecStore;
}

void JConnectionSpecStore::setConfig(JInetConfig* config)
{
    _config = config;
    // This runs on each setConfig; entries already migrated are skipped because their Proto key
    // exists.
    _migrateLegacy();
}

void JConnectionSpecStore::setListener(ISpecStoreListener* listener)
{
    // This is the same section storeSpec holds while notifying, so the listener is not swapped in
    // the middle of a call.
    QvCriticalSectionLock gate(_listenerSection);
    _listener = listener;
}

bool JConnectionSpecStore::getCachedSpecSummary(int32 protocolIndex, uint32& methodBits, uint32& proxyIpv4,
                                                uint16& proxyPort)
{
    // Only the cache is read: a record persisted by an earlier process is not reported until it is
    // stored again.
    QvCriticalSectionLock lock(_lock);
    const auto found = _cache.find(protocolIndex);
    if (found == _cache.end()) return false;
    methodBits = found->second->method;
    proxyIpv4 = found->second->proxy.ipv4;
    proxyPort = found->second->proxy.port;
    return true;
}

void JConnectionSpecStore::storeManualSpec(QvResult& result, const ConnectionSpec& spec)
{
    // For example, protocol 4 fails with eBadParameter and nothing is written.
    if (spec.protocol < 0 || spec.protocol > kHighestManualProtocol) {
        result = QvResult::makeError(QvError::eBadParameter, u"Protocol index out of range", QV_LOCATION);
        return;
    }
    JInetStorageAccess* const storage = _storage();
    if (storage == nullptr) {
        result = QvResult::makeError(QvError::eNotInitialized, u"No configuration", QV_LOCATION);
        return;
    }

    const std::shared_ptr<QvRegEntry> manual = storage->openManual();
    // Turns the manual section on each time an entry is written.
    if (manual) manual->setInt32(kEnabled, 1);
    if (const std::shared_ptr<QvRegEntry> item = storage->openManualItem(entryName(spec.protocol))) {
        JStoredSpecEntry::writeManual(*item, spec);
    }
    // The readers walk the entries from "0000": lower indexes get placeholders, no gaps.
    for (int32 index = 0; index < spec.protocol && manual; ++index) {
        // For protocol 2, "0000" and "0001" get placeholders unless they already exist, and "0002"
        // holds the record.
        const QvString name = entryName(index);
        if (subKeyExists(*manual, name)) continue;
        if (const std::shared_ptr<QvRegEntry> placeholder = storage->openManualItem(name)) {
            JStoredSpecEntry::writePlaceholder(*placeholder);
        }
    }
    result = QvResult(QvError::eNoError);
}

void JConnectionSpecStore::storeSpec(const std::shared_ptr<JConnectionSpec>& spec)
{
    if (!spec) return;
    std::size_t waiting = 0;
    {
        QvCriticalSectionLock lock(_lock);
        // The count is only logged; it may change before delivery.
        waiting = _waiting.size();
    }
    QvDebug::logMessage(0, kStoreSpecFunction, nullptr, u"Store spec for protocol %d, %d clients waiting",
                        static_cast<int32>(spec->protocol), static_cast<int32>(waiting));
    // Persisted first, outside both locks, before the cache and the listener are updated.
    writeLastGood(JStoredSpecRecord::fromSpec(*spec));

    // Held across the cache update and the listener call, so notifications follow store order. The
    // lock order is this section, then _lock inside _updateCache, never the reverse.
    QvCriticalSectionLock gate(_listenerSection);
    const std::shared_ptr<JConnectionSpec> forListener = _updateCache(*spec);
    // The listener gets its own copy, separate from the copies held by the cache and the tasks.
    if (_listener != nullptr) _listener->onSpecRecorded(forListener);
}

void JConnectionSpecStore::acquireSpec(jscheduler::IScheduler& scheduler, const IJInetProtocolAttributes& protocol,
                                       const std::shared_ptr<ISpecStoreListener>& acquirer)
{
    // A null acquirer is ignored.
    if (!acquirer) return;
    const int32 protocolIndex = protocol.getProtocolIndex();
    QvCriticalSectionLock lock(_lock);
    const auto found = _cache.find(protocolIndex);
    if (found != _cache.end()) {
        const auto copy = std::make_shared<JConnectionSpec>(*found->second);
        // Unlocked before the call, so the acquirer is not run with the store's lock held; it may
        // call cancelAcquire at once.
        lock.unlock();
        acquirer->onSpecRecorded(copy);
        return;
    }
    QvDebug::logMessage(0, kAcquireFunction, nullptr, u"No cached conn spec, register to receive for protocol %d(%s)",
                        protocolIndex, protocol.getName());
    auto task = std::make_shared<JConnSpecAcqTask>(protocol, acquirer);
    // Scheduled and listed under one hold of _lock, so storeSpec cannot deliver to a task that is
    // not yet on its scheduler.
    scheduler.addTriggeredTask(task, task->getTrigger());
    _waiting.push_back(std::move(task));
}

void JConnectionSpecStore::cancelAcquire(const IJInetProtocolAttributes& protocol, const ISpecStoreListener& acquirer)
{
    const int32 protocolIndex = protocol.getProtocolIndex();
    QvCriticalSectionLock lock(_lock);
    // Matching waiting tasks are withdrawn and dropped.
    std::erase_if(_waiting, [&](const std::shared_ptr<JConnSpecAcqTask>& task) {
        if (!task->isFor(protocolIndex, acquirer)) return false;
        task->withdraw();
        return true;
    });
    // Delivered tasks may not have run yet; withdrawing them too keeps a cancelled acquirer from
    // being called. Entries whose task is already gone are pruned along the way.
    std::erase_if(_delivered, [&](const std::weak_ptr<JConnSpecAcqTask>& held) {
        const std::shared_ptr<JConnSpecAcqTask> task = held.lock();
        if (!task) return true;
        if (!task->isFor(protocolIndex, acquirer)) return false;
        task->withdraw();
        return true;
    });
}

bool JConnectionSpecStore::readLastGood(int32 protocolIndex, JStoredSpecRecord& record)
{
    JInetStorageAccess* const storage = _storage();
    // Negative indexes are refused before they are turned into an unsigned key number.
    if (storage == nullptr || protocolIndex < 0) return false;
    const std::shared_ptr<QvRegEntry> key = storage->openLastGoodProto(static_cast<uint32>(protocolIndex));
    return key && JStoredSpecEntry::readLastGood(*key, protocolIndex, record);
}

bool JConnectionSpecStore::readManual(int32 protocolIndex, JStoredSpecRecord& record)
{
    // Gives only the first matching entry.
    return _walkManual(protocolIndex, &record, nullptr);
}

bool JConnectionSpecStore::readManual(int32 protocolIndex, IPersistSpecProcessor& visitor)
{
    // Gives every matching entry, in index order.
    return _walkManual(protocolIndex, nullptr, &visitor);
}

void JConnectionSpecStore::writeLastGood(const JStoredSpecRecord& record)
{
    JInetStorageAccess* const storage = _storage();
    // A record with a negative protocol is not written.
    if (storage == nullptr || record.protocol < 0) return;
    if (const std::shared_ptr<QvRegEntry> key = storage->openLastGoodProto(static_cast<uint32>(record.protocol))) {
        JStoredSpecEntry::writeLastGood(*key, record);
    }
}

bool JConnectionSpecStore::_walkManual(int32 protocolIndex, JStoredSpecRecord* first, IPersistSpecProcessor* visitor)
{
    JInetStorageAccess* const storage = _storage();
    if (storage == nullptr) return false;
    bool matched = false;
    // All 20 slots are scanned, not stopped at a gap; absent, unreadable and other-protocol
    // entries are skipped.
    for (int32 index = 0; index < kManualEntryCount; ++index) {
        const std::shared_ptr<QvRegEntry> item = storage->openManualItem(entryName(index));
        JStoredSpecRecord record;
        if (!item || !JStoredSpecEntry::readHostLayout(*item, record) || record.protocol != protocolIndex) continue;
        // Whatever found the method first, the user entered it.
        record.source = eSpecSourceManual;
        matched = true;
        // Without a visitor, the first match fills *first and the scan stops. With a visitor,
        // every match is passed on and first is left untouched.
        if (visitor == nullptr) {
            *first = record;
            break;
        }
        visitor->process(record);
    }
    // When nothing matched the result is false, and *first keeps its old value.
    return matched;
}

void JConnectionSpecStore::_migrateLegacy()
{
    JInetStorageAccess* const storage = _storage();
    if (storage == nullptr) return;
    const std::shared_ptr<QvRegEntry> lastGood = storage->openLastGood();
    if (!lastGood) return;
    // Each legacy entry is written to its protocol's key only when lastGood has no ProtoN subkey
    // for it yet, so a newer record is never overwritten and repeated runs change nothing.
    for (const QvChar* name : kLegacyEntries) {
        const std::unique_ptr<QvRegEntry> legacy = lastGood->getSubEntry(name);
        JStoredSpecRecord record;
        if (!legacy || !JStoredSpecEntry::readHostLayout(*legacy, record)) continue;
        QvString protoKey;
        protoKey.format(u"Proto%u", static_cast<uint32>(record.protocol));
        if (subKeyExists(*lastGood, protoKey)) continue;
        writeLastGood(record);
    }
}

std::shared_ptr<JConnectionSpec> JConnectionSpecStore::_updateCache(const JConnectionSpec& spec)
{
    // Allocated before locking, so no allocation happens under _lock.
    const auto cached = std::make_shared<JConnectionSpec>(spec);
    QvCriticalSectionLock lock(_lock);
    _cache[spec.protocol] = cached;
    // Delivered tasks that have run and been released are pruned here, which keeps the list from
    // growing.
    std::erase_if(_delivered, [](const std::weak_ptr<JConnSpecAcqTask>& held) { return held.expired(); });
    std::erase_if(_waiting, [&](const std::shared_ptr<JConnSpecAcqTask>& task) {
        if (task->getProtocolIndex() != spec.protocol) return false;
        // Each task gets its own copy. Once delivered, the task moves weakly to _delivered, so
        // cancelAcquire can still withdraw it before it runs.
        task->deliver(std::make_shared<JConnectionSpec>(spec));
        _delivered.push_back(task);
        return true;
    });
    // A separate copy for the listener: two waiting tasks for protocol 1 mean four copies in all
    // (cache, two tasks, listener).
    return std::make_shared<JConnectionSpec>(spec);
}

JInetStorageAccess* JConnectionSpecStore::_storage() const
{
    // Null until setConfig; every storage path checks for it.
    return _config != nullptr ? &_config->getStorageAccess() : nullptr;
}

} // namespace sockets::jinet
