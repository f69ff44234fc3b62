/*
 * Implements the SSPI calls over the package modules. acquireCredentialsHandle finds a package by
 * name, copies any explicit identity and stores the package's credentials behind a tagged handle.
 * initializeSecurityContext starts or continues a context through runStep, and the delete and free
 * calls take objects out of the handle maps. A context record shares its credentials, so freeing
 * the credentials handle leaves live contexts working.
 */
#include "platform/sspi/SecurityInterface.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/sspi/SecurityPackage.h"
#include "platform/sspi/digest/DigestPackage.h"
#include "platform/sspi/negotiate/NegotiatePackage.h"
#include "platform/sspi/ntlm/NtlmPackage.h"

namespace platform::sspi {

namespace {

// Tags in the upper word, so that a context handle is never taken for
// credentials or the other way round.
constexpr std::uintptr_t kCredentialsTag = 0x43524544;  // "CRED"
constexpr std::uintptr_t kContextTag = 0x43545854;      // "CTXT"

struct Package
{
    std::u16string_view name;
    AcquireCredentialsFunction acquire;
};

// Lookup is linear over these three names.
constexpr Package kPackages[] = {
    {u"NTLM", &ntlm::acquireNtlmCredentials},
    {u"Negotiate", &negotiate::acquireNegotiateCredentials},
    {u"WDigest", &digest::acquireDigestCredentials},
};

bool equalIgnoringAsciiCase(std::u16string_view left, std::u16string_view right)
{
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Only A–Z are folded, so "ntlm" finds "NTLM" but non-ASCII letters compare exactly.
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c; };
        if (lower(left[i]) != lower(right[i])) return false;
    }
    return true;
}

const Package* findPackage(const char16_t* name)
{
    if (name == nullptr) return nullptr;
    for (const Package& package : kPackages) {
        // name becomes a u16string_view through its terminating null, so it must be
        // null-terminated.
        if (equalIgnoringAsciiCase(package.name, name)) return &package;
    }
    return nullptr;
}

struct ContextRecord
{
    // Shared ownership keeps the credentials alive as long as any context made from them exists.
    std::shared_ptr<PackageCredentials> credentials;
    std::unique_ptr<PackageContext> context;
    // A token that did not fit the caller's buffer, with its status.
    std::optional<ContextStep> pending;
};

// Objects behind handles of one kind, told apart from the other kind by the
// tag in the upper word. Safe across threads; ids are never reused.
template <typename Object>
class HandleMap
{
public:
    explicit HandleMap(std::uintptr_t tag) : _tag(tag) {}

    SecHandle add(std::shared_ptr<Object> object)
    {
        // Each instantiation has its own counter, and ids start at 1. Credentials and contexts can
        // therefore get equal ids, which the tag keeps apart.
        static std::atomic<std::uintptr_t> lastId{0};
        // The atomic increment gives each add a distinct id without holding the map's lock.
        const std::uintptr_t id = ++lastId;
        std::lock_guard guard(_lock);
        _objects.emplace(id, std::move(object));
        return {id, _tag};
    }

    std::shared_ptr<Object> find(const SecHandle* handle)
    {
        std::lock_guard guard(_lock);
        // A context handle passed as credentials, or the reverse, fails here on its tag.
        if (handle == nullptr || handle->dwUpper != _tag) return nullptr;
        const auto found = _objects.find(handle->dwLower);
        // A shared_ptr copy is returned, so the object outlives a concurrent remove until the
        // caller drops it.
        return found == _objects.end() ? nullptr : found->second;
    }

    // The object taken out of the map (released by the caller, outside the
    // lock), or null for an unknown handle.
    std::shared_ptr<Object> remove(const SecHandle* handle)
    {
        std::lock_guard guard(_lock);
        if (handle == nullptr || handle->dwUpper != _tag) return nullptr;
        const auto found = _objects.find(handle->dwLower);
        if (found == _objects.end()) return nullptr;
        // Moved out, so that the last release, which may run package destructors, happens after
        // the lock is dropped.
        std::shared_ptr<Object> removed = std::move(found->second);
        _objects.erase(found);
        return removed;
    }

private:
    const std::uintptr_t _tag;
    std::mutex _lock;
    std::map<std::uintptr_t, std::shared_ptr<Object>> _objects;
};

HandleMap<PackageCredentials>& credentialsHandles()
{
    static HandleMap<PackageCredentials> handles(kCredentialsTag);
    return handles;
}

HandleMap<ContextRecord>& contextHandles()
{
    static HandleMap<ContextRecord> handles(kContextTag);
    return handles;
}

SecBuffer* outputTokenBuffer(SecBufferDesc* output)
{
    if (output == nullptr || output->pBuffers == nullptr) return nullptr;
    for (std::uint32_t i = 0; i < output->cBuffers; ++i) {
        // Only the first token buffer is used; the other output buffers are left untouched.
        if (output->pBuffers[i].BufferType == kSecbufferToken) return &output->pBuffers[i];
    }
    return nullptr;
}

