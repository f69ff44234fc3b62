/*
 * Runs one verifier against an address as a parallel task, giving it whatever remains of the
 * task's budget and itself as a weak listener. A successful verification tells the listener the
 * address and ends the whole run, while a failure or a timeout only finishes this task.
 */
#include "sockets/JInet/Cda/JStartupVerifyTask.h"

#include "sockets/JInet/Cda/IStartupVerifyListener.h"
#include "sockets/JInet/Verify/JSpecVerifier.h"

namespace sockets::jinet {

JStartupVerifyTask::JStartupVerifyTask(std::shared_ptr<JAddress> address, std::shared_ptr<QvTickClock> tickClock)
    : _address(std::move(address)), _verifier(std::make_shared<JSpecVerifier>(std::move(tickClock)))
{
}

JStartupVerifyTask::~JStartupVerifyTask()
{
    _verifier->cancel();
}

void JStartupVerifyTask::start(jscheduler::IScheduler& scheduler)
{
    _verifier->setListener(weak_from_this());
    const int32 remaining = getRemainingMs();
    _verifier->start(scheduler, remaining < 0 ? 0 : static_cast<uint32>(remaining));
}

void JStartupVerifyTask::cancel()
{
    _verifier->cancel();
}

void JStartupVerifyTask::verified()
{
    // Holds the task alive in case the listener or endRun releases the last other reference.
    const auto self = shared_from_this();
    if (_listener != nullptr) _listener->startupVerified(_address);
    endRun();
}

void JStartupVerifyTask::verifyFailed(const QvResult&)
{
    const auto self = shared_from_this();
    finish();
}

void JStartupVerifyTask::verifyTimedOut()
{
    const auto self = shared_from_this();
    finish();
}

} // namespace sockets::jinet
