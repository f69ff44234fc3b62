#pragma once
// Where the Firefox and Netscape profiles are, and which one is the default.
//
// The browsers keep their profiles in the user's home on Linux, not under the
// application-data folder (CSIDL 26, $XDG_CONFIG_HOME here) as on Windows, so
// the folders are taken from the home folder (CSIDL 40, $HOME):
//
//   Windows (application-data folder +)   Linux (home folder +)
//   /Mozilla/Firefox/profiles.ini          /.mozilla/firefox/profiles.ini
//   /Netscape/NSB/profiles.ini             /.netscape/NSB/profiles.ini
//   /Mozilla/registry.dat                  /.mozilla/registry.dat

#include <string_view>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class JMozillaProfiles
{
public:
    JMozillaProfiles() = delete;

    // The user's home folder (at most 260 characters); empty when unknown.
    static QvString getHomeFolder();
    // The folders that hold the browsers' "profiles.ini"; empty without a home.
    static QvString getFirefoxFolder();
    static QvString getNetscapeFolder();
    // The old Mozilla registry of Netscape profiles.
    static QvString getMozillaRegistryFile();

    // The default profile's folder listed in folder + "/profiles.ini": the first
    // section (other than "General") with a usable "Path", unless a later section
    // named "Default" gives one; relative paths ("IsRelative" not 0) are joined to
    // the folder. eNoError with the path (empty when no section gives one);
    // eNotFound "Mozilla registry list not found" when the list is missing.
    static QvResult readDefaultProfile(const QvString& folder, QvString& path);

    // Logged at level 0 with their result.
    static QvString findFirefoxProfile();
    static QvString findNetscapeProfileFromList();
    static QvString findNetscapeProfileFromRegistry();

    // The profile path of the bytes of a "registry.dat": the zero-terminated
    // UTF-8 text after the first "directory" and a zero byte; empty without one.
    static QvString parseMozillaRegistry(std::string_view bytes);
};

} // namespace sockets::jinet
