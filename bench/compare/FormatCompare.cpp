// QvString::format against the C library's snprintf on the same conversions, into a
// fresh string (the usual case: a message built once) and into a reused one.

#include <cstdio>

#include "bench/compare/SideBySide.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// Times QvString::format against snprintf on the same four conversions, each side run through
// qvbench::compare. It prints two rows: one with a string made anew for every call, and one with a
// single string reused across calls. Each timed loop makes kCalls calls and adds every result's
// length into a volatile sink, so the formatting can't be dropped as unused work.
constexpr int kCalls = 200000;

// The peer's half of each call answers the number of characters that snprintf produced. With round
// 199999 the text is the number, "gateway", eight hex digits and 24999.875. That is 33 characters,
// well inside the 64-byte buffers it is given. The multiplication is unsigned and wraps, so %08x
// never gets more than eight digits.
int formatPeer(char* buffer, std::size_t size, int round)
{
    return std::snprintf(buffer, size, "%d %s %08x %.3f", round, "gateway", static_cast<unsigned>(round) * 2654435761u,
                         round * 0.125);
}

} // namespace

int main()
{
    // glibc adapts its limits only to blocks up to 32 MB: a larger one would leave them as they start.
    qvbench::warmHeap(size_t{24} << 20);
    // Being volatile, each sum is stored on every call, which keeps each formatted length in use
    // on both sides.
    volatile uint32 projectSink = 0;
    volatile int peerSink = 0;
    qvbench::printRow(qvbench::compare("format \"%d %s %08x %.3f\", fresh string",
                                       [&] {
                                           for (int round = 0; round < kCalls; ++round) {
                                               // Made inside the loop, so each call's construction,
                                               // and any storage the string takes, is timed along
                                               // with the formatting.
                                               QvString text;
                                               text.format(u"%d %s %08x %.3f", round, u"gateway",
                                                           static_cast<uint32>(round) * 2654435761u, round * 0.125);
                                               projectSink = projectSink + text.getLength();
                                           }
                                       },
                                       [&] {
                                           for (int round = 0; round < kCalls; ++round) {
                                               // A stack buffer for each call, so the peer's
                                               // fresh-string case allocates nothing.
                                               char buffer[64];
                                               peerSink = peerSink + formatPeer(buffer, sizeof buffer, round);
                                           }
                                       }),
                      "snprintf");
    // Shared by every round of the second row, so after its first call the string can reuse the
    // storage it already holds.
    QvString reused;
    qvbench::printRow(qvbench::compare("format \"%d %s %08x %.3f\", reused string",
                                       [&] {
                                           for (int round = 0; round < kCalls; ++round) {
                                               reused.format(u"%d %s %08x %.3f", round, u"gateway",
                                                             static_cast<uint32>(round) * 2654435761u, round * 0.125);
                                               projectSink = projectSink + reused.getLength();
                                           }
                                       },
                                       [&] {
                                           char buffer[64];
                                           for (int round = 0; round < kCalls; ++round)
                                               peerSink = peerSink + formatPeer(buffer, sizeof buffer, round);
                                       }),
                      "snprintf");
    return 0;
}
