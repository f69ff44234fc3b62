#pragma once
// Firefox's preferences: "prefs.js" of the default profile of
// JMozillaProfiles::getFirefoxFolder.

#include "sockets/JInet/Sniff/JSettingsMozillaBase.h"

namespace sockets::jinet {

class JSettingsFirefox final : public JSettingsMozillaBase
{
public:
    QvString findPrefs() override;
    const QvChar* getName() const override { return u"Firefox"; }
};

} // namespace sockets::jinet
