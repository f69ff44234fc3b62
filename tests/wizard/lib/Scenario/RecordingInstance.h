/*
 * Stands in for a wizard instance and records by name every call a sequence makes on it.
 * setCredentialUI keeps the UI it is given, and storeConnectionSpec keeps the installer flag and
 * answers with storeAnswer. reset answers a fixed result. Every other method goes through
 * _missing, which also records its name, so a test can compare calls against the exact expected
 * order and also spot unexpected calls.
 */
#pragma once
// A test library instance that records the calls a sequence makes on it.

#include <memory>
#include <string>
#include <vector>

#include "wizard/lib/Impl/IWizInstance.h"

class RecordingInstance : public IWizInstance
{
public:
    // Holds one name per call, in the order the calls arrived, with repeats kept.
    std::vector<std::string> calls;
    // Kept so a test can drive the credential UI that the sequence handed over.
    std::shared_ptr<IWizCredentialUI> ui;
    bool storedWithSecondInstaller = false;
    // Returned by storeConnectionSpec; a test sets it before the sequence runs to choose that
    // answer.
    int32 storeAnswer = 2000;

    QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI> given) override
    {
        calls.push_back("setCredentialUI");
        ui = std::move(given);
        return QvResult(2007);   // the sequence answers eNoError whatever the instance says
    }
    QvResult storeConnectionSpec(const sockets::jinet::ConnectionSpec&, bool useSecondInstaller) override
    {
        calls.push_back("storeConnectionSpec");
        // Lets a test check which installer choice the sequence passed on.
        storedWithSecondInstaller = useSecondInstaller;
        return QvResult(storeAnswer);
    }
    QvResult reset() override
    {
        calls.push_back("reset");
        return QvResult(2001);
    }
    QvResult stop() override { return _missing("stop"); }
    QvResult getReport(std::shared_ptr<WizReport>&) override { return _missing("getReport"); }
    QvResult createCdaSettings(std::shared_ptr<WizCdaSettings>&) override { return _missing("createCdaSettings"); }
    QvResult getReservedHost(std::shared_ptr<IFoundationObject>&) override { return _missing("getReservedHost"); }
    QvResult getOrloHost(std::shared_ptr<WizOrlo>&) override { return _missing("getOrloHost"); }
    QvResult getUdpHost(std::shared_ptr<WizUdp>&) override { return _missing("getUdpHost"); }
    QvResult getRpcHost(std::shared_ptr<WizRpc>&) override { return _missing("getRpcHost"); }
    QvResult getProbeHost(std::shared_ptr<WizProbe>&) override { return _missing("getProbeHost"); }
    QvResult getNetTestHost(std::shared_ptr<WizNetTest>&) override { return _missing("getNetTestHost"); }

private:
    // Records the call like the handled ones before answering, so calls shows the full order.
    QvResult _missing(const char* call)
    {
        calls.push_back(call);
        return QvResult(2007);
    }
};
