#include "platform/process/UniqueFd.h"

#include <unistd.h>

namespace platform::process {

UniqueFd::~UniqueFd()
{
    reset();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        reset();
        _fd = other.release();
    }
    return *this;
}

int UniqueFd::release()
{
    int fd = _fd;
    _fd = -1;
    return fd;
}

void UniqueFd::reset()
{
    if (_fd >= 0) {
        // The descriptor is gone after close even when it reports EINTR.
        ::close(_fd);
        _fd = -1;
    }
}

}  // namespace platform::process
