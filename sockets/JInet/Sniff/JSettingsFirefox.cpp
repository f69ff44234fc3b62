/*
 * Finds the Firefox profile through JMozillaProfiles::findFirefoxProfile and turns it into the
 * path of its prefs.js with prefsPathOf. It logs that path at level 0 and returns it.
 */
#include "sockets/JInet/Sniff/JSettingsFirefox.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Sniff/JMozillaProfiles.h"

namespace sockets::jinet {

QvString JSettingsFirefox::findPrefs()
{
    const QvString path = prefsPathOf(JMozillaProfiles::findFirefoxProfile());
    QvDebug::logMessage(0, u"sockets::jinet::JSettingsFirefox::findPrefs()", nullptr,
                        u"CSettingsFirefox::_findPrefs: %s", path.getText());
    return path;
}

} // namespace sockets::jinet
