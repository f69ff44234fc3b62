/*
 * Owns one descriptor, with -1 meaning none: reset and destruction close it, and release hands it
 * back without closing so another owner or a move can take it.
 */
#include "platform/registry/UniqueFd.h"

#include <unistd.h>

namespace platform::registry {

UniqueFd::~UniqueFd()
{
    reset();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int UniqueFd::release() noexcept
{
    const int fd = _fd;
    _fd = -1;
    return fd;
}

void UniqueFd::reset(int fd) noexcept
{
    if (_fd >= 0) {
        ::close(_fd);
    }
    _fd = fd;
}

}  // namespace platform::registry
