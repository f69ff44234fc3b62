#pragma once
// Turns the manual entries of one protocol into candidates (score {300, 1}, the
// User source, source Manual): direct, transparent and SSL entries at once, HTTP
// and SOCKS proxy entries once their proxy's host text resolved (JManualDetectTask,
// all at once under the budget). Entries of any other method are dropped, as are
// proxy candidates whose proxy got no address. When every lookup ended (or the
// budget did), the candidates go to the sink in entry order and the listener is
// told. Runs on the scheduler thread of start.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Sniff/IPersistSpecProcessor.h"
#include "sockets/JScheduler/IParallelDirectorListener.h"
#include "sockets/JScheduler/JParallelDirector.h"

namespace sockets::jinet {

class IConnectionSpecStore;
class IManualDetectListener;
class ISpecCollector;
class JConnectionSpec;
class JInetConfig;

class JManualDetector final : public IPersistSpecProcessor, public jscheduler::IParallelDirectorListener
{
public:
    // The budget reads the tick clock (null: the system clock).
    explicit JManualDetector(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JManualDetector() override;

    void setProtocolIndex(int32 protocolIndex) { _protocolIndex = protocolIndex; }
    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    void setSpecStore(std::shared_ptr<IConnectionSpecStore> store) { _specStore = std::move(store); }
    // Neither is owned; both outlive the detector's run.
    void setListener(IManualDetectListener* listener) { _listener = listener; }
    void setSink(ISpecCollector* sink) { _sink = sink; }

    // Reads the protocol's manual entries, then resolves the proxies under the budget.
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // Ends the lookups; the listener is not told.
    void stop();

    // --- IPersistSpecProcessor: one manual entry.
    void process(const JStoredSpecRecord& record) override;

    // --- IParallelDirectorListener
    void onFinished(int32 flag) override;
    void onTimeout() override;
    void onRoom() override {}

private:
    void _submitCandidates();

    int32 _protocolIndex = -1;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<IConnectionSpecStore> _specStore;
    IManualDetectListener* _listener = nullptr;
    ISpecCollector* _sink = nullptr;
    jscheduler::JParallelDirector _director;
    std::vector<std::shared_ptr<JConnectionSpec>> _manualCandidates;
};

} // namespace sockets::jinet
