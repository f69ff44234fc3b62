#pragma once
// GetAdaptersInfo: the machine's network adapters with their type and hardware
// address, for the machine-bound key of the encrypted registry entries.
//
// The adapters come from the link-layer interfaces (LinkInterfaces.h):
// loopback is left out; ARPHRD_ETHER gives type 6 (Ethernet), or 71 (IEEE
// 802.11) for a wireless interface (see LinkKind); any other hardware type
// gives 1 (other). Bridges, veth pairs and container interfaces also report
// Ethernet and come and go, so the interfaces backed by a device
// (/sys/class/net/<name>/device) are listed first, each group in
// interface-index order: the first Ethernet adapter is then a physical one
// whenever the machine has one, and the key built from it stays the same.
//
// Unlike the Windows call there is no caller buffer to size: the adapters are
// handed out as a vector.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/LinkInterfaces.h"

namespace platform::net {

inline constexpr std::uint32_t kAdapterTypeOther = 1;      // MIB_IF_TYPE_OTHER
inline constexpr std::uint32_t kAdapterTypeEthernet = 6;   // MIB_IF_TYPE_ETHERNET
inline constexpr std::uint32_t kAdapterTypeIeee80211 = 71;  // IF_TYPE_IEEE80211
inline constexpr std::uint32_t kErrorNoData = 232;         // ERROR_NO_DATA

struct AdapterInfo
{
    std::uint32_t index = 0;
    std::string name;
    std::uint32_t type = kAdapterTypeOther;
    std::vector<std::uint8_t> address;
};

// What the interface folder /sys/class/net/<name> tells of an interface.
struct LinkKind
{
    // A "device" entry, and the folder is not one of /sys/devices/virtual/net.
    bool hasDevice = false;
    // A "wireless" or "phy80211" entry.
    bool isWireless = false;
    // A tun or tap interface (a "tun_flags" entry).
    bool isTunnel = false;
    // "DEVTYPE=bluetooth" in its "uevent".
    bool isBluetooth = false;

    // A network card of the machine: backed by a device and not a Bluetooth link.
    bool isPhysical() const { return hasDevice && !isBluetooth; }
    // Made by software (a tunnel, a bridge, a VPN client's link).
    bool isVirtual() const { return !hasDevice || isTunnel; }
};

// The kind of an interface from its folder under sysClassNet (normally
// /sys/class/net); an interface without a folder has no entry of any kind.
LinkKind linkKindOf(const LinkInterface& link, const std::filesystem::path& sysClassNet);

// Classifies an interface; the machine's classifier is linkKindOf over
// /sys/class/net. Tests give their own (every link a test can make is virtual).
using LinkClassifier = std::function<LinkKind(const LinkInterface& link)>;
LinkClassifier machineLinkClassifier();

// Answers 0 and the adapters, ERROR_NO_DATA (232, adapters emptied) when there
// is none, or the source's Win32 error (adapters untouched).
std::uint32_t getAdaptersInfo(std::vector<AdapterInfo>& adapters);
using GetAdaptersInfoFunction = std::uint32_t (*)(std::vector<AdapterInfo>& adapters);

// The adapters of a list of link interfaces, typed and ordered as described
// above, with the interface folders under sysClassNet (normally /sys/class/net).
std::vector<AdapterInfo> adaptersOf(const std::vector<LinkInterface>& interfaces,
                                    const std::filesystem::path& sysClassNet);

// Where getAdaptersInfo takes its adapters from: by default the machine's
// interfaces. A source answers 0 and the adapters, or a Win32 error. Tests
// inject one; an empty source restores the machine's. Answers the previous one
// (empty when it was the machine's).
using AdapterSource = std::function<std::uint32_t(std::vector<AdapterInfo>& adapters)>;
AdapterSource setAdapterSourceForTesting(AdapterSource source);

}  // namespace platform::net
