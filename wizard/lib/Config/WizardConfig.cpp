/*
 * Implements the typed view: each getter passes its member name and the matching QvContainer
 * getter to readMember through one of five private readers, and each setter calls the container's
 * setter directly. Which level a call reaches depends only on the container the view wraps, so one
 * class reads the top level, "WizConfig" and "UserProxy". applyToCdaSettings and toProxyDef turn a
 * record into other types, the first copying only members its has-checks find, the second by
 * casts, a mask and a base64 decode.
 */
#include "wizard/lib/Config/WizardConfig.h"

#include <algorithm>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "wizard/lib/Config/WizardConfigKeys.h"
#include "wizard/lib/Impl/IWizCdaSettings.h"

namespace Keys = WizardConfigKeys;

namespace {

// A member that cannot be read is a warning: the caller goes on with the empty value.
void logMemberFailure(const QvResult& result)
{
    // The code is formatted first so the log line names the failure kind; the container's message
    // follows on an indented second line.
    QvString text = QvResult::formatCode(result.getCode());
    text += u"\n\t";
    text += result.getMessage();
    // The text goes in as the argument of "%s" so that a "%" in the message is printed, not read
    // as a directive.
    QvDebug::logMessage(2, nullptr, u"WizardConfig", u"%s", text.getText());
}

// Reads a member with the container's getter; a failure is logged and gives the
// empty value.
template <typename Value, typename Getter>
Value readMember(const QvContainer& container, const QvChar* name, Getter getter)
{
    // Value-initialised, so a bool starts false, an int32 0 and a text empty before the getter
    // writes.
    Value value{};
    // getter is a pointer to a QvContainer member function, called on the container with the name
    // and the out-value.
    const QvResult result = (container.*getter)(name, value);
    if (result.failed()) {
        logMemberFailure(result);
        // A fresh empty value is answered even if the getter wrote into value before failing.
        return Value{};
    }
    return value;
}

// applyToCdaSettings hands switches over as bytes: true is 1, false is 0.
uint8 byteOf(bool enable)
{
    return enable ? 1 : 0;
}

} // namespace

bool WizardConfig::_getBoolean(const QvChar* name) const
{
    return readMember<bool>(_container, name, &QvContainer::getBoolean);
}

int32 WizardConfig::_getInt32(const QvChar* name) const
{
    return readMember<int32>(_container, name, &QvContainer::getInt32);
}

QvString WizardConfig::_getString(const QvChar* name) const
{
    return readMember<QvString>(_container, name, &QvContainer::getString);
}

std::vector<int32> WizardConfig::_getInt32Array(const QvChar* name) const
{
    return readMember<std::vector<int32>>(_container, name, &QvContainer::getInt32Array);
}

QvContainer WizardConfig::_getContainer(const QvChar* name) const
{
    return readMember<QvContainer>(_container, name, &QvContainer::getContainer);
}

bool WizardConfig::_has(const QvChar* name) const
{
    // Any answer of hasMember other than eYes, an error included, counts as absent.
    return _container.hasMember(name) == QvStatus::eYes;
}

// --- Top level

QvContainer WizardConfig::getWizConfig() const { return _getContainer(Keys::kWizConfig); }
// Called on a view of a nested record, a top-level getter finds no such member, logs it and
// answers the empty value.
int32 WizardConfig::getTimeoutMs() const { return _getInt32(Keys::kTimeoutMs); }
QvString WizardConfig::getTcpServer() const { return _getString(Keys::kTcpServer); }
QvString WizardConfig::getTcpIpv4Address() const { return _getString(Keys::kTcpIpv4Address); }
QvString WizardConfig::getTcpHostDns() const { return _getString(Keys::kTcpHostDns); }
// After writeDefaultConfig this gives 80, 443, 8200 in that order; a missing member gives an empty
// list.
std::vector<int32> WizardConfig::getPorts() const { return _getInt32Array(Keys::kPorts); }
QvString WizardConfig::getUdpServer() const { return _getString(Keys::kUdpServer); }
QvString WizardConfig::getUdpIpv4Address() const { return _getString(Keys::kUdpIpv4Address); }
QvString WizardConfig::getUdpHostDns() const { return _getString(Keys::kUdpHostDns); }
std::vector<int32> WizardConfig::getUdpPorts() const { return _getInt32Array(Keys::kUdpPorts); }
bool WizardConfig::getEnableDnsTest() const { return _getBoolean(Keys::kEnableDnsTest); }
bool WizardConfig::getEnableUdpTest() const { return _getBoolean(Keys::kEnableUdpTest); }
bool WizardConfig::getEnableIpRangeTest() const { return _getBoolean(Keys::kEnableIpRangeTest); }

