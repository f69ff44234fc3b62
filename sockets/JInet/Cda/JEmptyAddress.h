#pragma once
// The address a detection run reports when no gateway address worked: the
// configuration's resolver, no host name, no IP.

#include <memory>

namespace sockets::jinet {

class JAddress;
class JInetConfig;

std::shared_ptr<JAddress> makeEmptyAddress(const std::shared_ptr<JInetConfig>& config);

} // namespace sockets::jinet
