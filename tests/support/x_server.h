#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace brindle::test {

/// A private X server (Xvfb) for the life of the object, on a display number it picks itself.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !display_.isEmpty(); }
    /// ":N"
    QByteArray display() const { return display_; }

private:
    pid_t pid_ = -1;
    QByteArray display_;
};

} // namespace brindle::test
