#pragma once

#include <QDir>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace brindle::test {

/// A loopback port that no other test hands out while this object lives, for code under test
/// (often a child process) that binds a port it is told.
///
/// Asking the kernel for a free port and closing it again is not enough: the next bind of port 0
/// anywhere on the machine may be given the same one before the code under test binds it. So the
/// ports come from below the kernel's ephemeral range, which it never hands out by itself, and
/// each is claimed by a lock on a file named for it that every test process shares; the lock
/// goes with the object (or the process). A port something already listens on is passed over.
class ReservedPort {
public:
    ReservedPort() {
        const int low = ephemeralLow();
        const int first = std::max(1024, low - 8000);
        const int span = low - first;
        if (span <= 0)
            throw std::runtime_error("ReservedPort: no ports below the ephemeral range");
        const QString folder = QDir::tempPath() + QStringLiteral("/brindle-test-ports-%1").arg(getuid());
        QDir().mkpath(folder);
        // Processes start at different places so that they rarely try each other's ports.
        const int start = int(getpid() % span);
        for (int step = 0; step < span; ++step) {
            const int port = first + (start + step * 7) % span;
            const QByteArray path = (folder + QStringLiteral("/%1").arg(port)).toLocal8Bit();
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && bindable(port)) {
                port_ = port;
                lock_ = fd;
                return;
            }
            ::close(fd);
        }
        throw std::runtime_error("ReservedPort: every port is taken");
    }
    ~ReservedPort() {
        if (lock_ >= 0)
            ::close(lock_);
    }
    ReservedPort(ReservedPort&& other) noexcept
        : port_(other.port_), lock_(std::exchange(other.lock_, -1)) {}
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    ReservedPort& operator=(ReservedPort&&) = delete;

    int port() const { return port_; }
    operator int() const { return port_; }
    /// "http://127.0.0.1:<port>".
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    static int ephemeralLow() {
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        int low = 32768;
        range >> low;
        return low;
    }

    static bool bindable(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const int on = 1;
        // As a server binds: a connection of an earlier test still in TIME_WAIT is no obstacle.
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }

    int port_ = 0;
    int lock_ = -1;
};

} // namespace brindle::test
