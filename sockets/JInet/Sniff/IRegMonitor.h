#pragma once
// One watched registry key: a name, the opened key (opened with notify access) and the
// listener told of each change under it. The key is closed when the monitor goes.

#include <memory>

#include "platform/registry/RegistryKey.h"

class QvString;

namespace sockets::jinet {

class IRegMonitorListener;

class IRegMonitor
{
public:
    virtual ~IRegMonitor() = default;
    virtual void setName(const QvString& name) = 0;
    virtual void setListener(const std::shared_ptr<IRegMonitorListener>& listener) = 0;
    // Takes over the opened key.
    virtual void setKey(platform::registry::RegistryKey key) = 0;
};

} // namespace sockets::jinet
