/*
 * Records the outcome of a blocking connect, whether a socket with its index or an error code, and
 * raises a done flag for the loop that waits on it.
 */
#pragma once
// The listener of a blocking connect: keeps the outcome for the loop that waits for it.

#include <memory>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/ISocketConnectListener.h"

namespace sockets::jinet {

class JConnectTracker final : public ISocketConnectListener
{
public:
    void connected(const std::shared_ptr<jscheduler::JSocket>& socket, int32 index) override
    {
        _socket = socket;
        _index = index;
        // A connect always records eNoError, whatever an earlier call may have left.
        _result = QvError::eNoError;
        _done = true;
    }
    // A failure leaves the socket null and the index at -1.
    void failed(int32 code) override
    {
        _result = code;
        _done = true;
    }

    bool isDone() const { return _done; }
    int32 getResult() const { return _result; }
    int32 getIndex() const { return _index; }
    const std::shared_ptr<jscheduler::JSocket>& getSocket() const { return _socket; }

private:
    bool _done = false;
    // This stays eUnexpected until an outcome arrives.
    int32 _result = QvError::eUnexpected;
    int32 _index = -1;
    std::shared_ptr<jscheduler::JSocket> _socket;
};

} // namespace sockets::jinet
