#pragma once
// The Wizard test library as the test sequence and the wizard see it: the report,
// the detection settings, storing a chosen connection method, ending or resetting
// a run, and the hosts through which the tests are started.

#include <memory>

#include "runtime/Shared/Code/IFoundationObject.h"
#include "runtime/Shared/Code/QvResult.h"

class IWizCredentialUI;
class WizCdaSettings;
class WizNetTest;
class WizOrlo;
class WizProbe;
class WizReport;
class WizRpc;
class WizUdp;

namespace sockets::jinet {
struct ConnectionSpec;
}

class IWizInstance : public IFoundationObject
{
public:
    // Every operation answers eNoError unless its comment says otherwise.
    virtual QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI> ui) = 0;
    virtual QvResult getReport(std::shared_ptr<WizReport>& report) = 0;
    // New settings with the default switches.
    virtual QvResult createCdaSettings(std::shared_ptr<WizCdaSettings>& settings) = 0;
    // Stores the connection spec as the manual connection method of its protocol through a
    // session of its own: the store's result.
    virtual QvResult storeConnectionSpec(const sockets::jinet::ConnectionSpec& spec, bool useSecondInstaller) = 0;
    // Ends the instance: cancels the tests, ends the "Wizard" thread and the pool.
    virtual QvResult stop() = 0;
    // Prepares a new run: cancels the tests, then empties the report's channels
    // and backup log on the "Wizard" thread, and returns once that is done (or
    // after 10 s).
    virtual QvResult reset() = 0;
    // Nothing fills the reserved host: eNotInitialized (2007).
    virtual QvResult getReservedHost(std::shared_ptr<IFoundationObject>& host) = 0;
    // eNotInitialized (2007) while the host is not made.
    virtual QvResult getOrloHost(std::shared_ptr<WizOrlo>& host) = 0;
    virtual QvResult getUdpHost(std::shared_ptr<WizUdp>& host) = 0;
    virtual QvResult getRpcHost(std::shared_ptr<WizRpc>& host) = 0;
    virtual QvResult getProbeHost(std::shared_ptr<WizProbe>& host) = 0;
    virtual QvResult getNetTestHost(std::shared_ptr<WizNetTest>& host) = 0;
};
