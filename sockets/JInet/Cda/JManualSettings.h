#pragma once
// The two switches under "ConnectionInfo/Manual" that decide which detection
// phases run: "Enabled" (the manual entries are in force when it reads as non-zero)
// and "Use" (2: the manual entries alone, without connection detection; read only
// when enabled, absent reads as 1). A plain record; read again before each run.

#include <memory>

namespace sockets::jinet {

class JInetConfig;

class JManualSettings
{
public:
    // Opens the registry key; without one, read leaves the defaults.
    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    // Back to the defaults (not enabled, detection in use), then the registry's values.
    void read();

    bool isEnabled() const { return _enabled; }
    bool useCda() const { return _useCda; }

private:
    std::shared_ptr<JInetConfig> _config;
    bool _enabled = false;
    bool _useCda = true;
};

} // namespace sockets::jinet
