/*
 * Runs one authentication try. start arms a deadline from the host's remaining time, then either
 * asks the credentials store first (prompt) or starts the director's connection at once. The store
 * answers through the credentials callbacks, and the director answers through connected, failed,
 * cancelled and timedOut. The stage works on copies of the connector's records: the connection
 * record is copied at construction and carries this try's auth record, and the extra record is
 * copied when the connection first begins. Both are written back only on success. A refused prompt
 * is retried through a task posted to the scheduler, and that task checks _active before asking
 * again.
 */
#include "sockets/JInet/Connect/JSpecAuthStage.h"

#include <limits>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Connect/IAdviseSocket.h"
#include "sockets/JInet/Connect/JConnectDirector.h"
#include "sockets/JInet/Interface/ConnectionSpecNames.h"
#include "sockets/JInet/Interface/ProxyAuthRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/ISchedulerTask.h"
#include "sockets/JScheduler/Stages/IStageHost.h"

namespace sockets::jinet {
namespace {

constexpr const QvChar* kLogFunction = u"sockets::jinet::JSpecAuthStage";

// Logs at level 0 under this file's function name; the format takes the prefix as its one string
// argument.
void logStage(const QvChar* format, const QvString& prefix)
{
    QvDebug::logMessage(0, kLogFunction, nullptr, format, prefix.getText());
}

} // namespace

// Asks for credentials again from the scheduler loop rather than from inside the
// refused attempt's report, whose director may be restarted by the answer.
class JSpecAuthStage::RetryTask final : public jscheduler::ISchedulerTask
{
public:
    // Holds the stage weakly, so a posted task keeps no stage alive; run does nothing when the
    // stage is gone or no longer active (cancelled, timed out or reported).
    explicit RetryTask(std::weak_ptr<JSpecAuthStage> stage) : _stage(std::move(stage)) {}
    void run(jscheduler::IScheduler&) override
    {
        const auto stage = _stage.lock();
        if (stage && stage->_active) stage->_acquireCredentials();
    }

private:
    std::weak_ptr<JSpecAuthStage> _stage;
};

const QvChar* credentialSourceLogName(int32 credentialKind)
{
    switch (credentialKind) {
    case JSpecAuthInfo::kSystemCredentials: return u"logon";
    case JSpecAuthInfo::kStoredCredentials: return u"user";
    default: return u"unknown";
    }
}

const QvChar* authSchemeLogName(int32 scheme)
{
    // The record's names, without its "Unknown" for schemes outside 1 to 5.
    if (scheme < ProxyAuthRecord::kSchemeBasic || scheme > ProxyAuthRecord::kSchemeNegotiate) return u"";
    // A throwaway record, built only to reuse getAuthSchemeName's names.
    ProxyAuthRecord record;
    record.scheme = scheme;
    return getAuthSchemeName(record);
}

// The working record starts as a copy of the connector's record, or a default record when there is
// none, so attempts leave the connector's record alone until connected copies it back.
JSpecAuthStage::JSpecAuthStage(Setup setup)
    : JTimeoutHelper(std::move(setup.tickClock))
    , _connectorSpec(std::move(setup.spec))
    , _connectorExtra(std::move(setup.extra))
    , _spec(std::make_shared<JConnectionSpec>(_connectorSpec ? *_connectorSpec : JConnectionSpec()))
    , _realmKey(std::move(setup.realmKey))
    , _proxyKey(std::move(setup.proxyKey))
    , _authProvider(std::move(setup.authProvider))
    , _director(std::move(setup.director))
    , _prompt(setup.prompt)
    , _advise(std::move(setup.advise))
{
    // A null authInfo leaves the copied record's own auth info in place.
    if (setup.authInfo != nullptr) _spec->authInfo = *setup.authInfo;
}

std::shared_ptr<JSpecAuthStage> JSpecAuthStage::create(Setup setup)
{
    auto stage = std::make_shared<JSpecAuthStage>(std::move(setup));
    // The director can be wired to the stage only here, once a shared_ptr owns it; a constructor
    // cannot call shared_from_this.
    stage->_director->setListener(stage);
    return stage;
}

JSpecAuthStage::~JSpecAuthStage() = default;

void JSpecAuthStage::start(jscheduler::IScheduler& scheduler)
{
    // A stage without a host gets -1, the same as a host with no limit.
    const int32 hostRemaining = getHost() != nullptr ? getHost()->getRemainingMs() : -1;
    // -1 (no limit) becomes the largest span, which the deadline reads as infinite.
    startTimeout(scheduler, hostRemaining < 0 ? std::numeric_limits<uint32>::max() : static_cast<uint32>(hostRemaining));
    // Reset so that a restarted stage gets its full count of prompt retries again.
    _retryCount = 0;
    _active = true;
    _logPrefix.format(u"JSpecAuthStage[auth=%s, cred=%s]: ", authSchemeLogName(_spec->authInfo.scheme),
                      credentialSourceLogName(_spec->authInfo.credentialKind));
    // With prompt, the connection begins only after a credentials callback; without it, the
    // director starts right away and the store is never asked.
    if (_prompt) {
        _acquireCredentials();
    } else {
        _beginConnection();
    }
}

void JSpecAuthStage::cancel()
{
    // Keeps the stage alive through the cancellations below, which may lead its owners to drop
    // their references.
    const auto self = weak_from_this().lock();
    _active = false;
    cancelTimeout();
    // Only a prompting stage can have an acquisition open with the store, and without a scheduler
    // _acquireCredentials never reached the store.
    if (_prompt && getScheduler() != nullptr) {
        if (const auto source = _credentialsSource()) source->cancel(_realmKey, _proxyKey, *getScheduler(), *this);
    }
    // The director's cancelled callback only stops the timer, so cancelling reports nothing to the
    // host.
    _director->cancel();
}

void JSpecAuthStage::handleTimeout()
{
    const auto self = weak_from_this().lock();
    if (_prompt && getScheduler() != nullptr) {
        if (const auto source = _credentialsSource()) source->cancel(_realmKey, _proxyKey, *getScheduler(), *this);
    }
    // Same teardown as cancel, but here it ends with a timeout report to the host.
    _director->cancel();
    _active = false;
    reportTimeout();
}

std::shared_ptr<ICredentialsSource> JSpecAuthStage::_credentialsSource() const
{
    return _authProvider ? _authProvider->getCredentialsStore() : nullptr;
}

uint32 JSpecAuthStage::_remainingMs() const
{
    // A negative remaining time means no limit and maps to the largest span, as in start.
    const int32 remaining = getDeadline().getRemainingMs();
    return remaining < 0 ? std::numeric_limits<uint32>::max() : static_cast<uint32>(remaining);
}

void JSpecAuthStage::_acquireCredentials()
{
    logStage(u"%sAcquire credentials", _logPrefix);
    const auto source = _credentialsSource();
    // A missing store or scheduler goes down the failed-credentials path: the try reports
    // complete, so the connector moves on rather than ending the run.
    if (!source || getScheduler() == nullptr) {
        onCredentialsFailed(QvResult(QvError::eNotInitialized, u"No credentials store"));
        return;
    }
    source->acquireCredentials(_realmKey, _proxyKey, *getScheduler(), _remainingMs(), *this);
}

// Called for the first attempt and for every retry, and each call configures the director the same
// way.
void JSpecAuthStage::_beginConnection()
{
    logStage(u"%sBegin auth connection", _logPrefix);
    // The stages waiting their turn share the connector's record; a stage copies it
    // only once it runs (and keeps its copy through retries).
    if (!_extra) _extra = std::make_shared<JSpecExtra>(_connectorExtra ? *_connectorExtra : JSpecExtra());
    // The director works on the stage's copies, so a refused attempt leaves the connector's
    // records as they were.
    _director->setSpec(_spec, _extra);
    _director->setNoSsl(false);
    _director->setLogging(false, QvString());
    _director->setPing(true);
    // The attempt gets only what is left of the stage's deadline, which covers all prompts and
    // retries together.
    _director->start(*getScheduler(), _remainingMs());
}

void JSpecAuthStage::onSystemCredentials()
{
    logStage(u"%sLogon credentials acquired", _logPrefix);
    _beginConnection();
}

// The credentials argument is not used here; both kinds of credentials lead to the same connection
// start.
void JSpecAuthStage::onCredentials(const JUserCredentials&)
{
    logStage(u"%sUser credentials acquired", _logPrefix);
    _beginConnection();
}

void JSpecAuthStage::onAcquisitionAborted()
{
    const auto self = weak_from_this().lock();
    logStage(u"%sCredentials cancelled by the user", _logPrefix);
    cancelTimeout();
    _active = false;
    // A cancelled prompt ends this try as complete, not failed, so the connector can try its next
    // stage.
    reportComplete();
}

void JSpecAuthStage::onCredentialsFailed(const QvResult& result)
{
    const auto self = weak_from_this().lock();
    result.logDebug(u"%sCredentials acquisition failed", _logPrefix.getText());
    cancelTimeout();
    _active = false;
    reportComplete();
}

void JSpecAuthStage::onCredentialsTimeout()
{
    const auto self = weak_from_this().lock();
    logStage(u"%sCredentials acquisition timeout", _logPrefix);
    cancelTimeout();
    _active = false;
    reportTimeout();
}

void JSpecAuthStage::connected(uint32, const std::shared_ptr<jscheduler::JSocket>& socket)
{
    const auto self = weak_from_this().lock();
    logStage(u"%sAuth connection success", _logPrefix);
    cancelTimeout();
    // The copies go back before the report, so the connector finds the record of the try that got
    // through when it handles the report.
    if (_connectorSpec) *_connectorSpec = *_spec;
    if (_connectorExtra && _extra) *_connectorExtra = *_extra;
    // When the connector is already gone, the socket is handed to no one.
    if (const auto advise = _advise.lock()) advise->adviseSocket(socket);
    _active = false;
    // eNoError sent through the failure report is how this stage signals success.
    reportFailure(QvResult(QvError::eNoError, nullptr));
}

void JSpecAuthStage::failed(uint32, const QvResult& result)
{
    const auto self = weak_from_this().lock();
    const int32 code = result.getCode();
    // Only these two codes count as refused credentials and lead to a retry or a complete report.
    if (code == QvError::eNoAccess || code == QvNetworkError::eAuthError) {
        // Worked count: refusals one to five find _retryCount at 0 to 4 and post retries 1 to 5;
        // the sixth refusal finds it at 5 and ends the try. A stage without prompt never retries.
        if (_prompt && _retryCount < kMaxRetries) {
            ++_retryCount;
            QvDebug::logMessage(0, kLogFunction, nullptr, u"%sInvalid proxy credentials: retry attempt %u",
                                _logPrefix.getText(), _retryCount);
            // Posted, not called, so the new prompt starts after the director has finished
            // reporting this attempt.
            getScheduler()->postTask(std::make_shared<RetryTask>(weak_from_this()));
            return;
        }
        if (_prompt) {
            logStage(u"%sInvalid proxy credentials: max retry limit reached", _logPrefix);
        } else {
            result.logDebug(u"%sAuth connection failed", _logPrefix.getText());
        }
        cancelTimeout();
        _active = false;
        // Refused credentials end the try as complete, which leaves the connector free to try
        // another scheme or source.
        reportComplete();
        return;
    }
    result.logDebug(u"%sAuth connection failed for other reasons", _logPrefix.getText());
    cancelTimeout();
    _active = false;
    // Any other failure is passed on unchanged, with its own code.
    reportFailure(result);
}

void JSpecAuthStage::cancelled(uint32)
{
    // Reached after this stage cancels its director; cancel or handleTimeout has already decided
    // what to report, so nothing more is reported here.
    cancelTimeout();
}

void JSpecAuthStage::timedOut(uint32)
{
    const auto self = weak_from_this().lock();
    logStage(u"%sAuth connection timeout", _logPrefix);
    cancelTimeout();
    _active = false;
    reportTimeout();
}

} // namespace sockets::jinet
