/*
 * Implements the configuration service: a checked parameter table, once-only slots for the
 * services the instance installs, the creator lists and helpers handed out to the rest of the
 * library, and fallbacks for product settings asked for before a product configuration exists.
 * Each parameter is checked against its own index's rule before it is stored, and text forms are
 * turned into numbers first. Each service setter refuses a second service, and handing out any
 * creator list first binds the creators' shared reference to this configuration's owner.
 */
#include "sockets/JInet/Interface/JInetConfig.h"

#include <array>
#include <limits>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"
#include "sockets/JInet/Interface/IJInetLinkConnectMonitor.h"
#include "sockets/JInet/Interface/IJInetPersistentStorage.h"
#include "sockets/JInet/Interface/IJInetProductConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JInet/Interface/JUdpSocketCreator.h"
#include "sockets/JScheduler/JAsyncSemaphore.h"
#include "sockets/ServerDomainSuffix.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kSetParameterFunction = u"sockets::jinet::JInetConfig::setParameter()";

// The table is indexed like _parameters, so the name at an index belongs to the IJInetParam
// parameter with that index.
constexpr std::array<const QvChar*, IJInetParam::kParameterCount> kParameterNames = {
    u"customParam_WpadUsage",         u"customParam_WpadFreq",         u"customParam_ForceMultProv",
    u"customParam_DisablePacWinHttp", u"customParam_DisablePacParsing", u"wizardParam_AllowPACparsing",
    u"wizardParam_AllowPort443",      u"customParam_UseHTTP10",
};

// The value rules per index: kWpadUsage takes 0 to 2, kWpadFreq takes any value from 5 up with no
// upper limit, and every other parameter takes only 0 or 1.
bool isParameterValueAccepted(int32 index, int32 value)
{
    switch (index) {
    case IJInetParam::kWpadUsage:
        return value >= 0 && value <= 2;
    case IJInetParam::kWpadFreq:
        return value >= 5;
    default:
        return value == 0 || value == 1;
    }
}

// A whole text of an optional sign and decimal digits within int32.
bool parseDecimal(const QvString& text, int32& value)
{
    const QvChar* character = text.getText();
    if (character == nullptr)
        return false;
    const bool negative = *character == u'-';
    if (*character == u'-' || *character == u'+')
        ++character;
    if (*character == 0)
        return false;
    // The magnitude is kept in 64 bits and capped at one past the int32 maximum, so "-2147483648"
    // is accepted while "2147483648" and "+2147483648" fail at the final check. A lone sign, an
    // empty text or any non-digit also fails.
    int64 magnitude = 0;
    for (; *character != 0; ++character) {
        if (*character < u'0' || *character > u'9')
            return false;
        magnitude = magnitude * 10 + (*character - u'0');
        if (magnitude > int64(std::numeric_limits<int32>::max()) + 1)
            return false;
    }
    const int64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32>::max())
        return false;
    value = int32(signedValue);
    return true;
}

// Keeps the first service given for a slot.
template <typename Service>
int32 setOnce(std::shared_ptr<Service>& slot, std::shared_ptr<Service>& service)
{
    // The slot is checked before the service, so a second call answers eExists even with an empty
    // pointer; on any failure the caller's pointer is left as it was.
    if (slot)
        return QvError::eExists;
    if (!service)
        return QvError::eNullPointer;
    slot = std::move(service);
    return QvError::eNoError;
}

} // namespace

JInetConfig::~JInetConfig() = default;

int32 JInetConfig::getServiceId() const
{
    // The configuration answers with the eConfiguration service id, the same id the installer
    // registers it under.
    return JInetServiceId::eConfiguration;
}

// --- Parameters ---

int32 JInetConfig::setParameter(int32 index, int32 value)
{
    if (index < 0 || index >= kParameterCount)
        return QvError::eBadIndex;
    if (!isParameterValueAccepted(index, value)) {
        // A rejected value is logged with its index and leaves the stored value unchanged.
        QvDebug::logMessage(0, kSetParameterFunction, nullptr, u"%s: %d=%d", kSetParameterFunction, index, value);
        return QvError::eBadParameter;
    }
    _parameters[index] = value;
    return QvError::eNoError;
}

