/*
 * Makes the factory's single async assembler once the io records and statistics are complete and
 * the configured io system is the default or async one.
 */
#include "comm/io/async/EPAsyncIoFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/async/EPAsyncAssembler.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::async {

namespace {

constexpr int32 kDefaultSystem = 0;
constexpr int32 kAsyncSystem = 1;

} // namespace

int32 EPAsyncIoFactory::createAssembler()
{
    // A second call after registration answers ePreconditionFailed instead of replacing the
    // assembler.
    if (assembler() || !config().isComplete() || !stats().isComplete())
        return QvError::ePreconditionFailed;
    const int32 system = config().network->system;
    // Systems 2 and 3 (unix, jinet) are refused with eVerifyFailed.
    if (system != kDefaultSystem && system != kAsyncSystem)
        return QvError::eVerifyFailed;
    auto made = collect::makeSharedNoThrow<EPAsyncAssembler>(stats());
    if (!made)
        return QvError::eNoMemory;
    return registerAssembler(std::move(made));
}

} // namespace comm::io::async
