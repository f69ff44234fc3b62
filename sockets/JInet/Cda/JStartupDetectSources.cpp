/*
 * Both sources read through the connection spec store for their protocol index and report failure
 * when no store is set; they differ only in which record they read and which history bit they
 * return.
 */
#include "sockets/JInet/Cda/JStartupDetectSources.h"

#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"

namespace sockets::jinet {

bool JStartupLastGoodSource::load(JStoredSpecRecord& record)
{
    return _store && _store->readLastGood(_protocolIndex, record);
}

uint32 JStartupLastGoodSource::getHistoryBits() const
{
    return JDetectorsHistory::kRegistry;
}

bool JStartupManualSource::load(JStoredSpecRecord& record)
{
    return _store && _store->readManual(_protocolIndex, record);
}

uint32 JStartupManualSource::getHistoryBits() const
{
    return JDetectorsHistory::kUser;
}

} // namespace sockets::jinet
