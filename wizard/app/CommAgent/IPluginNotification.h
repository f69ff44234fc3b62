#pragma once
// An interface a plugin may answer to hear the host's notifyPlugins texts.

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/app/CommAgent/InterfaceId.h"

class IPluginNotification
{
public:
    static constexpr InterfaceId kInterfaceId{0xcad24bd5, 0x87c7b068, 0xeab0b32f, 0x9d7ec57b};

    virtual ~IPluginNotification() = default;

    // The host ignores the answer.
    virtual QvResult notify(const QvChar* text, int32 value) = 0;
};
