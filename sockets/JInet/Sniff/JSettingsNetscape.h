#pragma once
// Netscape's preferences: "prefs.js" of the default profile of its profile list
// (JMozillaProfiles::getNetscapeFolder), else of the profile named in the old
// Mozilla registry.

#include "sockets/JInet/Sniff/JSettingsMozillaBase.h"

namespace sockets::jinet {

class JSettingsNetscape final : public JSettingsMozillaBase
{
public:
    QvString findPrefs() override;
    const QvChar* getName() const override { return u"Netscape"; }
};

} // namespace sockets::jinet
