#pragma once
// What system the process runs on: the descriptive OS text for the log banner
// and the technical report, the English name of the user's language, the
// user's name, and the version, processor and WOW64 predicates that choose code
// paths. The version record comes from platform/system (OsVersion.h): on Linux
// it is an NT 10.0 workstation record (every "or later" test holds) and the OS
// text is the real system's; injected Windows records get the Windows text.
//
// The record is read once per process (thread-safe) and never refreshed. Every
// predicate answers false when the record cannot be had.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace QvPlatform {

// "Microsoft Windows ..." for a Windows record; on Linux the system's name and
// kernel, for example "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)".
QvString getOsVersionString();

// The English name of the user's language ("English", "German", ...); empty,
// with a warning logged, when it cannot be told.
QvString getLanguageString();

// The user's account name without its domain, or with the flag the display
// name. eNoError; with the flag, a user without a display name gives an empty
// name and eNoError; other failures eNotFound with the "GetUserNameEx" text and
// an empty name.
QvResult getUserName(QvString& name, bool displayName);

// Reads the version record once; false when it cannot be had (tried again on
// the next call).
bool loadVersionInfo();

bool isWindows2000(bool orLater);
bool isXP(bool orLater);
bool isServer2003(bool orLater);
// isServer2003(false) && isX64(), the platform whose performance counter is
// not trusted, with one look at the version record (the clocks ask on every
// reading).
bool isServer2003OnX64();
bool isVista(bool orLater);

// GetNativeSystemInfo's processor architecture (9 x64, 6 Itanium, 12 ARM64, ...).
uint16 getNativeProcessorArchitecture();
bool isX64();
bool isItanium();
// A 64-bit machine: x64, Itanium or ARM64 (whose registry has both views too).
bool is64BitMachine();

bool isWow64Process();

// Forgets the record so that the next call reads it again (tests that inject
// a version record).
void resetVersionInfoForTesting();

} // namespace QvPlatform
