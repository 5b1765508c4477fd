#pragma once

#include <string_view>

namespace brindle::ListeningSocket {

/// Whose program listens on a port of this machine's loopback.
enum class Owner {
    none,    // nothing listens there (or the system does not say)
    self,    // a program of the user Brindle runs as
    another, // a program of another user
};

/// Who listens on `port` at a loopback address (127.0.0.0/8, ::1, ::ffff:127.0.0.0/104) or at
/// the any-address (0.0.0.0, ::), which takes loopback connections too, as the kernel lists its
/// sockets in `tcp` and `tcp6` (the texts of /proc/net/tcp and /proc/net/tcp6): `another` when
/// any such LISTEN socket belongs to a uid other than `uid`, else `self` when one belongs to
/// `uid`, else `none`. Lines that do not read as sockets are passed over.
Owner owner(std::string_view tcp, std::string_view tcp6, int port, unsigned uid);

/// The same for this process's network namespace and effective uid, read from /proc; `none`
/// when neither table can be read (not Linux, or /proc hidden).
Owner owner(int port);

} // namespace brindle::ListeningSocket
