/*
 * Sets up and tears down process-wide runtime state in a fixed order. The settings reader goes in
 * first because the deadlock switch read later depends on it. The destructor undoes the steps
 * roughly in reverse.
 */
#include "runtime/Shared/Init/QvFoundationGlobals.h"

#include "platform/net/WinSockStartup.h"
#include "runtime/Code/CAdvapi32_Dll_Wow64.h"
#include "runtime/Code/CKernel32_Dll_XPOrLater.h"
#include "runtime/Code/QvPlatform.h"
#include "runtime/Registry/QvRegistryRuntimeSettings.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvDeadlockSettings.h"

namespace {

constexpr uint16 kWinSockVersion11 = 0x0101;

} // namespace

QvFoundationGlobals::QvFoundationGlobals()
{
    QvDebug::setRuntimeSettingReader(&QvRegistryRuntimeSettings::read);

    const QvResult loaded = QvLoadLibrary::loadLibrary(u"kernel32.dll", QvLoadLibrary::kSystemFolder, _kernel32);
    if (loaded.failed()) loaded.logDebug(u"QvFoundationGlobals: kernel32.dll");

    _previousFilter = QvDebug::installRuntimeHandlers();

    // The value stays zero when the read fails, so detection remains on unless the setting is
    // present and non-zero.
    int32 disableDeadlockDetection = 0;
    if (QvDebug::readRuntimeSetting(u"QvRT", u"DisableDeadlockDetection", disableDeadlockDetection) &&
        disableDeadlockDetection != 0) {
        QvDeadlockSettings::disableDeadlockDetection();
    }

    // Only the tables with users are built (see their headers).
    if (QvPlatform::isXP(true)) CKernel32_Dll_XPOrLater::get();
    if (QvPlatform::isWow64Process()) CAdvapi32_Dll_Wow64::get();

    // Its answer is not examined, as WinSock 1.1 start-up never was.
    _winSockStarted = platform::net::wsaStartup(kWinSockVersion11) == 0;
}

QvFoundationGlobals::~QvFoundationGlobals()
{
    // Cleanup is paired only with a start-up that answered 0.
    if (_winSockStarted) platform::net::wsaCleanup();
    QvDebug::removeRuntimeHandlers(_previousFilter);
    CAdvapi32_Dll_Wow64::destroy();
    CKernel32_Dll_XPOrLater::destroy();
    // A failed load left the handle null, so there is nothing to free.
    if (_kernel32 != nullptr) platform::loader::freeLibrary(_kernel32);
}
