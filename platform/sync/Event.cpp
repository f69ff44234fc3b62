/*
 * Win32-style event: set raises the flag under the state lock and wakes waiters; the wait hooks
 * read the flag and clear it on acquire when auto reset.
 */
#include "platform/sync/Event.h"

namespace platform::sync {

Created<Event> Event::create(std::u16string_view name, bool manualReset, bool initiallySet)
{
    return NameTable::instance().createOrOpen<Event>(
        name, [&] { return std::make_shared<Event>(manualReset, initiallySet); });
}

Event::Event(bool manualReset, bool initiallySet) : _manualReset(manualReset), _set(initiallySet) {}

void Event::set()
{
    std::lock_guard guard(_stateLock);
    // Already set: no change, so no waiters are woken again.
    if (_set) return;
    _set = true;
    _wakeWaiters();
}

void Event::reset()
{
    std::lock_guard guard(_stateLock);
    _set = false;
}

bool Event::_isSignalledFor(uint32_t) const
{
    return _set;
}

bool Event::_acquireFor(uint32_t)
{
    if (!_manualReset) _set = false;
    return false;
}

} // namespace platform::sync