// The container's answer is cast away: a write that fails is neither logged nor returned, unlike a
// failed read.
void WizardConfig::setWizConfig(const QvContainer& wizConfig)
{
    (void)_container.setContainer(Keys::kWizConfig, wizConfig);
}
void WizardConfig::setTimeoutMs(int32 timeoutMs) { (void)_container.setInt32(Keys::kTimeoutMs, timeoutMs); }
void WizardConfig::setTcpServer(const QvString& serverType)
{
    (void)_container.setString(Keys::kTcpServer, serverType);
}
void WizardConfig::setTcpIpv4Address(const QvString& address)
{
    (void)_container.setString(Keys::kTcpIpv4Address, address);
}
void WizardConfig::setTcpHostDns(const QvString& hostName) { (void)_container.setString(Keys::kTcpHostDns, hostName); }
void WizardConfig::setPorts(const std::vector<int32>& ports) { (void)_container.setInt32Array(Keys::kPorts, ports); }
void WizardConfig::setUdpServer(const QvString& serverType)
{
    (void)_container.setString(Keys::kUdpServer, serverType);
}
void WizardConfig::setUdpIpv4Address(const QvString& address)
{
    (void)_container.setString(Keys::kUdpIpv4Address, address);
}
void WizardConfig::setUdpHostDns(const QvString& hostName) { (void)_container.setString(Keys::kUdpHostDns, hostName); }
void WizardConfig::setUdpPorts(const std::vector<int32>& ports)
{
    (void)_container.setInt32Array(Keys::kUdpPorts, ports);
}
void WizardConfig::setEnableDnsTest(bool enable) { (void)_container.setBoolean(Keys::kEnableDnsTest, enable); }
void WizardConfig::setEnableUdpTest(bool enable) { (void)_container.setBoolean(Keys::kEnableUdpTest, enable); }
void WizardConfig::setEnableIpRangeTest(bool enable) { (void)_container.setBoolean(Keys::kEnableIpRangeTest, enable); }

// Needed because getWizConfig answers an empty container both for an absent "WizConfig" and for an
// empty one.
bool WizardConfig::hasWizConfig() const { return _has(Keys::kWizConfig); }

// --- "WizConfig"

bool WizardConfig::getEnableDPD() const { return _getBoolean(Keys::kEnableDPD); }
// On the top-level view these find no such member and answer false; they are read on a view of the
// "WizConfig" container.
bool WizardConfig::getEnableWpad() const { return _getBoolean(Keys::kEnableWpad); }
bool WizardConfig::getEnablePac() const { return _getBoolean(Keys::kEnablePac); }
bool WizardConfig::getEnableInternalPacParser() const { return _getBoolean(Keys::kEnableInternalPacParser); }
bool WizardConfig::getEnableExternalPacParser() const { return _getBoolean(Keys::kEnableExternalPacParser); }
bool WizardConfig::getEnableBrowserSearch() const { return _getBoolean(Keys::kEnableBrowserSearch); }
bool WizardConfig::getEnableRegistrySearch() const { return _getBoolean(Keys::kEnableRegistrySearch); }
bool WizardConfig::getEnableDirectConnect() const { return _getBoolean(Keys::kEnableDirectConnect); }
QvContainer WizardConfig::getUserProxy() const { return _getContainer(Keys::kUserProxy); }

void WizardConfig::setEnableDPD(bool enable) { (void)_container.setBoolean(Keys::kEnableDPD, enable); }
void WizardConfig::setEnableWpad(bool enable) { (void)_container.setBoolean(Keys::kEnableWpad, enable); }
void WizardConfig::setEnablePac(bool enable) { (void)_container.setBoolean(Keys::kEnablePac, enable); }
void WizardConfig::setEnableInternalPacParser(bool enable)
{
    (void)_container.setBoolean(Keys::kEnableInternalPacParser, enable);
}
void WizardConfig::setEnableExternalPacParser(bool enable)
{
    (void)_container.setBoolean(Keys::kEnableExternalPacParser, enable);
}
void WizardConfig::setEnableBrowserSearch(bool enable)
{
    (void)_container.setBoolean(Keys::kEnableBrowserSearch, enable);
}
void WizardConfig::setEnableRegistrySearch(bool enable)
{
    (void)_container.setBoolean(Keys::kEnableRegistrySearch, enable);
}
void WizardConfig::setEnableDirectConnect(bool enable)
{
    (void)_container.setBoolean(Keys::kEnableDirectConnect, enable);
}
void WizardConfig::setUserProxy(const QvContainer& userProxy)
{
    (void)_container.setContainer(Keys::kUserProxy, userProxy);
}

