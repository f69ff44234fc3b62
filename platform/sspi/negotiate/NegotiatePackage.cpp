/*
 * Implements the "Negotiate" package on GSSAPI, limited to the SPNEGO mechanism. Acquiring
 * credentials loads the library, checks the optional principal and gets either default initiator
 * credentials or password credentials for user@REALM. These credentials are shared by
 * NegotiateCredentials and by every context it makes. makeContext imports the target as a
 * host-based service name. Each step feeds the peer's token to gss_init_sec_context, maps the
 * major status and copies out the token.
 */
#include "platform/sspi/negotiate/NegotiatePackage.h"

#include <arpa/inet.h>

#include <string>

#include "platform/sspi/InputBuffers.h"
#include "platform/sspi/negotiate/GssApiLibrary.h"

namespace platform::sspi::negotiate {

namespace {

gss_OID_desc kSpnegoMechanism = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};  // 1.3.6.1.5.5.2
// A set holding only SPNEGO, so the acquired credentials serve that mechanism alone.
gss_OID_set_desc kSpnegoOnly = {1, &kSpnegoMechanism};

struct NameDeleter
{
    void operator()(gss_name_t name) const
    {
        OM_uint32 minor = 0;
        gssApi()->releaseName(&minor, &name);
    }
};
using Name = std::unique_ptr<std::remove_pointer_t<gss_name_t>, NameDeleter>;

struct CredentialDeleter
{
    void operator()(gss_cred_id_t credential) const
    {
        OM_uint32 minor = 0;
        gssApi()->releaseCred(&minor, &credential);
    }
};
using Credential = std::unique_ptr<std::remove_pointer_t<gss_cred_id_t>, CredentialDeleter>;
// Contexts share their credentials, which may be released first.
using SharedCredential = std::shared_ptr<std::remove_pointer_t<gss_cred_id_t>>;

struct ContextDeleter
{
    void operator()(gss_ctx_id_t context) const
    {
        OM_uint32 minor = 0;
        // GSS_C_NO_BUFFER asks for no final token, so nothing is produced for the peer when a
        // context is dropped.
        gssApi()->deleteSecContext(&minor, &context, GSS_C_NO_BUFFER);
    }
};
using SecurityContext = std::unique_ptr<std::remove_pointer_t<gss_ctx_id_t>, ContextDeleter>;

// The GSSAPI objects above exist only once gssApi() has loaded the library.
Name importName(const GssApi& api, std::string_view text, gss_OID type)
{
    // The buffer points into text without copying. Any status other than GSS_S_COMPLETE gives
    // null.
    gss_buffer_desc buffer = {text.size(), const_cast<char*>(text.data())};
    OM_uint32 minor = 0;
    gss_name_t name = GSS_C_NO_NAME;
    if (api.importName(&minor, &buffer, type, &name) != GSS_S_COMPLETE) return nullptr;
    return Name(name);
}

// "service@host" with a host that is a name, not an IP address (bracketed or
// not).
bool namesHost(std::string_view service)
{
    const std::size_t at = service.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == service.size()) return false;
    std::string host(service.substr(at + 1));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) != 1 && inet_pton(AF_INET6, host.c_str(), address) != 1;
}

SecurityStatus statusOf(OM_uint32 major)
{
    if (major == GSS_S_COMPLETE) return kSecEOk;
    if (major == GSS_S_CONTINUE_NEEDED) return kSecIContinueNeeded;
    // GSS_ROUTINE_ERROR keeps only the routine-error field, so supplementary bits do not change
    // the mapping. Credential errors become kSecELogonDenied and every other error
    // kSecEInternalError.
    switch (GSS_ROUTINE_ERROR(major)) {
    case GSS_S_NO_CRED:
    case GSS_S_DEFECTIVE_CREDENTIAL:
    case GSS_S_CREDENTIALS_EXPIRED:
        return kSecELogonDenied;
    default:
        return kSecEInternalError;
    }
}

class NegotiateContext : public PackageContext
{
public:
    NegotiateContext(SharedCredential credential, Name target)
        : _credential(std::move(credential)), _target(std::move(target))
    {
    }

