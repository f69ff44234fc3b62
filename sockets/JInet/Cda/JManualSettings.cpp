/*
 * Reads the manual switches from the storage's manual key, resetting both flags first so that a
 * missing configuration, a missing key or a failed read leaves the manual entries off and
 * detection on.
 */
#include "sockets/JInet/Cda/JManualSettings.h"

#include "runtime/Registry/QvRegEntry.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetStorageAccess.h"

namespace sockets::jinet {

namespace {
constexpr int32 kUseManualOnly = 2;
}

void JManualSettings::read()
{
    _enabled = false;
    _useCda = true;
    if (!_config) return;
    const std::shared_ptr<QvRegEntry> key = _config->getStorageAccess().openManual();
    if (!key) return;
    int32 enabled = 0;
    _enabled = key->getInt32(u"Enabled", enabled, 0).succeeded() && enabled != 0;
    if (!_enabled) return;
    int32 use = 1;
    key->getInt32(u"Use", use, 1);
    // Any value other than 2, for example 1 or 0, keeps detection in use.
    _useCda = use != kUseManualOnly;
}

} // namespace sockets::jinet
