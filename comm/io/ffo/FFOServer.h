#pragma once
// One gateway server of a fail-over group: its channel lists, whether it is
// enabled, and the cookie every connection to the active server presents (the
// first one seen is trusted and kept). Made only through the registry
// (createFFOServer); it leaves its group when it goes.
//
// The server has its own lock; it tells the group and its listener outside it.

#include <memory>
#include <mutex>

#include "comm/io/ffo/FFOTypes.h"

namespace comm::io::ffo {

class FFOGroup;

class FFOServer final : public std::enable_shared_from_this<FFOServer>
{
public:
    enum State : int32
    {
        kNotInGroup = 0,
        kDisabled = 1,
        kEnabled = 2,
        kActive = 3,
    };

    FFOServer(FFOServerList lists, bool enabled, std::shared_ptr<IFFOServerListener> listener);
    ~FFOServer();
    FFOServer(const FFOServer&) = delete;
    FFOServer& operator=(const FFOServer&) = delete;

    // Leaves any former group and joins this one (which may activate it).
    void attach(const std::shared_ptr<FFOGroup>& group);
    void setEnabled(bool enabled);
    int32 getState() const;

    // Used by the group.
    bool checkCookie(int32 cookie);
    // Tells the listener (0 refused, 1 cookie mismatch) and leaves the group.
    void revoked(int32 reason);
    void activeChanged(bool active);

    const FFOServerList& lists() const { return _lists; }
    bool enabled() const;
    const QvString& ipsText() const { return _ipsText; }
    const QvString& ispsText() const { return _ispsText; }

private:
    std::shared_ptr<FFOGroup> _takeGroup();

    mutable std::mutex _lock;
    std::shared_ptr<FFOGroup> _group;
    bool _enabled;
    const std::shared_ptr<IFFOServerListener> _listener;
    const FFOServerList _lists;
    const QvString _ipsText;
    const QvString _ispsText;
    bool _cookieSet = false;
    int32 _cookie = 0;
};

} // namespace comm::io::ffo
