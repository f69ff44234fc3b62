#pragma once
// The fail-over object the io layer holds per endpoint: it owns the endpoint's
// fail-over agent (from init to release) and turns the driver's connect,
// switch and failure reports into the agent's. Nothing in the product drives
// an adaptor; a driver calls init and start once the server list is known,
// connected after every connect, shouldReconnect when it may reconnect,
// startSwitch before reconnecting to the proposed channel and switchFailed
// when that fails. Used from the endpoint's io thread.

#include <memory>

#include "comm/io/ffo/CFFOAgent.h"
#include "comm/io/ffo/FFOTypes.h"

namespace comm::io::ffo {

class FFOAdaptor
{
public:
    FFOAdaptor(FFOServerList servers, const FFOParams& params, CFFOAgent::Clock clock = {})
        : _servers(std::move(servers)), _params(params), _clock(std::move(clock))
    {
    }
    FFOAdaptor(const FFOAdaptor&) = delete;
    FFOAdaptor& operator=(const FFOAdaptor&) = delete;

    bool isInitialized() const { return _agent != nullptr; }
    bool isVerbose() const { return _verbose; }
    bool isSwitching() const { return _switching; }
    // The agent's answer (false without one); on yes the proposed channel is kept.
    bool shouldReconnect(int32& channel);
    void setVerbose(bool verbose);
    int32 getCurrentChannel() const { return _current; }
    int32 getProposedChannel() const { return _proposed; }

    // 2021 with an agent already; else makes it (quiet, no channel); 2000.
    int32 init();
    // The agent's Initialize with the stored parameters; 2021 without an agent.
    int32 start();
    // Drops the agent; no channels; quiet.
    void release();
    // A connect to the channel (the end of a switch when one runs); then start
    // again. 2021 without an agent.
    int32 connected(int32 channel);
    void startSwitch();
    // Step 1 for a device error (12000..12499) or a timeout (2024), else step 2.
    void switchFailed(int32 result, bool giveUp);
    // The agent's record 106, when verbose.
    void logStatistics();

    const CFFOAgent* agent() const { return _agent.get(); }
    CFFOAgent* agent() { return _agent.get(); }

private:
    bool _verbose = false;
    bool _switching = false;
    int32 _current = -1;
    int32 _proposed = -1;
    std::unique_ptr<CFFOAgent> _agent;
    FFOServerList _servers;
    FFOParams _params;
    CFFOAgent::Clock _clock;
};

} // namespace comm::io::ffo
