#pragma once
// The script collector as the script sniffers see it: they hand it each proxy
// auto-configuration URL they find, with the score and the source bits of their
// source. Called on the scheduler thread of the discovery run.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Values/FidelityScore.h"

namespace sockets::jinet {

class IScriptSnifferListener
{
public:
    virtual ~IScriptSnifferListener() = default;
    virtual void add(const QvString& url, const FidelityScore& score, int32 sourceBits) = 0;
};

} // namespace sockets::jinet
