#include "wizard/lib/Impl/WizCdaSettings.h"

namespace {

QvResult noError()
{
    return QvResult(QvError::eNoError);
}

} // namespace

QvResult WizCdaSettings::setUserProxy(const sockets::jinet::JProxyDef& proxy)
{
    _userProxy = proxy;
    _userProxy.type = static_cast<sockets::jinet::JProxyType>(proxy.getFlatType());
    return noError();
}

QvResult WizCdaSettings::setEnableDPD(uint8 enable)
{
    _enableDPD = enable;
    return noError();
}

QvResult WizCdaSettings::setEnableWpad(uint8 enable)
{
    _enableWpad = enable;
    return noError();
}

QvResult WizCdaSettings::setEnablePac(uint8 enable)
{
    _enablePac = enable;
    return noError();
}

QvResult WizCdaSettings::setEnableInternalPacParser(uint8 enable)
{
    _enableInternalPacParser = enable;
    return noError();
}

QvResult WizCdaSettings::setEnableExternalPacParser(uint8 enable)
{
    _enableExternalPacParser = enable;
    return noError();
}

QvResult WizCdaSettings::setEnableBrowserSearch(uint8 enable)
{
    _enableBrowserSearch = enable;
    return noError();
}

QvResult WizCdaSettings::setEnableRegistrySearch(uint8 enable)
{
    _enableRegistrySearch = enable;
    return noError();
}

QvResult WizCdaSettings::setEnableDirectConnect(uint8 enable)
{
    _enableDirectConnect = enable;
    return noError();
}
