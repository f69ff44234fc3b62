/*
 * Picks a certificate set through the policy and loads it through the subclass's loadLive or
 * loadTest. _currentSet changes only on success. reload therefore repeats the last successful set,
 * and a failed load keeps the previous set.
 */
#include "sockets/LinkSec/Crypto/AbstractCertificateLoader.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/LinkSec/Crypto/ICertificatePolicy.h"
#include "sockets/LinkSec/LinkSecResults.h"

namespace comm::crypto {

namespace {
constexpr const QvChar* kLoadFunction = u"comm::crypto::AbstractCertificateLoader::_load";
}

QvResult AbstractCertificateLoader::_load(int32 set)
{
    // With no set loaded yet, reload ends here with eBadStatus.
    if (set == eSetNone)
        return QvResult::errorReturned(QvError::eBadStatus, QV_LOCATION);

    // Any set value other than live is treated as test from here on.
    const QvChar* name = set == eSetLive ? u"live" : u"test";
    const QvResult outcome = set == eSetLive ? loadLive() : loadTest();
    if (outcome.failed()) {
        QvDebug::logMessage(3, kLoadFunction, nullptr, u"AbstractCertificateLoader::_load: failed to load %s certificates",
                            name);
    } else {
        _currentSet = set;
        QvDebug::logMessage(1, kLoadFunction, nullptr, u"AbstractCertificateLoader::_load: loaded %s certificates",
                            name);
    }
    // A new result is built from the outcome's code alone.
    return QvResult(outcome.getCode());
}

QvResult AbstractCertificateLoader::load(ICertificatePolicy& policy)
{
    const QvResult answer = policy.check();
    // A failing policy answer stops before anything loads, and the current set stays as it was.
    if (answer.failed())
        return QvResult::errorReturned(answer, QV_LOCATION);
    const QvResult loaded = _load(answer.getCode() == QvStatus::eYes ? eSetLive : eSetTest);
    if (loaded.failed())
        return linksec::withLocation(loaded, QV_LOCATION);
    // Success is reported as eNoError whatever success code the load gave, unlike reload, which
    // returns the load's own result.
    return QvResult(QvError::eNoError);
}

QvResult AbstractCertificateLoader::reload()
{
    const QvResult loaded = _load(_currentSet);
    if (loaded.failed())
        return linksec::withLocation(loaded, QV_LOCATION);
    return loaded;
}

} // namespace comm::crypto
