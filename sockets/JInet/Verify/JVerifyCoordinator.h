#pragma once
// Verifies the candidates of a record collector one after another, in the collector's
// order (sorted by its owner), under one budget, and hands every verified candidate
// to a result collector. Unless told to go on after a success, the walk ends at the
// first verified candidate. A candidate that fails or times out is passed over;
// the coordinator reports no error of its own, only verifyFinished, once per start
// that is not cancelled (also when the budget runs out with candidates left).
//
// Runs on the scheduler thread of start. Held by std::shared_ptr (its verifier holds
// it weakly as listener). The source and result collectors are not owned: they
// outlive the walk.

#include <cstddef>
#include <memory>

#include "sockets/JInet/Verify/IVerifySpecListener.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

class QvMemBlock;

namespace sockets::jinet {

class ISpecCollector;
class ISpecCompiler;
class IVerifyListener;
class IVerifyPolicy;
class JAddress;
class JAuthProvider;
class JConnectionSpec;
class JInetConfig;
class JSpecCollector;
class JSpecVerifier;
struct JSpecExtra;

class JVerifyCoordinator final : public jscheduler::JTimeoutHelper,
                                 public IVerifySpecListener,
                                 public std::enable_shared_from_this<JVerifyCoordinator>
{
public:
    // The budgets (the coordinator's and its verifier's) read the tick clock (null:
    // the system clock).
    explicit JVerifyCoordinator(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JVerifyCoordinator() override;

    void setSource(JSpecCollector* source) { _source = source; }
    void setResultCollector(ISpecCollector* resultCollector) { _resultCollector = resultCollector; }
    void setListener(std::weak_ptr<IVerifyListener> listener) { _listener = std::move(listener); }
    // Applied to every candidate before it is verified; may be empty.
    void setPolicy(std::shared_ptr<IVerifyPolicy> policy) { _policy = std::move(policy); }
    void setContinueAfterSuccess(bool continueAfterSuccess) { _continueAfterSuccess = continueAfterSuccess; }

    // Handed to the verifier.
    void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId);
    void setConfig(std::shared_ptr<JInetConfig> config);
    void setSpecCompiler(std::shared_ptr<ISpecCompiler> compiler);
    void setAuthProvider(std::shared_ptr<JAuthProvider> provider);

    // Starts the walk at the source's first entry.
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Stops the walk and the running verification; the listener hears nothing.
    void cancel();

    // --- IVerifySpecListener (the verifier)
    void verified() override;
    void verifyFailed(const QvResult& result) override;
    void verifyTimedOut() override;
    // --- JTimeoutHelper: the budget is spent.
    void handleTimeout() override;

private:
    void _verifyNext();
    void _finish();

    bool _continueAfterSuccess = false;
    std::shared_ptr<IVerifyPolicy> _policy;
    JSpecCollector* _source = nullptr;
    ISpecCollector* _resultCollector = nullptr;
    std::weak_ptr<IVerifyListener> _listener;
    std::shared_ptr<JSpecVerifier> _verifier;
    std::size_t _cursor = 0;
    // The candidate being verified.
    std::shared_ptr<JConnectionSpec> _spec;
    std::shared_ptr<JSpecExtra> _extra;
};

} // namespace sockets::jinet
