/*
 * Walks the source collector's entries by index with one shared verifier, moving the cursor on
 * from inside the verifier's callbacks, so each next candidate starts only after the previous one
 * has reported. The coordinator's own time-out bounds the whole walk, and each verifier run gets
 * whatever of that budget is left. Every path that ends the walk goes through _finish, which
 * notifies the listener only while it is still alive.
 */
#include "sockets/JInet/Verify/JVerifyCoordinator.h"

#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/IVerifyListener.h"
#include "sockets/JInet/Verify/IVerifyPolicy.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "sockets/JInet/Verify/JSpecVerifier.h"

namespace sockets::jinet {

JVerifyCoordinator::JVerifyCoordinator(std::shared_ptr<QvTickClock> tickClock)
    : JTimeoutHelper(tickClock)
    , _verifier(std::make_shared<JSpecVerifier>(tickClock))
{
}

JVerifyCoordinator::~JVerifyCoordinator() = default;

void JVerifyCoordinator::setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId)
{
    _verifier->setTarget(std::move(target), std::move(serverId));
}

void JVerifyCoordinator::setConfig(std::shared_ptr<JInetConfig> config)
{
    _verifier->setConfig(std::move(config));
}

void JVerifyCoordinator::setSpecCompiler(std::shared_ptr<ISpecCompiler> compiler)
{
    _verifier->setSpecCompiler(std::move(compiler));
}

void JVerifyCoordinator::setAuthProvider(std::shared_ptr<JAuthProvider> provider)
{
    _verifier->setAuthProvider(std::move(provider));
}

void JVerifyCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // Set here and not in the constructor, because weak_from_this is empty until a shared_ptr owns
    // the object.
    _verifier->setListener(weak_from_this());
    startTimeout(scheduler, budgetMs);
    // Resetting the cursor makes a repeated start walk from the first entry again.
    _cursor = 0;
    _verifyNext();
}

void JVerifyCoordinator::_verifyNext()
{
    // A missing source, an exhausted cursor or a spent budget all end the walk; cancelTimeout
    // first keeps handleTimeout from calling _finish a second time.
    if (_source == nullptr || _cursor >= _source->count() || getDeadline().isExpired()) {
        cancelTimeout();
        _finish();
        return;
    }
    const JSpecCollector::Entry& entry = _source->getEntry(_cursor);
    // Entries may lack a spec or an extra; fresh defaults are made so the policy and the verifier
    // always get non-null objects.
    _spec = entry.spec ? entry.spec : std::make_shared<JConnectionSpec>();
    _extra = entry.extra ? entry.extra : std::make_shared<JSpecExtra>();
    // Cleared so ping times from an earlier verification of the same entry do not carry over.
    _extra->pingTimes.clear();
    if (_policy) _policy->prepare(_spec, _extra);
    _verifier->setSpec(_spec, _extra);
    const int32 remaining = getDeadline().getRemainingMs();
    // Example: 1500 ms remaining gives the verifier 1500 ms; any negative remainder is passed as
    // 0xFFFFFFFF.
    _verifier->start(*getScheduler(), remaining < 0 ? 0xFFFFFFFFu : static_cast<uint32>(remaining));
}

void JVerifyCoordinator::verified()
{
    // The lock keeps this object alive through the call, since the listener reached through
    // _finish may drop its last reference.
    const auto self = weak_from_this().lock();
    // Submitted before deciding whether to go on, so each verified candidate reaches the result
    // collector even when the walk stops here.
    if (_resultCollector != nullptr) _resultCollector->submitSpec(_spec, _extra);
    if (_continueAfterSuccess) {
        ++_cursor;
        _verifyNext();
        return;
    }
    cancelTimeout();
    _finish();
}

void JVerifyCoordinator::verifyFailed(const QvResult&)
{
    const auto self = weak_from_this().lock();
    // A failure only moves to the next entry; its result is ignored.
    ++_cursor;
    _verifyNext();
}

void JVerifyCoordinator::verifyTimedOut()
{
    const auto self = weak_from_this().lock();
    ++_cursor;
    _verifyNext();
}

void JVerifyCoordinator::handleTimeout()
{
    const auto self = weak_from_this().lock();
    // A spent budget stops the running verification and finishes at once, even with candidates
    // left; _verifyNext is not called.
    _verifier->cancel();
    _finish();
}

void JVerifyCoordinator::cancel()
{
    cancelTimeout();
    _verifier->cancel();
}

void JVerifyCoordinator::_finish()
{
    // An expired listener is passed over silently.
    if (const auto listener = _listener.lock()) listener->verifyFinished();
}

} // namespace sockets::jinet