int32 JInetConfig::setParameterText(int32 index, const QvString& text)
{
    int32 value = 0;
    // Only the exact texts "Off" and "On" are taken as words; anything else must be a whole
    // decimal, so "on" fails. Example: "On" for kWpadFreq becomes 1 and then fails its range check
    // with eBadParameter.
    if (text == QvString(u"Off"))
        value = 0;
    else if (text == QvString(u"On"))
        value = 1;
    else if (!parseDecimal(text, value))
        return index < 0 || index >= kParameterCount ? QvError::eBadIndex : QvError::eBadParameter;
    // Parsed values go through setParameter, so the index and range checks are the same as for
    // numbers; text that does not parse still reports a bad index ahead of a bad parameter.
    return setParameter(index, value);
}

int32 JInetConfig::getParameter(int32 index) const
{
    // An index outside the table reads as 0, the same as a stored 0.
    return index >= 0 && index < kParameterCount ? _parameters[index] : 0;
}

std::span<const QvChar* const> JInetConfig::getParameterNames() const
{
    return kParameterNames;
}

// --- Services ---

int32 JInetConfig::setIoMonitorSource(std::shared_ptr<IJInetIoMonitorSource> source)
{
    return setOnce(_ioMonitorSource, source);
}

int32 JInetConfig::setFakeSslConnectorFactory(std::shared_ptr<ISslConnectorFactory> factory)
{
    return setOnce(_fakeSslConnectorFactory, factory);
}

int32 JInetConfig::setSslConnectorFactory(std::shared_ptr<ISslConnectorFactory> factory)
{
    return setOnce(_sslConnectorFactory, factory);
}

int32 JInetConfig::setPersistentStorage(std::shared_ptr<IJInetPersistentStorage> storage)
{
    const int32 code = setOnce(_persistentStorage, storage);
    // The storage access is given the storage only when it is newly stored, never on eExists or
    // eNullPointer.
    if (code == QvError::eNoError)
        _storageAccess.setStorage(_persistentStorage);
    return code;
}

int32 JInetConfig::setProductConfig(std::shared_ptr<IJInetProductConfig> productConfig)
{
    const int32 code = setOnce(_productConfig, productConfig);
    if (code == QvError::eNoError)
        _storageAccess.setProductConfig(_productConfig);
    return code;
}

int32 JInetConfig::setLinkConnectMonitor(std::shared_ptr<IJInetLinkConnectMonitor> monitor)
{
    if (_linkConnectMonitor)
        return QvError::eExists;
    if (!monitor)
        return QvError::eNullPointer;
    // The monitor is given this configuration as a plain pointer before it takes the slot; a
    // refused monitor is never given it.
    monitor->setConfig(this);
    _linkConnectMonitor = std::move(monitor);
    return QvError::eNoError;
}

int32 JInetConfig::setAddressResolver(std::shared_ptr<IAddressResolver> resolver)
{
    return setOnce(_addressResolver, resolver);
}

std::shared_ptr<IJInetIoMonitorSource> JInetConfig::getIoMonitorSource() const
{
    return _ioMonitorSource;
}

std::shared_ptr<ISslConnectorFactory> JInetConfig::getFakeSslConnectorFactory() const
{
    return _fakeSslConnectorFactory;
}

std::shared_ptr<ISslConnectorFactory> JInetConfig::getSslConnectorFactory() const
{
    return _sslConnectorFactory;
}

std::shared_ptr<IJInetPersistentStorage> JInetConfig::getPersistentStorage() const
{
    return _persistentStorage;
}

std::shared_ptr<IJInetProductConfig> JInetConfig::getProductConfig() const
{
    return _productConfig;
}

std::shared_ptr<IJInetLinkConnectMonitor> JInetConfig::getLinkConnectMonitor() const
{
    return _linkConnectMonitor;
}

std::shared_ptr<IAddressResolver> JInetConfig::getAddressResolver() const
{
    return _addressResolver;
}

bool JInetConfig::hasFakeSslConnectorFactory() const
{
    return _fakeSslConnectorFactory != nullptr;
}

bool JInetConfig::hasSslConnectorFactory() const
{
    return _sslConnectorFactory != nullptr;
}

