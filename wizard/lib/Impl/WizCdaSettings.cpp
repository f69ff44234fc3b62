/*
 * Stores the connection-detection settings. Each switch setter copies its byte through one helper,
 * and the proxy setter normalises the proxy type as it stores it.
 */
#include "wizard/lib/Impl/WizCdaSettings.h"

namespace {

QvResult noError()
{
    return QvResult(QvError::eNoError);
}

// Keeps the byte as given, so 2 or 255 reads back unchanged and counts as on.
QvResult assign(uint8& field, uint8 enable)
{
    field = enable;
    return noError();
}

} // namespace

QvResult WizCdaSettings::setUserProxy(const sockets::jinet::JProxyDef& proxy)
{
    _userProxy = proxy;
    // The whole-object copy above keeps the caller's type. This line overwrites it with the
    // flattened type, so the reader only ever sees the normalised value.
    _userProxy.type = static_cast<sockets::jinet::JProxyType>(proxy.getFlatType());
    return noError();
}

QvResult WizCdaSettings::setEnableDPD(uint8 enable) { return assign(_enableDPD, enable); }
QvResult WizCdaSettings::setEnableWpad(uint8 enable) { return assign(_enableWpad, enable); }
QvResult WizCdaSettings::setEnablePac(uint8 enable) { return assign(_enablePac, enable); }
QvResult WizCdaSettings::setEnableInternalPacParser(uint8 enable) { return assign(_enableInternalPacParser, enable); }
QvResult WizCdaSettings::setEnableExternalPacParser(uint8 enable) { return assign(_enableExternalPacParser, enable); }
QvResult WizCdaSettings::setEnableBrowserSearch(uint8 enable) { return assign(_enableBrowserSearch, enable); }
QvResult WizCdaSettings::setEnableRegistrySearch(uint8 enable) { return assign(_enableRegistrySearch, enable); }
QvResult WizCdaSettings::setEnableDirectConnect(uint8 enable) { return assign(_enableDirectConnect, enable); }
