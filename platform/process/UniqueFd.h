#pragma once
// Sole owner of one file descriptor, closed when the owner goes.

namespace platform::process {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : _fd(fd) {}
    ~UniqueFd();

    UniqueFd(UniqueFd&& other) noexcept : _fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }

    // Gives up ownership without closing.
    int release();
    // Closes the descriptor now (nothing when there is none).
    void reset();

private:
    int _fd = -1;
};

}  // namespace platform::process
