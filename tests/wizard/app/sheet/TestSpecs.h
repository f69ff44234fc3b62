/*
 * Builds shared spec views for the fake engine's scripts. specView copies a connection spec into a
 * newly owned shared ConnectionSpec and wraps it, and directSpec fills in the direct method, a
 * target port and flags before wrapping.
 */
#pragma once
// Connection specs for the page tests.

#include <memory>

#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"

namespace wizardsheet {

inline std::shared_ptr<WizConnectionSpecView> specView(const sockets::jinet::ConnectionSpec& spec)
{
    return std::make_shared<WizConnectionSpecView>(std::make_shared<sockets::jinet::ConnectionSpec>(spec));
}

// Flags default to 0, so directSpec(443) is a plain direct spec to port 443.
inline std::shared_ptr<WizConnectionSpecView> directSpec(uint16 port, uint32 flags = 0)
{
    sockets::jinet::ConnectionSpec spec;
    spec.method = sockets::jinet::ConnectionSpec::kMethodDirect;
    spec.targetPort = port;
    spec.flags = flags;
    return specView(spec);
}

}  // namespace wizardsheet