// The getters alone answer false both for a switch set off and for a missing one, so these checks
// tell the two apart.
bool WizardConfig::hasEnableDPD() const { return _has(Keys::kEnableDPD); }
bool WizardConfig::hasEnableWpad() const { return _has(Keys::kEnableWpad); }
bool WizardConfig::hasEnablePac() const { return _has(Keys::kEnablePac); }
bool WizardConfig::hasEnableInternalPacParser() const { return _has(Keys::kEnableInternalPacParser); }
bool WizardConfig::hasEnableExternalPacParser() const { return _has(Keys::kEnableExternalPacParser); }
bool WizardConfig::hasEnableBrowserSearch() const { return _has(Keys::kEnableBrowserSearch); }
bool WizardConfig::hasEnableRegistrySearch() const { return _has(Keys::kEnableRegistrySearch); }
bool WizardConfig::hasEnableDirectConnect() const { return _has(Keys::kEnableDirectConnect); }
bool WizardConfig::hasUserProxy() const { return _has(Keys::kUserProxy); }

void WizardConfig::applyToCdaSettings(const std::shared_ptr<IWizCdaSettingsSetter>& settings) const
{
    // A null setter leaves the call doing nothing.
    if (!settings) return;
    if (hasUserProxy()) {
        // Copied into a local because the view binds a non-const reference, which the temporary
        // from getUserProxy cannot give.
        QvContainer userProxy = getUserProxy();
        (void)settings->setUserProxy(WizardConfig(userProxy).toProxyDef());
    }
    // A member of another kind passes its has-check, logs a warning in its getter and is copied as
    // 0.
    if (hasEnableDPD()) (void)settings->setEnableDPD(byteOf(getEnableDPD()));
    if (hasEnableWpad()) (void)settings->setEnableWpad(byteOf(getEnableWpad()));
    if (hasEnablePac()) (void)settings->setEnablePac(byteOf(getEnablePac()));
    if (hasEnableInternalPacParser()) (void)settings->setEnableInternalPacParser(byteOf(getEnableInternalPacParser()));
    if (hasEnableExternalPacParser()) (void)settings->setEnableExternalPacParser(byteOf(getEnableExternalPacParser()));
    if (hasEnableBrowserSearch()) (void)settings->setEnableBrowserSearch(byteOf(getEnableBrowserSearch()));
    if (hasEnableRegistrySearch()) (void)settings->setEnableRegistrySearch(byteOf(getEnableRegistrySearch()));
    if (hasEnableDirectConnect()) (void)settings->setEnableDirectConnect(byteOf(getEnableDirectConnect()));
}

// --- "UserProxy"

int32 WizardConfig::getType() const { return _getInt32(Keys::kType); }
QvString WizardConfig::getAddress() const { return _getString(Keys::kAddress); }
// The address bits travel as an int32; toProxyDef casts them to Ipv4Address.
int32 WizardConfig::getIpv4() const { return _getInt32(Keys::kIpv4); }
QvString WizardConfig::getIpv6() const { return _getString(Keys::kIpv6); }
int32 WizardConfig::getPort() const { return _getInt32(Keys::kPort); }

void WizardConfig::setType(int32 type) { (void)_container.setInt32(Keys::kType, type); }
void WizardConfig::setAddress(const QvString& address) { (void)_container.setString(Keys::kAddress, address); }
// Stored as given; only toProxyDef cuts it to 16 bits.
void WizardConfig::setPort(int32 port) { (void)_container.setInt32(Keys::kPort, port); }

sockets::jinet::JProxyDef WizardConfig::toProxyDef() const
{
    sockets::jinet::JProxyDef proxy;
    // The number is cast as it stands; a missing "Type" gives the type of value 0.
    proxy.type = static_cast<sockets::jinet::JProxyType>(getType());
    proxy.host = getAddress();
    proxy.ipv4 = static_cast<sockets::jscheduler::Ipv4Address>(getIpv4());
    const QvString ipv6Text = getIpv6();
    QvMemBlock ipv6;
    // The empty check spares the decode; 16 bytes come from 24 base64 characters ending in "==",
    // while any other decoded size leaves the address as constructed.
    if (ipv6Text.getLength() > 0 && QvBase64::decode(ipv6, ipv6Text).succeeded() &&
        ipv6.getSize() == proxy.ipv6.size()) {
        std::copy_n(ipv6.getData(), proxy.ipv6.size(), proxy.ipv6.begin());
    }
    // 8080 stays 8080, 65616 (65536 + 80) becomes 80 and -1 becomes 65535.
    proxy.port = static_cast<uint16>(getPort() & 0xFFFF);
    return proxy;
}
