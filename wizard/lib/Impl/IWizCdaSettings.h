#pragma once
// The two sides of the connection-detection settings that a test run hands to
// the connection-detection test: the setter side, filled from the test
// configuration, and the reader side, read by the test when it starts
// detection.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/JProxyDef.h"

class IWizCdaSettingsSetter
{
public:
    virtual ~IWizCdaSettingsSetter() = default;

    // Each setter answers eNoError. A switch is a byte: 0 off, anything else on.
    virtual QvResult setUserProxy(const sockets::jinet::JProxyDef& proxy) = 0;
    virtual QvResult setEnableDPD(uint8 enable) = 0;
    virtual QvResult setEnableWpad(uint8 enable) = 0;
    virtual QvResult setEnablePac(uint8 enable) = 0;
    virtual QvResult setEnableInternalPacParser(uint8 enable) = 0;
    virtual QvResult setEnableExternalPacParser(uint8 enable) = 0;
    virtual QvResult setEnableBrowserSearch(uint8 enable) = 0;
    virtual QvResult setEnableRegistrySearch(uint8 enable) = 0;
    virtual QvResult setEnableDirectConnect(uint8 enable) = 0;
};

class IWizCdaSettingsReader
{
public:
    virtual ~IWizCdaSettingsReader() = default;

    virtual sockets::jinet::JProxyDef getUserProxy() const = 0;
    virtual uint8 getEnableDPD() const = 0;
    virtual uint8 getEnableWpad() const = 0;
    virtual uint8 getEnablePac() const = 0;
    virtual uint8 getEnableInternalPacParser() const = 0;
    virtual uint8 getEnableExternalPacParser() const = 0;
    virtual uint8 getEnableBrowserSearch() const = 0;
    virtual uint8 getEnableRegistrySearch() const = 0;
    virtual uint8 getEnableDirectConnect() const = 0;
};
