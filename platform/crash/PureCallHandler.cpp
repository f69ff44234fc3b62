/*
 * Defines the run time's hook for a pure virtual call, which reads the handler from an atomic set
 * by setPureCallHandler, so installing and calling need no lock.
 */
#include "platform/crash/PureCallHandler.h"

#include <atomic>
#include <exception>
#include <unistd.h>

namespace platform::crash {
namespace {

constinit std::atomic<PureCallHandler> gPureCallHandler{nullptr};

} // namespace

PureCallHandler setPureCallHandler(PureCallHandler handler)
{
    return gPureCallHandler.exchange(handler, std::memory_order_acq_rel);
}

} // namespace platform::crash

extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    if (const auto handler = platform::crash::gPureCallHandler.load(std::memory_order_acquire)) handler();
    static constexpr char kMessage[] = "pure virtual method called\n";
    // write(2) is used rather than stdio, so the message needs no allocation or lock.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::terminate();
}
