#pragma once
// The executor's side towards its requests (JAcquireWpadUrlTask): each request
// reports here how it ended, on its requester's scheduler thread, and the
// executor passes the answer on to the requester.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class IWpadListener;

class IWpadUrlListener
{
public:
    virtual ~IWpadUrlListener() = default;
    virtual void onWpadUrl(IWpadListener& requester, const QvString& url) = 0;
    virtual void onWpadFailed(IWpadListener& requester, const QvResult& result) = 0;
    virtual void onWpadTimeout(IWpadListener& requester) = 0;
};

} // namespace sockets::jinet
