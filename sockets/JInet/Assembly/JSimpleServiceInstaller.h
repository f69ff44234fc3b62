#pragma once
// An installer that installs a list of services and installers in list order and stops
// at the first failure. The default installer chain is one of these.

#include <memory>
#include <vector>

#include "sockets/JInet/Interface/IJInetSimpleServiceInstaller.h"

namespace sockets::jinet {

class JSimpleServiceInstaller : public IJInetSimpleServiceInstaller
{
public:
    JSimpleServiceInstaller() = default;
    JSimpleServiceInstaller(const JSimpleServiceInstaller&) = delete;
    JSimpleServiceInstaller& operator=(const JSimpleServiceInstaller&) = delete;

    int32 getServiceId() const override;
    // The host's install of every entry in order; the first code above eNoError stops the
    // run and is answered, else eNoError.
    int32 install(IJInetServiceHost& host) override;
    int32 add(const std::shared_ptr<IJInetService>& service) override;

    // The entries in install order.
    const std::vector<std::shared_ptr<IJInetService>>& getEntries() const { return _entries; }

private:
    std::vector<std::shared_ptr<IJInetService>> _entries;
};

} // namespace sockets::jinet
