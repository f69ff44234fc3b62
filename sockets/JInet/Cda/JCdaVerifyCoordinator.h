#pragma once
// The verify detection ("CDA Verify"): checks one given record at one given gateway
// address of the pool (which becomes the pool's current address, with the tried
// marks cleared), with the identity of its group. A verified record goes to the result
// collector and the address is reported; otherwise an empty address. The listener
// hears once per start, unless cancel comes first. Runs on the scheduler thread of
// start. Held by std::shared_ptr (its verifier holds it weakly).

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Verify/IVerifySpecListener.h"

class QvTickClock;

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class ICdaVerifyListener;
class ISpecCollector;
class ISpecCompiler;
class JAddress;
class JAddressPool;
class JAuthProvider;
class JConnectionSpec;
class JInetConfig;
class JSpecVerifier;
struct JSpecExtra;

class JCdaVerifyCoordinator final : public IVerifySpecListener,
                                    public std::enable_shared_from_this<JCdaVerifyCoordinator>
{
public:
    // The verifier's budget reads the tick clock (null: the system clock).
    explicit JCdaVerifyCoordinator(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JCdaVerifyCoordinator() override;

    // The listener, pool and result collector are not owned; they outlive the run.
    void setListener(ICdaVerifyListener* listener) { _listener = listener; }
    void setPool(JAddressPool* pool) { _pool = pool; }
    void setConfig(std::shared_ptr<JInetConfig> config);
    void setAuthProvider(std::shared_ptr<JAuthProvider> provider);
    void setSpecCompiler(std::shared_ptr<ISpecCompiler> compiler);
    void setResultCollector(ISpecCollector* collector) { _resultCollector = collector; }
    void setTarget(std::shared_ptr<JAddress> target) { _target = std::move(target); }
    void setSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra);

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Ends the verification without telling the listener.
    void cancel();

    // --- IVerifySpecListener
    void verified() override;
    void verifyFailed(const QvResult& result) override;
    void verifyTimedOut() override;

private:
    void _report(const std::shared_ptr<JAddress>& address);

    ICdaVerifyListener* _listener = nullptr;
    JAddressPool* _pool = nullptr;
    ISpecCollector* _resultCollector = nullptr;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<JAddress> _target;
    std::shared_ptr<JConnectionSpec> _spec;
    std::shared_ptr<JSpecExtra> _extra;
    std::shared_ptr<JSpecVerifier> _verifier;
};

} // namespace sockets::jinet
