/*
 * Opens process and thread tokens and records impersonation. The calling process has one shared
 * Token, built lazily under a lock from its effective ids, or from injected contents set for
 * tests. Another process's token is rebuilt each time from its /proc status file and is refused to
 * callers that are neither LocalSystem nor the same user. Impersonation only stores or clears a
 * token on the calling thread's record.
 */
#include "platform/security/TokenAccess.h"

#include "platform/process/ProcessEntry.h"
#include "platform/security/SecurityCodes.h"
#include "platform/sync/ThreadRecord.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform::security {

namespace {

struct ProcessTokenStore
{
    std::mutex lock;
    std::shared_ptr<Token> token;               // made on first open
    std::optional<TokenContents> injected;
};

ProcessTokenStore& processTokenStore()
{
    // Never destroyed, so the shared token outlives static destruction.
    static ProcessTokenStore* store = new ProcessTokenStore;
    return *store;
}

TokenContents contentsOfThisProcess()
{
    std::vector<uint32_t> supplementary;
    // A count of zero asks getgroups only for how many supplementary groups there are.
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> gids(static_cast<size_t>(count));
        const int read = getgroups(count, gids.data());
        // Only the entries actually returned are kept, in case the group list shrank between the
        // two calls.
        if (read > 0) supplementary.assign(gids.begin(), gids.begin() + read);
    }
    return tokenContentsFor(geteuid(), getegid(), supplementary);
}

// The effective ids of another process, from the "Uid:", "Gid:" and "Groups:"
// lines of its status file.
std::optional<TokenContents> contentsOfProcess(uint32_t processId)
{
    // The status file alone cannot tell a thread id from a process id, so the process table is
    // checked first.
    if (!process::readProcessEntry(processId)) return std::nullopt;   // no such process, or a thread id
    std::ifstream status("/proc/" + std::to_string(processId) + "/status");
    if (!status) return std::nullopt;

    std::optional<uint32_t> uid;
    std::optional<uint32_t> gid;
    std::vector<uint32_t> supplementary;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string label;
        fields >> label;
        uint32_t real = 0;
        uint32_t effective = 0;
        // The status lines list real, effective, saved and filesystem ids in that order. For "Uid:
        // 1000 0 0 0" the token's uid is 0.
        if (label == "Uid:" && fields >> real >> effective) uid = effective;
        else if (label == "Gid:" && fields >> real >> effective) gid = effective;
        else if (label == "Groups:") {
            // Reads ids until the first field that is not a number; an empty "Groups:" line adds
            // none.
            for (uint32_t group = 0; fields >> group;) supplementary.push_back(group);
        }
    }
    // Without both lines no token can be made, and the caller reports kErrorInvalidParameter.
    if (!uid || !gid) return std::nullopt;
    return tokenContentsFor(*uid, *gid, supplementary);
}

} // namespace

OpenedToken openProcessToken()
{
    ProcessTokenStore& store = processTokenStore();
    std::lock_guard guard(store.lock);
    if (!store.token) {
        // Injected contents take precedence over the real ids. The token is built once and reused
        // until setProcessTokenForTesting clears it.
        store.token = std::make_shared<Token>(store.injected ? *store.injected : contentsOfThisProcess(),
                                              TokenType::ePrimary);
    }
    return {store.token, kErrorSuccess};
}

OpenedToken openProcessToken(uint32_t processId)
{
    // Opening one's own pid returns the shared token, so privilege changes through either handle
    // are seen by both.
    if (processId == static_cast<uint32_t>(getpid())) return openProcessToken();

    std::optional<TokenContents> contents = contentsOfProcess(processId);
    if (!contents) return {nullptr, kErrorInvalidParameter};
    const std::shared_ptr<Token> own = openProcessToken().token;
    // Compares only user SIDs: a caller who is LocalSystem may open any process, other callers
    // only processes of the same user.
    if (own->user() != localSystemSid() && own->user() != contents->user) return {nullptr, kErrorAccessDenied};
    // A fresh token each call; privilege changes on it are not shared with other opens.
    return {std::make_shared<Token>(std::move(*contents), TokenType::ePrimary), kErrorSuccess};
}

OpenedToken openThreadToken()
{
    const std::shared_ptr<Token>& impersonated = sync::ThreadRecord::current().impersonationToken();
    if (!impersonated) return {nullptr, kErrorNoToken};
    return {impersonated, kErrorSuccess};
}

OpenedToken queryUserToken(uint32_t)
{
    // Even LocalSystem gets no token, only a different error.
    if (openProcessToken().token->user() != localSystemSid()) return {nullptr, kErrorPrivilegeNotHeld};
    return {nullptr, kErrorNoToken};
}

uint32_t impersonateLoggedOnUser(std::shared_ptr<Token> token)
{
    if (!token) return kErrorInvalidHandle;
    // Replaces any earlier impersonation on this thread; no stack of tokens is kept.
    sync::ThreadRecord::current().impersonationToken() = std::move(token);
    return kErrorSuccess;
}

void revertToSelf()
{
    sync::ThreadRecord::current().impersonationToken().reset();
}

void setProcessTokenForTesting(std::optional<TokenContents> contents)
{
    ProcessTokenStore& store = processTokenStore();
    std::lock_guard guard(store.lock);
    store.injected = std::move(contents);
    // Dropping the cached token makes the next open rebuild it from the new contents. Tokens
    // already handed out keep their old identity.
    store.token.reset();
}

} // namespace platform::security
