/*
 * Tries to get through an authenticating proxy by running one authentication stage for each usable
 * combination of credential source, authenticator and proxy challenge. The stages run under a
 * stage director, and this connector turns the director's outcome into its listener's connected,
 * failed or timedOut call. setSpec supplies the connection record and its extra data (the
 * challenges and their status). start logs the offered schemes, rebuilds the stage list in three
 * passes and starts the director. Each stage gets its own JConnectDirector, set up from this
 * connector's target, server id, configuration, compiler and auth provider.
 */
#include "sockets/JInet/Connect/JAuthResolveConnector.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Auth/IAuthFactoryCreator.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Connect/JConnectDirector.h"
#include "sockets/JInet/Connect/JSpecAuthStage.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {
namespace {

// These blank characters separate a challenge's scheme token from its parameters.
constexpr const QvChar* kBlanks = u" \t\r\n";

// "Basic, NTLM" of the challenges' scheme tokens, "(none)" without challenges.
QvString offeredSchemes(const JSpecExtra* extra)
{
    QvString schemes;
    if (extra != nullptr) {
        for (const QvString& challenge : extra->challenges) {
            if (schemes.getLength() != 0) schemes.append(u", ");
            schemes.append(challengeSchemeToken(challenge));
        }
    }
    return schemes.getLength() != 0 ? schemes : QvString(u"(none)");
}

} // namespace

// Example: for "  Basic realm=\"corp\"", start is 2 and end is 7, so substr(2, 5) gives "Basic".
// "NTLM" has no blank after it, so end is -1 and the rest of the string is taken. An empty or
// all-blank challenge gives an empty token.
QvString challengeSchemeToken(const QvString& challenge)
{
    const int32 start = challenge.findFirstNotOf(kBlanks);
    if (start < 0) return QvString();
    const int32 end = challenge.findFirstOf(kBlanks, start);
    return challenge.substr(start, end < 0 ? -1 : end - start);
}

JAuthResolveConnector::JAuthResolveConnector(std::shared_ptr<QvTickClock> tickClock)
    : _tickClock(tickClock)
    , _stageDirector(std::move(tickClock))
{
    _stageDirector.setListener(this);
}

JAuthResolveConnector::~JAuthResolveConnector() = default;

void JAuthResolveConnector::setSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra)
{
    _spec = std::move(spec);
    _extra = std::move(extra);
}

void JAuthResolveConnector::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // A missing record or missing extra data is replaced by a default, so the stage building below
    // can dereference both.
    if (!_spec) _spec = std::make_shared<JConnectionSpec>();
    if (!_extra) _extra = std::make_shared<JSpecExtra>();
    QvDebug::logMessage(1, u"sockets::jinet::JAuthResolveConnector::start()", nullptr,
                        u"JAuthResolveConnector: proxy %s supports auth: %s", _spec->proxy.toString().getText(),
                        offeredSchemes(_extra.get()).getText());
    // Clearing the stages and the held socket lets start run again without stages or a socket left
    // over from an earlier run.
    _stageDirector.clearStages();
    _socket.reset();
    // The passes add stages in this order: stored credentials already present, then system
    // credentials, then stored credentials with prompting. promptedRealms is shared across the
    // passes, but only the prompting pass consults it.
    PromptedRealms promptedRealms;
    _addStages(JSpecAuthInfo::kStoredCredentials, true, promptedRealms);
    _addStages(JSpecAuthInfo::kSystemCredentials, false, promptedRealms);
    _addStages(JSpecAuthInfo::kStoredCredentials, false, promptedRealms);
    _stageDirector.start(scheduler, budgetMs);
}

