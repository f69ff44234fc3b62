#pragma once
// Sole owner of a file descriptor; closes it on destruction.

namespace platform::registry {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : _fd(fd) {}
    ~UniqueFd();

    UniqueFd(UniqueFd&& other) noexcept : _fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return _fd; }
    bool isValid() const noexcept { return _fd >= 0; }
    int release() noexcept;
    void reset(int fd = -1) noexcept;

private:
    int _fd = -1;
};

}  // namespace platform::registry
