#pragma once
// A connection detector: tries one connection method against one gateway address and,
// when it works, leaves a scored candidate in its record and JSpecExtra. Detectors are
// parallel tasks of the detect processor, which sets them up (target, protocol index,
// configuration, listener) and runs many at once; each is run once.
//
// State: idle -> running (run) -> found or failed (the listener hears which);
// running -> idle again by cancel, which the listener never hears of. The record is
// born with source CDA. Everything runs on the scheduler thread of the run; no locks.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JScheduler/JParallelTaskBase.h"

namespace sockets::jinet {

class FidelityScore;
class ICandidateCollector;
class JAddress;
class JConnectionSpec;
class JInetConfig;
class JSocketConnectManager;
struct JProxyDef;
struct JSpecExtra;

class JConnectDetectorBase : public jscheduler::JParallelTaskBase
{
public:
    enum State : int32
    {
        eIdle = 0,
        eRunning = 1,
        eFound = 2,
        eFailed = 3,
    };

    ~JConnectDetectorBase() override;

    // Runs the detection on the scheduler (the director's start).
    virtual void run(jscheduler::IScheduler& scheduler) = 0;
    void start(jscheduler::IScheduler& scheduler) final { run(scheduler); }
    // The port the detector tries: the record's target port unless a detector says otherwise.
    virtual uint16 getTargetPort() const;

    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    void setProtocolIndex(int32 index) { _protocolIndex = index; }
    // The server identity goes unchanged to the plan's TLS or fake-SSL stage.
    void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId);
    // Plain pointer: the detect processor outlives its detectors' runs.
    void setListener(ICandidateCollector* listener) { _listener = listener; }
    void setTargetPort(uint16 port);
    void setByDnsName(bool byDnsName);
    void setIpv6(bool ipv6);
    void setScore(const FidelityScore& score);
    void setHistory(const JDetectorsHistory& history);
    void setProxy(const JProxyDef& proxy);

    const std::shared_ptr<JConnectionSpec>& getSpec() const { return _spec; }
    const std::shared_ptr<JSpecExtra>& getExtra() const { return _extra; }
    State getState() const { return _state; }
    // The tracker marks a detector running when it submits it.
    void setState(State state) { _state = state; }
    // The transparent detector turned its candidate into a direct one to port 80.
    bool hasFellBackToDirect() const { return _fellBackToDirect; }

    // The candidate's text: "<target>:<port> (proxy: <type>=<proxy><dns|ip/6|4>) [<history>]"
    // with a proxy, "<target>:<port> <<dns|ip>/<6|4>> [<history>]" without.
    QvString describe() const;

protected:
    JConnectDetectorBase();

    const std::shared_ptr<JInetConfig>& getConfig() const { return _config; }
    int32 getProtocolIndex() const { return _protocolIndex; }
    const std::shared_ptr<JAddress>& getTarget() const { return _target; }
    const std::shared_ptr<QvMemBlock>& getServerId() const { return _serverId; }
    const std::shared_ptr<JSocketConnectManager>& getConnectManager() const { return _connectManager; }
    void setFellBackToDirect() { _fellBackToDirect = true; }

    // The run's end: the state, the listener, then finish (the director may let the
    // detector go there, so these are the last calls of a report).
    void reportFound();
    void reportFailed();

private:
    std::shared_ptr<JInetConfig> _config;
    int32 _protocolIndex = -1;
    std::shared_ptr<JAddress> _target;
    std::shared_ptr<QvMemBlock> _serverId;
    std::shared_ptr<JConnectionSpec> _spec;
    std::shared_ptr<JSpecExtra> _extra;
    std::shared_ptr<JSocketConnectManager> _connectManager;
    State _state = eIdle;
    bool _fellBackToDirect = false;
    ICandidateCollector* _listener = nullptr;
};

} // namespace sockets::jinet
