// Takes standard error, where the program writes its diagnostics, into a file while it lives, so
// that a test can read what the administrator would read.
#pragma once

#include <cstdio>
#include <string>

namespace test {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written to standard error so far.
    std::string text() const;

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

} // namespace test
