#pragma once
// The test configuration of one wizard run, as a typed view over a property
// container: the top level holds the gateway addresses, ports and test
// switches; the nested "WizConfig" holds the proxy-detection switches and the
// optional "UserProxy" record. The same view serves every level: the getters
// of "WizConfig" and "UserProxy" members are called on a view of that nested
// container. Member names are in WizardConfigKeys.h.
//
// Getters never fail towards their caller: a member that is missing or of
// another kind is logged at warning level with the component "WizardConfig"
// ("Member "<name>" not found", "Member "<name>" expected type <<type>>") and
// gives the empty value of its type (false, 0, an empty text, an empty list, an
// empty container). Setters insert or replace the member and report nothing;
// a nested container is stored as a deep copy.
//
// The view holds no state of its own and takes no lock; the container belongs
// to one thread at a time.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Values/JProxyDef.h"

class IWizCdaSettingsSetter;

class WizardConfig
{
public:
    explicit WizardConfig(QvContainer& container) : _container(container) {}

    // --- Top level
    QvContainer getWizConfig() const;
    int32 getTimeoutMs() const;
    QvString getTcpServer() const;
    QvString getTcpIpv4Address() const;
    QvString getTcpHostDns() const;
    std::vector<int32> getPorts() const;
    QvString getUdpServer() const;
    QvString getUdpIpv4Address() const;
    QvString getUdpHostDns() const;
    std::vector<int32> getUdpPorts() const;
    bool getEnableDnsTest() const;
    bool getEnableUdpTest() const;
    bool getEnableIpRangeTest() const;

    void setWizConfig(const QvContainer& wizConfig);
    void setTimeoutMs(int32 timeoutMs);
    void setTcpServer(const QvString& serverType);
    void setTcpIpv4Address(const QvString& address);
    void setTcpHostDns(const QvString& hostName);
    void setPorts(const std::vector<int32>& ports);
    void setUdpServer(const QvString& serverType);
    void setUdpIpv4Address(const QvString& address);
    void setUdpHostDns(const QvString& hostName);
    void setUdpPorts(const std::vector<int32>& ports);
    void setEnableDnsTest(bool enable);
    void setEnableUdpTest(bool enable);
    void setEnableIpRangeTest(bool enable);

    // True when a member of that name exists, whatever its kind.
    bool hasWizConfig() const;

    // --- "WizConfig"
    bool getEnableDPD() const;
    bool getEnableWpad() const;
    bool getEnablePac() const;
    bool getEnableInternalPacParser() const;
    bool getEnableExternalPacParser() const;
    bool getEnableBrowserSearch() const;
    bool getEnableRegistrySearch() const;
    bool getEnableDirectConnect() const;
    QvContainer getUserProxy() const;

    void setEnableDPD(bool enable);
    void setEnableWpad(bool enable);
    void setEnablePac(bool enable);
    void setEnableInternalPacParser(bool enable);
    void setEnableExternalPacParser(bool enable);
    void setEnableBrowserSearch(bool enable);
    void setEnableRegistrySearch(bool enable);
    void setEnableDirectConnect(bool enable);
    void setUserProxy(const QvContainer& userProxy);

    bool hasEnableDPD() const;
    bool hasEnableWpad() const;
    bool hasEnablePac() const;
    bool hasEnableInternalPacParser() const;
    bool hasEnableExternalPacParser() const;
    bool hasEnableBrowserSearch() const;
    bool hasEnableRegistrySearch() const;
    bool hasEnableDirectConnect() const;
    bool hasUserProxy() const;

    // Copies every switch present in this "WizConfig" into the settings, the user
    // proxy first (through toProxyDef), then DPD, WPAD, PAC, internal and external
    // PAC parser, browser search, registry search and direct connect. An absent
    // member leaves the settings' own value; the settings' answers are not looked at.
    void applyToCdaSettings(const std::shared_ptr<IWizCdaSettingsSetter>& settings) const;

    // --- "UserProxy"
    int32 getType() const;
    QvString getAddress() const;
    // In network order.
    int32 getIpv4() const;
    // Base64 of the 16 address bytes.
    QvString getIpv6() const;
    int32 getPort() const;

    void setType(int32 type);
    void setAddress(const QvString& address);
    void setPort(int32 port);

    // The proxy of this "UserProxy" record: type, host, IPv4, the IPv6 address when
    // "Ipv6" decodes to exactly 16 bytes (else all zero), and the port's low 16 bits.
    sockets::jinet::JProxyDef toProxyDef() const;

private:
    bool _getBoolean(const QvChar* name) const;
    int32 _getInt32(const QvChar* name) const;
    QvString _getString(const QvChar* name) const;
    std::vector<int32> _getInt32Array(const QvChar* name) const;
    QvContainer _getContainer(const QvChar* name) const;
    bool _has(const QvChar* name) const;

    QvContainer& _container;
};