    ContextStep step(const ContextRequest&, const SecBufferDesc* input) override
    {
        const std::span<const std::uint8_t> inputToken = firstBufferOfType(input, kSecbufferToken);
        // A running context only goes on with the peer's token; GSSAPI must never see
        // a later leg without one.
        if (_context && inputToken.empty()) return ContextStep{kSecEInternalError, {}};
        gss_buffer_desc inputBuffer = {inputToken.size(), const_cast<std::uint8_t*>(inputToken.data())};
        gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
        OM_uint32 minor = 0;
        // Ownership moves to a raw handle because gss_init_sec_context creates or updates the
        // context through the pointer. The reset below takes it back, so it is owned again
        // whatever the status.
        gss_ctx_id_t context = _context.release();
        if (context == nullptr) context = GSS_C_NO_CONTEXT;
        const OM_uint32 major = gssApi()->initSecContext(
            &minor, _credential.get(), &context, _target.get(), &kSpnegoMechanism, 0, GSS_C_INDEFINITE,
            GSS_C_NO_CHANNEL_BINDINGS, inputToken.empty() ? GSS_C_NO_BUFFER : &inputBuffer, nullptr, &output,
            nullptr, nullptr);
        _context.reset(context == GSS_C_NO_CONTEXT ? nullptr : context);
        ContextStep answer{statusOf(major), {}};
        // The token is copied before releaseBuffer frees the library's memory.
        if (output.length > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(output.value);
            answer.token.assign(bytes, bytes + output.length);
        }
        gssApi()->releaseBuffer(&minor, &output);
        return answer;
    }

private:
    SharedCredential _credential;
    Name _target;
    SecurityContext _context;
};

class NegotiateCredentials : public PackageCredentials
{
public:
    NegotiateCredentials(Credential credential, std::string principal)
        : _credential(std::move(credential)), _principal(std::move(principal))
    {
    }

    std::unique_ptr<PackageContext> makeContext(const ContextRequest& request, SecurityStatus& status) override
    {
        // Set first so that every null return below carries kSecEInternalError.
        status = kSecEInternalError;
        const SecureBytes targetText = utf8(request.targetName);
        // Uses the request's target name, else the principal given when acquiring; with neither,
        // namesHost fails on the empty text.
        const std::string target = request.targetName.empty() ? _principal : std::string(asChars(targetText));
        if (!namesHost(target)) return nullptr;
        // gssApi() is non-null here, because these credentials exist only after
        // acquireNegotiateCredentials found the library.
        const GssApi& api = *gssApi();
        Name name = importName(api, target, *api.hostBasedServiceNameType);
        if (!name) return nullptr;
        return std::make_unique<NegotiateContext>(_credential, std::move(name));
    }

private:
    SharedCredential _credential;
    std::string _principal;
};

// user@REALM for the identity.
std::string userPrincipal(const PackageIdentity& identity)
{
    std::string user(asChars(utf8(identity.user())));
    if (user.find('@') != std::string::npos || identity.domain().empty()) return user;
    std::string realm(asChars(utf8(identity.domain())));
    for (char& c : realm) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    return user + "@" + realm;
}

}  // namespace

std::unique_ptr<PackageCredentials> acquireNegotiateCredentials(const char16_t* principal,
                                                                std::unique_ptr<PackageIdentity> identity,
                                                                SecurityStatus& status)
{
    const GssApi* const api = gssApi();
    if (api == nullptr) {
        // A library that is missing or lacks a call is reported as an unknown package.
        status = kSecESecpkgNotFound;
        return nullptr;
    }
    status = kSecEInternalError;
    std::string principalText;
    if (principal != nullptr) {
        principalText = asChars(utf8(principal));
        // A given principal must name a host as "service@host", such as "HTTP@proxy"; it is kept
        // for contexts that get no target name.
        if (!namesHost(principalText)) return nullptr;
    }
    OM_uint32 minor = 0;
    gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
    OM_uint32 major = GSS_S_FAILURE;
    if (!identity) {
        major = api->acquireCred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &kSpnegoOnly, GSS_C_INITIATE, &credential,
                                 nullptr, nullptr);
    } else {
        const Name user = importName(*api, userPrincipal(*identity), *api->userNameType);
        const SecureBytes password = utf8(identity->password());
        gss_buffer_desc passwordBuffer = {password.size(), const_cast<std::uint8_t*>(password.data())};
        // When the user name does not import, major stays GSS_S_FAILURE and the call fails below.
        if (user) {
            major = api->acquireCredWithPassword(&minor, user.get(), &passwordBuffer, GSS_C_INDEFINITE, &kSpnegoOnly,
                                                 GSS_C_INITIATE, &credential, nullptr, nullptr);
        }
        identity.reset();
    }
    // Any GSSAPI failure here answers kSecEInternalError, credential errors included, because
    // statusOf is not applied.
    if (major != GSS_S_COMPLETE) return nullptr;
    status = kSecEOk;
    // The unique_ptr converts into the shared_ptr member along with its deleter, so whichever
    // holder is last releases the credentials.
    return std::make_unique<NegotiateCredentials>(Credential(credential), std::move(principalText));
}

}  // namespace platform::sspi::negotiate
