#include "platform/sspi/SecurityInterface.h"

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

constexpr Package kPackages[] = {
    {u"NTLM", &ntlm::acquireNtlmCredentials},
    {u"Negotiate", &negotiate::acquireNegotiateCredentials},
    {u"WDigest", &digest::acquireDigestCredentials},
};

bool equalIgnoringAsciiCase(std::u16string_view left, std::u16string_view right)
{
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c; };
        if (lower(left[i]) != lower(right[i])) return false;
    }
    return true;
}

const Package* findPackage(const char16_t* name)
{
    if (name == nullptr) return nullptr;
    for (const Package& package : kPackages) {
        if (equalIgnoringAsciiCase(package.name, name)) return &package;
    }
    return nullptr;
}

struct ContextRecord
{
    std::shared_ptr<PackageCredentials> credentials;
    std::unique_ptr<PackageContext> context;
    // A token that did not fit the caller's buffer, with its status.
    std::optional<ContextStep> pending;
};

class HandleTable
{
public:
    static HandleTable& get()
    {
        static HandleTable table;
        return table;
    }

    CredHandle addCredentials(std::unique_ptr<PackageCredentials> credentials)
    {
        std::lock_guard guard(_lock);
        const std::uintptr_t id = ++_lastId;
        _credentials.emplace(id, std::move(credentials));
        return {id, kCredentialsTag};
    }

    std::shared_ptr<PackageCredentials> findCredentials(const CredHandle* handle)
    {
        std::lock_guard guard(_lock);
        if (handle == nullptr || handle->dwUpper != kCredentialsTag) return nullptr;
        const auto found = _credentials.find(handle->dwLower);
        return found == _credentials.end() ? nullptr : found->second;
    }

    bool removeCredentials(const CredHandle* handle)
    {
        std::lock_guard guard(_lock);
        return handle != nullptr && handle->dwUpper == kCredentialsTag && _credentials.erase(handle->dwLower) == 1;
    }

    CtxtHandle addContext(std::shared_ptr<ContextRecord> record)
    {
        std::lock_guard guard(_lock);
        const std::uintptr_t id = ++_lastId;
        _contexts.emplace(id, std::move(record));
        return {id, kContextTag};
    }

    std::shared_ptr<ContextRecord> findContext(const CtxtHandle* handle)
    {
        std::lock_guard guard(_lock);
        if (handle == nullptr || handle->dwUpper != kContextTag) return nullptr;
        const auto found = _contexts.find(handle->dwLower);
        return found == _contexts.end() ? nullptr : found->second;
    }

    bool removeContext(const CtxtHandle* handle)
    {
        std::shared_ptr<ContextRecord> removed;  // released outside the lock
        std::lock_guard guard(_lock);
        if (handle == nullptr || handle->dwUpper != kContextTag) return false;
        const auto found = _contexts.find(handle->dwLower);
        if (found == _contexts.end()) return false;
        removed = std::move(found->second);
        _contexts.erase(found);
        return true;
    }

private:
    std::mutex _lock;
    std::uintptr_t _lastId = 0;
    std::map<std::uintptr_t, std::shared_ptr<PackageCredentials>> _credentials;
    std::map<std::uintptr_t, std::shared_ptr<ContextRecord>> _contexts;
};

SecBuffer* outputTokenBuffer(SecBufferDesc* output)
{
    if (output == nullptr || output->pBuffers == nullptr) return nullptr;
    for (std::uint32_t i = 0; i < output->cBuffers; ++i) {
        if (output->pBuffers[i].BufferType == kSecbufferToken) return &output->pBuffers[i];
    }
    return nullptr;
}

// Hands the step's token to the caller's buffer, or keeps it pending.
SecurityStatus deliver(ContextRecord& record, ContextStep step, SecBuffer& buffer)
{
    if (step.status != kSecEOk && step.status != kSecIContinueNeeded) {
        buffer.cbBuffer = 0;
        return step.status;
    }
    if (step.token.size() > buffer.cbBuffer || (!step.token.empty() && buffer.pvBuffer == nullptr)) {
        buffer.cbBuffer = static_cast<std::uint32_t>(step.token.size());
        record.pending = std::move(step);
        return kSecEBufferTooSmall;
    }
    if (!step.token.empty()) std::memcpy(buffer.pvBuffer, step.token.data(), step.token.size());
    buffer.cbBuffer = static_cast<std::uint32_t>(step.token.size());
    return step.status;
}

SecurityStatus runStep(CredHandle* credential, CtxtHandle* context, const ContextRequest& request,
                       SecBufferDesc* input, CtxtHandle* newContext, SecBufferDesc* output)
{
    SecBuffer* buffer = outputTokenBuffer(output);
    if (buffer == nullptr) return kSecEInternalError;
    HandleTable& table = HandleTable::get();

    if (context != nullptr && !context->empty()) {
        const std::shared_ptr<ContextRecord> record = table.findContext(context);
        if (!record) return kSecEInternalError;
        if (record->pending) {
            ContextStep pending = std::move(*record->pending);
            record->pending.reset();
            return deliver(*record, std::move(pending), *buffer);
        }
        return deliver(*record, record->context->step(request, input), *buffer);
    }

    if (newContext == nullptr) return kSecEInternalError;
    auto record = std::make_shared<ContextRecord>();
    record->credentials = table.findCredentials(credential);
    if (!record->credentials) return kSecEInternalError;
    SecurityStatus status = kSecEInternalError;
    record->context = record->credentials->makeContext(request, status);
    if (!record->context) return status;
    status = deliver(*record, record->context->step(request, input), *buffer);
    if (status == kSecEOk || status == kSecIContinueNeeded || status == kSecEBufferTooSmall) {
        *newContext = table.addContext(std::move(record));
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
        if (credential == nullptr || credentialUse != kSecpkgCredOutbound) return kSecEInternalError;
        std::unique_ptr<PackageIdentity> identity;
        if (authData != nullptr) {
            identity = PackageIdentity::copyOf(*static_cast<const SecWinntAuthIdentityW*>(authData));
            if (!identity) return kSecEInternalError;
        }
        SecurityStatus status = kSecEInternalError;
        std::unique_ptr<PackageCredentials> credentials = found->acquire(principal, std::move(identity), status);
        if (!credentials) return status == kSecEOk ? kSecEInternalError : status;
        *credential = HandleTable::get().addCredentials(std::move(credentials));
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
        if (contextAttributes != nullptr) *contextAttributes = 0;
        if (expiry != nullptr) *expiry = 0;
        ContextRequest request;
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
    if (!HandleTable::get().removeContext(context)) return kSecEInternalError;
    *context = {};
    return kSecEOk;
}

SecurityStatus freeCredentialsHandle(CredHandle* credential)
{
    if (!HandleTable::get().removeCredentials(credential)) return kSecEInternalError;
    *credential = {};
    return kSecEOk;
}

SecurityFunctionTableW* initSecurityInterface()
{
    static SecurityFunctionTableW table = {
        1, &acquireCredentialsHandle, &initializeSecurityContext, &deleteSecurityContext, &freeCredentialsHandle,
    };
    return &table;
}

}  // namespace platform::sspi
