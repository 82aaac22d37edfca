/*
 * Points file descriptor 2 at a temporary file for the object's life, and puts the earlier target
 * back when it ends.
 */
#include "StderrCapture.h"

#include <stdexcept>

#include <unistd.h>

namespace test {

StderrCapture::StderrCapture() : file_(std::tmpfile())
{
    if (!file_)
        throw std::runtime_error("no temporary file for standard error");
    // Flushed first, so output buffered before the capture still reaches the old target.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::fclose(file_);
}

std::string StderrCapture::text() const
{
    std::fflush(stderr);
    std::string all;
    char buffer[4096];
    const int fd = ::fileno(file_);
    for (off_t at = 0;;) {
        // pread leaves the shared file offset where it is, so later writes to standard error keep
        // appending.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0)
            break;
        all.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return all;
}

} // namespace test
