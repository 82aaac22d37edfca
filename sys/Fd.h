// A descriptor of the system's, owned: closed on every path. A file the program makes for the
// records' data is worked on through the descriptor that made it, never again through its name,
// which someone who can write to the folder could have replaced meanwhile. (sys/ holds what the
// program asks of a POSIX system: descriptors, accounts and groups, the mount table.)
#pragma once

#include <unistd.h>

#include <utility>

namespace sys {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace sys
