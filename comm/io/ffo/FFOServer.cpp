/*
 * Holds one gateway server's state for its fail-over group and passes group decisions on to its
 * listener. attach, setEnabled and the destructor tell the group about changes; the group calls
 * checkCookie, revoked and activeChanged back. The group pointer is taken or copied under _lock
 * and every call out is made after the lock is released.
 */
#include "comm/io/ffo/FFOServer.h"

#include "comm/io/ffo/FFOGroup.h"
#include "comm/logging/Log.h"

namespace comm::io::ffo {

FFOServer::FFOServer(FFOServerList lists, bool enabled, std::shared_ptr<IFFOServerListener> listener)
    : _enabled(enabled),
      _listener(std::move(listener)),
      _lists(std::move(lists)),
      _ipsText(joinedText(_lists.ips)),
      _ispsText(joinedText(_lists.isps))
{
}

FFOServer::~FFOServer()
{
    // _takeGroup empties the pointer first, so removeServer runs at most once across the
    // destructor and revoked.
    if (const auto group = _takeGroup()) group->removeServer(this);
}

std::shared_ptr<FFOGroup> FFOServer::_takeGroup()
{
    std::lock_guard<std::mutex> guard(_lock);
    return std::move(_group);
}

void FFOServer::attach(const std::shared_ptr<FFOGroup>& group)
{
    // Leaves the former group before the new pointer is stored, so the server is never a member of
    // two groups.
    if (const auto former = _takeGroup()) former->removeServer(this);
    {
        std::lock_guard<std::mutex> guard(_lock);
        _group = group;
    }
    group->addServer(shared_from_this());
}

void FFOServer::setEnabled(bool enabled)
{
    std::shared_ptr<FFOGroup> group;
    {
        std::lock_guard<std::mutex> guard(_lock);
        _enabled = enabled;
        group = _group;
    }
    if (group) group->serverStateChanged(this, enabled);
}

bool FFOServer::enabled() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _enabled;
}

int32 FFOServer::getState() const
{
    std::shared_ptr<FFOGroup> group;
    bool enabled = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        group = _group;
        enabled = _enabled;
    }
    if (!group) return kNotInGroup;
    // Activeness is decided by the group, so a disabled server can still report kActive until the
    // group deactivates it.
    if (group->activeServer().get() == this) return kActive;
    return enabled ? kEnabled : kDisabled;
}

bool FFOServer::checkCookie(int32 cookie)
{
    std::lock_guard<std::mutex> guard(_lock);
    // The first cookie seen is stored and accepted; after that only an equal cookie passes, and a
    // different one is logged and refused.
    if (!_cookieSet) {
        _cookieSet = true;
        _cookie = cookie;
        logging::log(0, u"Setting cookie for active server: cookie=%d, ips=%s, isps=%s", cookie, _ipsText.getText(),
                     _ispsText.getText());
        return true;
    }
    if (cookie == _cookie) return true;
    logging::log(0, u"Cookie for active server differs: old=%d, new=%d, ips=%s, isps=%s", _cookie, cookie,
                 _ipsText.getText(), _ispsText.getText());
    return false;
}

void FFOServer::revoked(int32 reason)
{
    // The listener hears of the revocation before the server leaves its group.
    if (_listener) _listener->revoked(reason);
    if (const auto group = _takeGroup()) group->removeServer(this);
}

void FFOServer::activeChanged(bool active)
{
    if (_listener) _listener->activeChanged(active);
}

} // namespace comm::io::ffo
