/*
 * Checks ListeningSocket::owner, which decides whether a TCP listener on a port that loopback can
 * reach belongs to the calling user, to another user or to nobody. The first test gives it
 * hand-built text laid out like the kernel's IPv4 and IPv6 socket tables. Each table is a heading
 * followed by lines from line(), so each case fixes address, port, state and uid together. The
 * second test calls the overload that reads this machine's own tables, first with a reserved port
 * nobody listens on and then with real Qt listeners opened by this process.
 */
#include "platform/listening_socket.h"
#include "support/reserved_port.h"

#include <QHostAddress>
#include <QTcpServer>
#include <bit>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace brindle;
using Owner = ListeningSocket::Owner;

namespace {

// The port every table line is built for; the case that uses port + 1 checks that a listener on a
// neighbouring port is not counted.
constexpr int port = 8317;
// User ids for the caller (me) and for someone else (other); owner() takes me as its last argument
// and compares it with each listener's uid column.
constexpr unsigned me = 1000;
constexpr unsigned other = 1001;

// Each table passed to owner() starts with its heading, as the kernel's does, so the parser has to
// skip it rather than read it as a socket.
const std::string tcpHeading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                               "retrnsmt   uid  timeout inode\n";
const std::string tcp6Heading = "  sl  local_address                         remote_address       "
                                "                 st tx_queue rx_queue tr tm->when retrnsmt   uid "
                                " timeout inode\n";

// One socket as the kernel lists it; `local` is the address as it prints it, `state` "0A" for a
// listener, "01" for an established connection.
std::string line(const std::string& local, int localPort, const char* state, unsigned uid) {
    // Room for one formatted line; snprintf cuts a longer result short instead of writing past the
    // buffer.
    char text[320];
    // The port prints as four uppercase hex digits. The remote address is zeros of the same length
    // as the local one, so one helper serves both the 8-digit IPv4 form and the 32-digit IPv6
    // form. The uid fills a right-aligned column five wide.
    std::snprintf(text, sizeof text,
                  "   0: %s:%04X %s:0000 %s 00000000:00000000 00:00000000 00000000 %5u        0 "
                  "4242 1 0000000000000000 100 0 0 10 0\n",
                  local.c_str(), localPort, std::string(local.size(), '0').c_str(), state, uid);
    // Builds the std::string from the buffer up to its terminating NUL.
    return text;
}

// Addresses as a little-endian kernel prints them: each 32-bit word of the address in memory,
// read as a number.
const std::string v4Loopback = "0100007F";      // 127.0.0.1
const std::string v4OtherLoopback = "0101007F"; // 127.0.1.1, Debian's address for the host name
const std::string v4Any = "00000000";           // 0.0.0.0
const std::string v4Lan = "0501A8C0";           // 192.168.1.5
const std::string v6Loopback = "00000000000000000000000001000000";  // ::1
const std::string v6Mapped = "0000000000000000FFFF00000100007F";    // ::ffff:127.0.0.1
const std::string v6Any = "00000000000000000000000000000000";       // ::
const std::string v6LinkLocal = "000080FE000000000000000001000000"; // fe80::1

} // namespace

TEST(listening_socket, the_owner_of_a_loopback_listener_on_the_port) {
    // The address strings below are fixed in little-endian word order, so on any other machine
    // they would not parse to the addresses named, and the test is skipped.
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the tables below are written as a little-endian kernel prints them";
    struct Case {
        const char* what;
        std::string tcp;
        std::string tcp6;
        Owner owner;
    };
    const Case cases[] = {
        {"nothing listens: a refused connection reads as it always did", "", "", Owner::none},
        {"the person's proxy on 127.0.0.1", line(v4Loopback, port, "0A", me), "", Owner::self},
        {"another user's program on 127.0.0.1", line(v4Loopback, port, "0A", other), "",
         Owner::another},
        {"another user's program on every address", line(v4Any, port, "0A", other), "",
         Owner::another},
        {"another user's program elsewhere in 127/8", line(v4OtherLoopback, port, "0A", other), "",
         Owner::another},
        {"another user's program on the network address only", line(v4Lan, port, "0A", other), "",
         Owner::none},
        {"another user's program on another port", line(v4Loopback, port + 1, "0A", other), "",
         Owner::none},
        {"another user's connection from the port, not a listener",
         line(v4Loopback, port, "01", other), "", Owner::none},
        {"the person's proxy on ::1", "", line(v6Loopback, port, "0A", me), Owner::self},
        {"another user's program on ::1", "", line(v6Loopback, port, "0A", other), Owner::another},
        {"another user's program on ::ffff:127.0.0.1", "", line(v6Mapped, port, "0A", other),
         Owner::another},
        {"another user's program on every IPv6 address", "", line(v6Any, port, "0A", other),
         Owner::another},
        {"another user's program on a link-local address", "", line(v6LinkLocal, port, "0A", other),
         Owner::none},
        {"the person on 127.0.0.1, another user on ::1", line(v4Loopback, port, "0A", me),
         line(v6Loopback, port, "0A", other), Owner::another},
        {"lines that are no sockets",
         "   0: 0100007F:207D\ngarbage\n\n   1: XYZ:207D 0 0A 0 0 0 7\n",
         "   0: 0100007F:207D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  abc\n",
         Owner::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its heading prepended, so the empty case still tests a table with a
        // heading and no sockets.
        EXPECT_EQ(c.owner,
                  ListeningSocket::owner(tcpHeading + c.tcp, tcp6Heading + c.tcp6, port, me));
    }
}

// The reader over this machine's own tables: a listener of this process is the person's own,
// and a reserved port nobody listens on has no owner.
TEST(listening_socket, reads_the_system_tables) {
    // A port that is held but never listened on must read as having no owner in the live tables.
    const test::ReservedPort closed;
    EXPECT_EQ(Owner::none, ListeningSocket::owner(closed.port()));

    QTcpServer server;
    // A listener opened by this process carries this user's uid, so it must read as self.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    EXPECT_EQ(Owner::self, ListeningSocket::owner(server.serverPort()));
    QTcpServer server6;
    // IPv6 loopback may be unavailable on the host, so this check runs only when the listen
    // succeeds.
    if (server6.listen(QHostAddress::LocalHostIPv6)) {
        EXPECT_EQ(Owner::self, ListeningSocket::owner(server6.serverPort()));
    }
}