bool JInetConfig::hasLinkConnectMonitor() const
{
    return _linkConnectMonitor != nullptr;
}

void JInetConfig::_bindCreatorReference() const
{
    // Once the reference is bound, later calls return at once; JInetConfigReference::bind itself
    // also keeps only the first owner.
    if (_creatorReference->bound())
        return;
    // Empty until a shared pointer owns this configuration. The configuration
    // itself was made non-const: the creators may hand it on as such.
    if (const std::shared_ptr<const JInetConfig> owner = weak_from_this().lock())
        _creatorReference->bind(std::const_pointer_cast<JInetConfig>(owner));
}

std::shared_ptr<const JInetConfig::SnifferCreatorList> JInetConfig::getSnifferCreators() const
{
    // Each creator getter binds first, so any creator handed out works over the owning pointer if
    // one exists by then.
    _bindCreatorReference();
    return _snifferCreators;
}

std::shared_ptr<const JInetConfig::SnifferCreatorList> JInetConfig::getDirectSnifferCreators() const
{
    _bindCreatorReference();
    return _directSnifferCreators;
}

const std::shared_ptr<IProxySnifferCreator>& JInetConfig::getSnmpSnifferCreator() const
{
    _bindCreatorReference();
    return _snmpSnifferCreator;
}

const JInetConfig::ScriptProcessorCreatorList& JInetConfig::getScriptProcessorCreators() const
{
    _bindCreatorReference();
    return _scriptProcessorCreators;
}

JInetStorageAccess& JInetConfig::getStorageAccess()
{
    return _storageAccess;
}

JWpadExecutor& JInetConfig::getWpadExecutor()
{
    return _wpadExecutor;
}

const std::shared_ptr<jscheduler::JAsyncSemaphore>& JInetConfig::getConnectSemaphore() const
{
    return _connectSemaphore;
}

// --- Product settings ---

const IJInetProductConfig* JInetConfig::_requireProductConfig(const char* function) const
{
    if (_productConfig)
        return _productConfig.get();
    // The assertion text names the asking function, which each product setting passes in as
    // __func__.
    QvDebug::logAssertionBuffer(nullptr, 0, u"%s", QvDebug::locationText(__FILE__, __LINE__, function).getText(),
                                u"The product configuration is not installed");
    return nullptr;
}

int32 JInetConfig::getRegistryRoot() const
{
    // No valid root without a product: entries opened with it fail instead of
    // landing under some other root.
    const IJInetProductConfig* product = _requireProductConfig(__func__);
    return product ? product->getRegistryRoot() : -1;
}

const QvString& JInetConfig::getRegistryKey() const
{
    // A static empty text, so the returned reference stays valid after the call.
    static const QvString noText;
    const IJInetProductConfig* product = _requireProductConfig(__func__);
    return product ? product->getRegistryKey() : noText;
}

const QvString& JInetConfig::getProductUrl() const
{
    static const QvString noText;
    const IJInetProductConfig* product = _requireProductConfig(__func__);
    return product ? product->getProductUrl() : noText;
}

bool JInetConfig::disableSystemCredentials() const
{
    // Without a product the user's own credentials are not offered.
    const IJInetProductConfig* product = _requireProductConfig(__func__);
    return product ? product->disableSystemCredentials() : true;
}

bool JInetConfig::useSslForDirect() const
{
    const IJInetProductConfig* product = _requireProductConfig(__func__);
    return product ? product->useSslForDirect() : false;
}

QvString JInetConfig::getDomainSuffix() const
{
    // Each call makes a new text from the wide form of the shared server domain suffix.
    return QvString(sockets::kServerDomainSuffixWide);
}

// --- Socket creators ---

std::shared_ptr<jscheduler::IJSocketCreator> JInetConfig::createTcpSocketCreator(bool reuseAddress) const
{
    // Each call makes a separate creator; the reuse flag goes only to the TCP creator, and both
    // kinds are given _ioMonitorSource.
    return std::make_shared<JTcpSocketCreator>(reuseAddress, _ioMonitorSource);
}

std::shared_ptr<jscheduler::IJSocketCreator> JInetConfig::createUdpSocketCreator() const
{
    return std::make_shared<JUdpSocketCreator>(_ioMonitorSource);
}

} // namespace sockets::jinet
