/*
 * Answers session ids for this process. The session is read once from the kernel's audit session
 * file and cached. Every existing process is reported in that same session. The console session
 * comes from a test-injected source when one is set, else from the process session.
 */
#include "platform/security/Sessions.h"

#include "platform/process/ProcessEntry.h"
#include "platform/security/SecurityCodes.h"

#include <fstream>
#include <mutex>

namespace platform::security {

namespace {

constexpr uint32_t kDefaultSession = 1;
// Any value from this one upward, or an unreadable file, gives kDefaultSession instead.
constexpr uint32_t kNoAuditSession = 0xFFFFFFFF;

struct ConsoleSource
{
    std::mutex lock;
    std::function<uint32_t()> source;
};

ConsoleSource& consoleSource()
{
    // Allocated and never destroyed, so the lock and source stay usable even during static
    // destruction.
    static ConsoleSource* console = new ConsoleSource;
    return *console;
}

uint32_t readSessionId()
{
    std::ifstream file("/proc/self/sessionid");
    uint64_t session = kNoAuditSession;
    // The value is read into 64 bits, so a number too large for uint32_t is still caught by the
    // comparison rather than wrapped.
    if (!(file >> session) || session >= kNoAuditSession) return kDefaultSession;
    return static_cast<uint32_t>(session);
}

} // namespace

uint32_t currentSessionId()
{
    // Read once on first call; later changes to the file are not seen.
    static const uint32_t session = readSessionId();
    return session;
}

uint32_t processIdToSessionId(uint32_t processId, uint32_t& sessionId)
{
    if (!process::readProcessEntry(processId)) return kErrorInvalidParameter;
    sessionId = currentSessionId();
    return kErrorSuccess;
}

uint32_t activeConsoleSessionId()
{
    // The source is copied under the lock and called after the lock is released. A source that
    // itself replaces the source therefore does not deadlock.
    std::function<uint32_t()> source;
    {
        ConsoleSource& console = consoleSource();
        std::lock_guard guard(console.lock);
        source = console.source;
    }
    return source ? source() : currentSessionId();
}

void setConsoleSessionSourceForTesting(std::function<uint32_t()> source)
{
    ConsoleSource& console = consoleSource();
    std::lock_guard guard(console.lock);
    console.source = std::move(source);
}

} // namespace platform::security
