#pragma once
// The connection-detection settings of one test run: a user proxy and eight
// detection switches. A new object has dynamic proxy detection off, every other
// switch on and no user proxy; the test configuration overrides what it holds.
//
// Not synchronised: the settings are filled on the thread that builds a test
// sequence and read by the test after the hand-over to the scheduler thread.

#include "runtime/Shared/Code/IFoundationObject.h"
#include "wizard/lib/Impl/IWizCdaSettings.h"

class WizCdaSettings final : public IFoundationObject, public IWizCdaSettingsSetter, public IWizCdaSettingsReader
{
public:
    WizCdaSettings() = default;
    WizCdaSettings(const WizCdaSettings&) = delete;
    WizCdaSettings& operator=(const WizCdaSettings&) = delete;

    // A type other than HTTP (1) or SOCKS (2) is stored as none (0).
    QvResult setUserProxy(const sockets::jinet::JProxyDef& proxy) override;
    QvResult setEnableDPD(uint8 enable) override;
    QvResult setEnableWpad(uint8 enable) override;
    QvResult setEnablePac(uint8 enable) override;
    QvResult setEnableInternalPacParser(uint8 enable) override;
    QvResult setEnableExternalPacParser(uint8 enable) override;
    QvResult setEnableBrowserSearch(uint8 enable) override;
    QvResult setEnableRegistrySearch(uint8 enable) override;
    QvResult setEnableDirectConnect(uint8 enable) override;

    sockets::jinet::JProxyDef getUserProxy() const override { return _userProxy; }
    uint8 getEnableDPD() const override { return _enableDPD; }
    uint8 getEnableWpad() const override { return _enableWpad; }
    uint8 getEnablePac() const override { return _enablePac; }
    uint8 getEnableInternalPacParser() const override { return _enableInternalPacParser; }
    uint8 getEnableExternalPacParser() const override { return _enableExternalPacParser; }
    uint8 getEnableBrowserSearch() const override { return _enableBrowserSearch; }
    uint8 getEnableRegistrySearch() const override { return _enableRegistrySearch; }
    uint8 getEnableDirectConnect() const override { return _enableDirectConnect; }

private:
    sockets::jinet::JProxyDef _userProxy;
    uint8 _enableDPD = 0;
    uint8 _enableWpad = 1;
    uint8 _enablePac = 1;
    uint8 _enableInternalPacParser = 1;
    uint8 _enableExternalPacParser = 1;
    uint8 _enableBrowserSearch = 1;
    uint8 _enableRegistrySearch = 1;
    uint8 _enableDirectConnect = 1;
};