void JAuthResolveConnector::_addStages(int32 credentialKind, bool storedOnly, PromptedRealms& promptedRealms)
{
    const std::shared_ptr<JAuthProvider>& provider = getAuthProvider();
    // Without an auth provider no stage is added, so the director can be started with an empty
    // stage list.
    if (!provider) return;
    const QvString proxyText = _spec->proxy.toSpacedString();
    // Only the third pass prompts: stored credentials that are not restricted to ones already
    // present.
    const bool prompt = credentialKind == JSpecAuthInfo::kStoredCredentials && !storedOnly;
    // A record made elsewhere may hold more challenges than one answer is allowed.
    const std::size_t challengeCount = std::min(_extra->challenges.size(), JSpecExtra::kMaxChallenges);
    for (const auto& creator : provider->getCreators()) {
        // Each matching creator is tried against every challenge, so a creator that matches two
        // challenges can yield two stages, subject to the checks below.
        if ((creator->getCredentialSourceMask() & credentialKind) == 0) continue;
        for (std::size_t index = 0; index < challengeCount; ++index) {
            const QvString& challenge = _extra->challenges[index];
            if (!creator->matchesScheme(challenge)) continue;
            const QvString family = credentialSchemeName(creator->getSchemeId());
            JCredentialsKey realmKey{family, extractRealm(challenge)};
            JCredentialsKey proxyKey{family, proxyText};
            // The first pass keeps only challenges whose realm and proxy keys the store's
            // hasCredentials accepts; with no store, every challenge is skipped.
            if (credentialKind == JSpecAuthInfo::kStoredCredentials && storedOnly) {
                const auto store = provider->getCredentialsStore();
                if (!store || !store->hasCredentials(realmKey, proxyKey)) continue;
            }
            // The user is asked once per scheme and realm, however often the proxy names them.
            if (prompt) {
                // Example: a proxy that sends two Basic challenges with realm "corp" yields one
                // prompting stage. The second is skipped because the pair (Basic's id, "corp") is
                // already in the list.
                const std::pair<int32, QvString> promptedRealm{creator->getSchemeId(), realmKey.second};
                if (std::find(promptedRealms.begin(), promptedRealms.end(), promptedRealm) != promptedRealms.end())
                    continue;
                promptedRealms.push_back(promptedRealm);
            }
            QvDebug::logMessage(0, u"sockets::jinet::JAuthResolveConnector::start()", nullptr,
                                u"JAuthResolveConnector: add auth stage: proxy=%s, auth=%s, cred=%s%s",
                                _spec->proxy.toString().getText(), authSchemeLogName(creator->getSchemeId()),
                                credentialSourceLogName(credentialKind),
                                credentialKind != JSpecAuthInfo::kStoredCredentials ? u""
                                : storedOnly                                         ? u"[present]"
                                                                                     : u"[prompt]");

            // authInfo lives only for this iteration; the stage receives its address through setup
            // and is created before it goes out of scope.
            JSpecAuthInfo authInfo;
            authInfo.status = _extra->challengeStatus;
            authInfo.scheme = creator->getSchemeId();
            authInfo.credentialKind = credentialKind;
            authInfo.challengeText = challenge;

            // Every stage gets a fresh director with cookie 0; without a configuration, a default
            // JTcpSocketCreator is used.
            auto director = std::make_shared<JConnectDirector>();
            director->init(getTarget(), 0, getServerId());
            director->setConfig(getConfig());
            director->setSocketCreator(getConfig() ? getConfig()->createTcpSocketCreator(false)
                                                   : std::make_shared<JTcpSocketCreator>(false, nullptr));
            director->setSpecCompiler(getSpecCompiler());
            director->setAuthProvider(provider);

            JSpecAuthStage::Setup setup;
            setup.spec = _spec;
            setup.extra = _extra;
            setup.authInfo = &authInfo;
            setup.realmKey = std::move(realmKey);
            setup.proxyKey = std::move(proxyKey);
            setup.authProvider = provider;
            setup.director = std::move(director);
            setup.tickClock = _tickClock;
            setup.prompt = prompt;
            // The stage reports its socket back through this weak reference, so the stage does not
            // keep the connector alive.
            setup.advise = weak_from_this();
            _stageDirector.addStage(JSpecAuthStage::create(std::move(setup)));
        }
    }
}

void JAuthResolveConnector::cancel()
{
    // The strong reference keeps this object alive if a callback made during cancellation drops
    // its last owner.
    const auto self = weak_from_this().lock();
    _stageDirector.cancel();
}

// The director's success callback reaches the listener as an eAuthError failure.
void JAuthResolveConnector::onSuccess()
{
    const auto self = weak_from_this().lock();
    if (const auto listener = lockListener()) {
        listener->failed(getCookie(), QvResult(QvNetworkError::eAuthError, u"All authenticators failed"));
    }
}

void JAuthResolveConnector::onFailed(const QvResult& result)
{
    const auto self = weak_from_this().lock();
    // An eNoError result hands the socket held in _socket to the listener and leaves _socket
    // empty.
    if (result.getCode() == QvError::eNoError) {
        const std::shared_ptr<jscheduler::JSocket> socket = std::move(_socket);
        _socket.reset();
        if (const auto listener = lockListener()) listener->connected(getCookie(), socket);
        return;
    }
    // Any other result keeps its messages, gains its original code as text, and is re-coded as
    // eAuthError, so the listener sees one code for every failure from here.
    QvResult failure(result);
    failure.appendMessage(u"Authentication discovery failed, code=%d", result.getCode());
    failure.setCode(QvNetworkError::eAuthError);
    if (const auto listener = lockListener()) listener->failed(getCookie(), failure);
}

void JAuthResolveConnector::onCancelled() {}

// The budget running out reaches the listener as timedOut, carrying this connector's cookie.
void JAuthResolveConnector::onTimeout()
{
    const auto self = weak_from_this().lock();
    if (const auto listener = lockListener()) listener->timedOut(getCookie());
}

} // namespace sockets::jinet
