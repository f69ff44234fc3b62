#pragma once
// Told by a reader that more data can be read (readNext will not answer "nothing
// yet" any more). Called on the scheduler thread.

namespace sockets::jscheduler {

class IAsyncSourceReaderListener
{
public:
    virtual ~IAsyncSourceReaderListener() = default;
    virtual void onDataAvailable() = 0;
};

} // namespace sockets::jscheduler
