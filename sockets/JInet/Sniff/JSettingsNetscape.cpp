/*
 * Builds the Netscape prefs.js path from the profile list, and falls back to the registry lookup
 * only when the list yields an empty profile. The path, which is empty when both fail, is logged
 * at level 0 and returned.
 */
#include "sockets/JInet/Sniff/JSettingsNetscape.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Sniff/JMozillaProfiles.h"

namespace sockets::jinet {

QvString JSettingsNetscape::findPrefs()
{
    QvString profile = JMozillaProfiles::findNetscapeProfileFromList();
    if (profile.getLength() == 0) profile = JMozillaProfiles::findNetscapeProfileFromRegistry();
    const QvString path = prefsPathOf(profile);
    QvDebug::logMessage(0, u"sockets::jinet::JSettingsNetscape::findPrefs()", nullptr,
                        u"JSettingsNetscape::_findPrefs: %s", path.getText());
    return path;
}

} // namespace sockets::jinet
