/*
 * Lists the MAC addresses of Ethernet and wireless adapters as hex texts. It loads the IP helper
 * library for a single adapter query, then filters the adapters and formats each one in the order
 * received. The library lives only in the inner block, so it is freed before any formatting.
 */
#include "runtime/Code/QvHardwareInfo.h"

#include "platform/loader/IpHelperStandIn.h"
#include "platform/win32/Win32ErrorCodes.h"
#include "runtime/Code/QvLoadLibrary.h"

QvResult QvHardwareInfo::getMacAddresses(std::vector<QvString>& addresses)
{
    addresses.clear();

    std::vector<platform::net::AdapterInfo> adapters;
    // Starting at the not-supported code means a missing library or function reports that error,
    // because the call is then skipped.
    uint32 error = platform::win32::kErrorNotSupported;
    {
        // Loaded for this query only.
        QvLoadLibrary library(u"iphlpapi.dll", 0);
        const auto getAdaptersInfo = platform::loader::entryPointAs<platform::loader::iphlpapi::GetAdaptersInfoFunction>(
            library.getProcAddress("GetAdaptersInfo"));
        if (getAdaptersInfo != nullptr) error = getAdaptersInfo(adapters);
    }
    // Any nonzero error returns at once, with the list still empty.
    if (error != 0) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"GetAdaptersInfo", static_cast<int32>(error)),
                                       QV_LOCATION);
    }

    for (const platform::net::AdapterInfo& adapter : adapters) {
        if (adapter.type != platform::net::kAdapterTypeEthernet &&
            adapter.type != platform::net::kAdapterTypeIeee80211) {
            continue;
        }
        uint8 bytes[6] = {};
        // Copies at most six bytes; a shorter address keeps zeros, so a 4-byte address 0a 0b 0c 0d
        // gives 0a0b0c0d0000.
        for (std::size_t i = 0; i < sizeof bytes && i < adapter.address.size(); ++i) bytes[i] = adapter.address[i];
        QvString text;
        text.format(u"%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
        addresses.push_back(text);
    }
    return QvResult(QvError::eNoError);
}
