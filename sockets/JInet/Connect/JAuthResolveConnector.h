#pragma once
// A connection attempt through a proxy that asked for authentication: it finds which
// scheme and which source of credentials get through. From the challenges recorded
// in the candidate's extra record (at most JSpecExtra::kMaxChallenges) it builds one
// JSpecAuthStage per usable (scheme creator, challenge, credential source), a prompt
// only once per scheme and realm, in the order
//   stored user credentials (only where the store holds some for the challenge),
//   the user's own logon credentials,
//   user credentials asked for at a prompt,
// and runs them one after another on its stage director. The first stage that
// connects ends the run: its connection record (with the authentication record that worked) and
// extra record are copied into the caller's, and the socket is handed on.
//
// Outcomes to the listener, with the cookie: connected with the socket; failed with
// eAuthError (4005) "All authenticators failed" when no stage connected, or with a
// stage's own failure re-coded 4005 ("Authentication discovery failed, code=%d");
// timedOut; nothing after cancel. Runs on the scheduler thread given to start. Held
// by std::shared_ptr.

#include <memory>
#include <utility>
#include <vector>

#include "sockets/JInet/Connect/IAdviseSocket.h"
#include "sockets/JInet/Connect/JBaseConnector.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"

namespace sockets::jinet {

class JConnectionSpec;
struct JSpecExtra;

class JAuthResolveConnector final : public JBaseConnector,
                                    public jscheduler::IStageDirectorListener,
                                    public IAdviseSocket,
                                    public std::enable_shared_from_this<JAuthResolveConnector>
{
public:
    // The budgets of the run and its stages read the tick clock (null: the system clock).
    explicit JAuthResolveConnector(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JAuthResolveConnector() override;
    JAuthResolveConnector(const JAuthResolveConnector&) = delete;
    JAuthResolveConnector& operator=(const JAuthResolveConnector&) = delete;

    // The candidate and its extra record (with the proxy's challenges); both are
    // overwritten by the working stage's copies on success.
    void setSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra);

    // Logs the offered schemes, builds the stages and runs them under the budget.
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override;
    void cancel() override;

    void adviseSocket(const std::shared_ptr<jscheduler::JSocket>& socket) override { _socket = socket; }

    // --- IStageDirectorListener: a stage "fails" with eNoError when it connected.
    void onSuccess() override;
    void onFailed(const QvResult& result) override;
    void onCancelled() override;
    void onTimeout() override;

private:
    // (scheme, realm) of the prompting stages added so far.
    using PromptedRealms = std::vector<std::pair<int32, QvString>>;

    // Appends the stages of one credential source (JSpecAuthInfo credential kinds).
    void _addStages(int32 credentialKind, bool storedOnly, PromptedRealms& promptedRealms);

    std::shared_ptr<JConnectionSpec> _spec;
    std::shared_ptr<JSpecExtra> _extra;
    std::shared_ptr<QvTickClock> _tickClock;
    jscheduler::JStageDirector _stageDirector;
    std::shared_ptr<jscheduler::JSocket> _socket;
};

// The scheme token of a challenge header value: the text before the first blank,
// with leading and trailing blanks (space, tab, CR, LF) left out.
QvString challengeSchemeToken(const QvString& challenge);

} // namespace sockets::jinet