// Hands the step's token to the caller's buffer, or keeps it pending.
SecurityStatus deliver(ContextRecord& record, ContextStep step, SecBuffer& buffer)
{
    // Failure statuses clear the output length and keep nothing pending.
    if (step.status != kSecEOk && step.status != kSecIContinueNeeded) {
        buffer.cbBuffer = 0;
        return step.status;
    }
    // When the buffer is too small, cbBuffer is set to the needed size and the step is kept for
    // the next call, which delivers it without running the package again. For example, a 300-byte
    // token offered a 256-byte buffer reports 300.
    if (step.token.size() > buffer.cbBuffer || (!step.token.empty() && buffer.pvBuffer == nullptr)) {
        buffer.cbBuffer = static_cast<std::uint32_t>(step.token.size());
        record.pending = std::move(step);
        return kSecEBufferTooSmall;
    }
    // An empty token skips the copy, so a null pvBuffer is accepted then.
    if (!step.token.empty()) std::memcpy(buffer.pvBuffer, step.token.data(), step.token.size());
    buffer.cbBuffer = static_cast<std::uint32_t>(step.token.size());
    return step.status;
}

SecurityStatus runStep(CredHandle* credential, CtxtHandle* context, const ContextRequest& request,
                       SecBufferDesc* input, CtxtHandle* newContext, SecBufferDesc* output)
{
    SecBuffer* buffer = outputTokenBuffer(output);
    if (buffer == nullptr) return kSecEInternalError;
    // A non-empty handle continues its context; a null or empty one starts a new context.
    if (context != nullptr && !context->empty()) {
        const std::shared_ptr<ContextRecord> record = contextHandles().find(context);
        if (!record) return kSecEInternalError;
        // A pending token goes out before anything else and the input is ignored. If the buffer is
        // still too small, deliver stores it as pending again.
        if (record->pending) {
            ContextStep pending = std::move(*record->pending);
            record->pending.reset();
            return deliver(*record, std::move(pending), *buffer);
        }
        return deliver(*record, record->context->step(request, input), *buffer);
    }

    if (newContext == nullptr) return kSecEInternalError;
    auto record = std::make_shared<ContextRecord>();
    // A new context needs a live credentials handle, and the record shares those credentials.
    record->credentials = credentialsHandles().find(credential);
    if (!record->credentials) return kSecEInternalError;
    SecurityStatus status = kSecEInternalError;
    record->context = record->credentials->makeContext(request, status);
    if (!record->context) return status;
    status = deliver(*record, record->context->step(request, input), *buffer);
    // A handle is also issued on kSecEBufferTooSmall, so the caller can call again with it to
    // collect the pending token. On failure the record is dropped and newContext is left as it
    // was.
    if (status == kSecEOk || status == kSecIContinueNeeded || status == kSecEBufferTooSmall) {
        *newContext = contextHandles().add(std::move(record));
    }
    return status;
}

}  // namespace

SecurityStatus acquireCredentialsHandle(const char16_t* principal, const char16_t* package,
                                        std::uint32_t credentialUse, void*, void* authData, void*, void*,
                                        CredHandle* credential, TimeStamp* expiry)
{
    try {
        const Package* found = findPackage(package);
        if (found == nullptr) return kSecESecpkgNotFound;
        // Only outbound credentials are supported.
        if (credential == nullptr || credentialUse != kSecpkgCredOutbound) return kSecEInternalError;
        std::unique_ptr<PackageIdentity> identity;
        if (authData != nullptr) {
            // authData is read as a SecWinntAuthIdentityW; copyOf rejects other flags.
            identity = PackageIdentity::copyOf(*static_cast<const SecWinntAuthIdentityW*>(authData));
            if (!identity) return kSecEInternalError;
        }
        SecurityStatus status = kSecEInternalError;
        std::unique_ptr<PackageCredentials> credentials = found->acquire(principal, std::move(identity), status);
        // A package that fails without setting a failure status is still reported as an internal
        // error.
        if (!credentials) return status == kSecEOk ? kSecEInternalError : status;
        *credential = credentialsHandles().add(std::move(credentials));
        if (expiry != nullptr) *expiry = 0;
        return kSecEOk;
    } catch (...) {
        return kSecEInternalError;
    }
}

SecurityStatus initializeSecurityContext(CredHandle* credential, CtxtHandle* context, const char16_t* targetName,
                                         std::uint32_t contextRequirements, std::uint32_t,
                                         std::uint32_t dataRepresentation, SecBufferDesc* input, std::uint32_t,
                                         CtxtHandle* newContext, SecBufferDesc* output,
                                         std::uint32_t* contextAttributes, TimeStamp* expiry)
{
    try {
        // Outputs are zeroed first, so they hold 0 on every return path.
        if (contextAttributes != nullptr) *contextAttributes = 0;
        if (expiry != nullptr) *expiry = 0;
        ContextRequest request;
        // A null target leaves the request's default target name.
        if (targetName != nullptr) request.targetName = targetName;
        request.contextRequirements = contextRequirements;
        request.dataRepresentation = dataRepresentation;
        return runStep(credential, context, request, input, newContext, output);
    } catch (...) {
        return kSecEInternalError;
    }
}

SecurityStatus deleteSecurityContext(CtxtHandle* context)
{
    // A null or unknown handle, or a credentials handle, fails here before any write. On success
    // the handle is cleared, so a second delete fails.
    if (!contextHandles().remove(context)) return kSecEInternalError;
    *context = {};
    return kSecEOk;
}

SecurityStatus freeCredentialsHandle(CredHandle* credential)
{
    // Earlier contexts made from these credentials keep their own shared reference.
    if (!credentialsHandles().remove(credential)) return kSecEInternalError;
    *credential = {};
    return kSecEOk;
}

SecurityFunctionTableW* initSecurityInterface()
{
    // Built once; every call returns the same table.
    static SecurityFunctionTableW table = {
        1, &acquireCredentialsHandle, &initializeSecurityContext, &deleteSecurityContext, &freeCredentialsHandle,
    };
    return &table;
}

}  // namespace platform::sspi
