/*
 * Builds a JSpecVerifier at construction, forwards the configuration, auth provider, compiler and
 * record to it, and on start points it at the target address with the fingerprint that the pool
 * finds for the target's group. The verifier's three outcomes become one listener report. A
 * success first submits the record and its extra to the result collector and then reports the
 * target. A failure or a timeout reports an empty address built from the stored configuration.
 */
#include "sockets/JInet/Cda/JCdaVerifyCoordinator.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Address/JAddressPool.h"
#include "sockets/JInet/Cda/ICdaVerifyListener.h"
#include "sockets/JInet/Cda/JEmptyAddress.h"
#include "sockets/JInet/Verify/ISpecCollector.h"
#include "sockets/JInet/Verify/JSpecVerifier.h"

namespace sockets::jinet {

JCdaVerifyCoordinator::JCdaVerifyCoordinator(std::shared_ptr<QvTickClock> tickClock)
    : _verifier(std::make_shared<JSpecVerifier>(std::move(tickClock)))
{
}

JCdaVerifyCoordinator::~JCdaVerifyCoordinator()
{
    // A verification still running is cancelled here, so it cannot report to this coordinator once
    // it is gone.
    _verifier->cancel();
}

void JCdaVerifyCoordinator::setConfig(std::shared_ptr<JInetConfig> config)
{
    _verifier->setConfig(config);
    // Kept as well as forwarded: _report builds the empty address from it.
    _config = std::move(config);
}

void JCdaVerifyCoordinator::setAuthProvider(std::shared_ptr<JAuthProvider> provider)
{
    _verifier->setAuthProvider(std::move(provider));
}

void JCdaVerifyCoordinator::setSpecCompiler(std::shared_ptr<ISpecCompiler> compiler)
{
    _verifier->setSpecCompiler(std::move(compiler));
}

void JCdaVerifyCoordinator::setSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra)
{
    _spec = std::move(spec);
    _extra = std::move(extra);
    _verifier->setSpec(_spec, _extra);
}

void JCdaVerifyCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    QvDebug::logMessage(1, u"sockets::jinet::JCdaVerifyCoordinator::start()", nullptr,
                        u"Started CDA Verify, address = %s, allotted time = %ums",
                        (_target ? _target->toString() : QvString()).getText(), budgetMs);
    std::shared_ptr<QvMemBlock> fingerprint;
    // Without a pool or a target the fingerprint stays null and the verifier gets the target as it
    // is.
    if (_pool != nullptr && _target) {
        _pool->select(*_target);
        _pool->findGroup(*_target, fingerprint);
    }
    _verifier->setTarget(_target, fingerprint);
    // weak_from_this is empty unless a std::shared_ptr owns this object, so the coordinator must
    // be created shared before start.
    _verifier->setListener(weak_from_this());
    _verifier->start(scheduler, budgetMs);
}

void JCdaVerifyCoordinator::cancel()
{
    _verifier->cancel();
}

void JCdaVerifyCoordinator::verified()
{
    // The record reaches the collector before the report, so the listener can tell success from
    // failure by the collector's count.
    if (_resultCollector != nullptr) _resultCollector->submitSpec(_spec, _extra);
    _report(_target);
}

void JCdaVerifyCoordinator::verifyFailed(const QvResult&)
{
    _report(nullptr);
}

void JCdaVerifyCoordinator::verifyTimedOut()
{
    _report(nullptr);
}

void JCdaVerifyCoordinator::_report(const std::shared_ptr<JAddress>& address)
{
    // The strong reference keeps this coordinator alive for the whole call, even if the listener
    // drops its own pointer to it during the report.
    const auto self = shared_from_this();
    if (_listener != nullptr) _listener->handleCdaVerifyFinished(address ? address : makeEmptyAddress(_config));
}

} // namespace sockets::jinet
