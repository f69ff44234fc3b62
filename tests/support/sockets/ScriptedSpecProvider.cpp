/*
 * Each request method logs itself to calls and then, through answer, calls the listener
 * synchronously with the next scripted entry before returning. The address methods only log the
 * list size, and addAddresses always reports success.
 */
#include "tests/support/sockets/ScriptedSpecProvider.h"

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/IConnectionSpecListener.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::test {

std::shared_ptr<ISpecCompiler> ScriptedSpecProvider::getSpecCompiler() const
{
    return std::make_shared<JInetProtocolOrlo>(false);
}

QvResult ScriptedSpecProvider::addAddresses(const AddressList& addresses)
{
    calls.push_back("addAddresses:" + std::to_string(addresses.size()));
    return QvResult(QvError::eNoError);
}

void ScriptedSpecProvider::removeAddresses(const AddressList& addresses)
{
    calls.push_back("removeAddresses:" + std::to_string(addresses.size()));
}

void ScriptedSpecProvider::acquire(jscheduler::IScheduler&, const std::shared_ptr<IConnectionSpecListener>& listener)
{
    calls.push_back("acquire");
    answer(listener);
}

void ScriptedSpecProvider::acquireForTarget(const std::shared_ptr<JAddress>& target, bool byDnsName,
                                            jscheduler::IScheduler&,
                                            const std::shared_ptr<IConnectionSpecListener>& listener)
{
    // A null target logs as "null", so it differs from an empty host name. For example, host "h"
    // with byDnsName true logs "acquireForTarget:h:1".
    calls.push_back("acquireForTarget:" + (target ? qvtest::utf8(target->getHostName()) : std::string("null")) + ":" +
                    (byDnsName ? "1" : "0"));
    answer(listener);
}

void ScriptedSpecProvider::answer(const std::shared_ptr<IConnectionSpecListener>& listener)
{
    // With an empty script the listener is never called, so the request stays pending.
    if (answers.empty()) return;
    const Answer next = answers.front();
    // With repeatLast set, the final entry is never popped and serves every later request.
    // Otherwise each entry serves exactly one request.
    if (!repeatLast || answers.size() > 1) answers.pop_front();
    if (const auto* spec = std::get_if<std::shared_ptr<JConnectionSpec>>(&next)) {
        // The listener gets its own copy of the scripted spec, so changes it makes cannot alter an
        // entry that repeatLast reuses.
        listener->specAcquired(std::make_shared<JConnectionSpec>(**spec));
    } else {
        // An int32 entry becomes the failure code passed to specFailed.
        listener->specFailed(QvResult(std::get<int32>(next)));
    }
}

} // namespace sockets::jinet::test
