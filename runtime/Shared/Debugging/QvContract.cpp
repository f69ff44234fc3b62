/*
 * Handles a broken contract: fail() logs the location as an assertion, then calls the current
 * raiser with the contract-failed code. The raiser sits in an atomic, so setRaiseHandler may swap
 * it from any thread.
 */
#include "runtime/Shared/Debugging/QvContract.h"

#include <atomic>
#include <cstdlib>

#include "platform/crash/ExceptionDispatcher.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

void raiseNoncontinuable(uint32 exceptionCode)
{
    platform::crash::raiseException(exceptionCode, platform::crash::kExceptionNoncontinuable, 0, nullptr);
}

constinit std::atomic<QvContract::RaiseHandler> gRaiseHandler{raiseNoncontinuable};

} // namespace

namespace QvContract {

void fail(const char* file, int32 line, const char* function)
{
    {
        const QvString location = QvDebug::locationText(file, line, function);
        QvDebug::logAssertion(location.getText());
    }
    gRaiseHandler.load()(kQvExceptionContractFailed);
    // A raiser that returns cannot make a broken contract hold.
    std::abort();
}

RaiseHandler setRaiseHandler(RaiseHandler handler)
{
    // Null maps to the default, so fail() never calls a null raiser.
    return gRaiseHandler.exchange(handler != nullptr ? handler : raiseNoncontinuable);
}

} // namespace QvContract
