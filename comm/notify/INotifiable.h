#pragma once
// Something that can be woken: a driver waiting for work, a consumer waiting for
// messages. Any thread may call notify.

namespace comm::notify {

class INotifiable
{
public:
    virtual ~INotifiable() = default;
    virtual void notify() = 0;
};

} // namespace comm::notify
