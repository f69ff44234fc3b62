#pragma once
// What the configuration's creators hold of it: a weak reference taken from the
// shared pointer that owns the configuration. The creators are made with the
// configuration, before anything owns it, so the reference is bound later, by
// the configuration itself once an owner exists; until then, and once the
// configuration is gone, it locks to nothing. Any thread.

#include <memory>
#include <mutex>

namespace sockets::jinet {

class JInetConfig;

class JInetConfigReference
{
public:
    JInetConfigReference() = default;
    // Bound at once, for a creator made over a configuration that is owned already.
    explicit JInetConfigReference(std::weak_ptr<JInetConfig> config) : _config(std::move(config)), _bound(true) {}

    // The first owned reference stays.
    void bind(const std::shared_ptr<JInetConfig>& owner)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        if (!_bound && owner) {
            _config = owner;
            _bound = true;
        }
    }
    bool bound() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _bound;
    }
    // Keeps the configuration alive while the caller holds the result.
    std::shared_ptr<JInetConfig> lock() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _config.lock();
    }

private:
    mutable std::mutex _mutex;
    std::weak_ptr<JInetConfig> _config;
    bool _bound = false;
};

} // namespace sockets::jinet
