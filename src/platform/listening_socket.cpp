#include "platform/listening_socket.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace brindle::ListeningSocket {

namespace {

constexpr std::string_view listenState = "0A"; // TCP_LISTEN

// The next field of a line split at blanks; empty at its end.
std::string_view nextField(std::string_view& line) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const auto end = line.find_first_of(" \t");
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

template <typename T> std::optional<T> number(std::string_view text, int base) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The kernel prints an address as 32-bit words in its own byte order ("%08X" of each word of the
// address as it lies in memory): read back the same way on the same machine, the words lie in
// memory as the address's bytes in network order.
template <std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> address(std::string_view hex) {
    std::array<std::uint8_t, Size> bytes{};
    if (hex.size() != Size * 2)
        return std::nullopt;
    for (std::size_t word = 0; word < Size / 4; ++word) {
        const auto value = number<std::uint32_t>(hex.substr(word * 8, 8), 16);
        if (!value)
            return std::nullopt;
        std::memcpy(bytes.data() + word * 4, &*value, 4);
    }
    return bytes;
}

bool takesLoopback(const std::array<std::uint8_t, 4>& a) {
    return a[0] == 127 || a == std::array<std::uint8_t, 4>{};
}

bool takesLoopback(const std::array<std::uint8_t, 16>& a) {
    const auto zeros = [&a](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (a[i] != 0)
                return false;
        }
        return true;
    };
    if (zeros(0, 15))
        return a[15] == 0 || a[15] == 1; // :: or ::1
    // An IPv4 address in IPv6 clothes: ::ffff:127.x.y.z or ::ffff:0.0.0.0.
    return zeros(0, 10) && a[10] == 0xff && a[11] == 0xff &&
           takesLoopback(std::array<std::uint8_t, 4>{a[12], a[13], a[14], a[15]});
}

// The owner of one line's socket when it listens on `port` where loopback connections reach it.
template <std::size_t Size> std::optional<unsigned> listener(std::string_view line, int port) {
    const std::string_view slot = nextField(line);
    if (slot.empty() || slot.back() != ':')
        return std::nullopt; // the heading
    const std::string_view local = nextField(line);
    nextField(line); // the remote address
    const std::string_view state = nextField(line);
    for (int skipped = 0; skipped < 3; ++skipped) // queues, timer, retransmits
        nextField(line);
    const auto uid = number<unsigned>(nextField(line), 10);
    const auto colon = local.find(':');
    if (!uid || state != listenState || colon == std::string_view::npos)
        return std::nullopt;
    const auto bytes = address<Size>(local.substr(0, colon));
    const auto localPort = number<int>(local.substr(colon + 1), 16);
    if (!bytes || localPort != port || !takesLoopback(*bytes))
        return std::nullopt;
    return uid;
}

template <std::size_t Size>
void gather(std::string_view table, int port, unsigned uid, bool& self, bool& another) {
    while (!table.empty()) {
        const auto end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (const auto owner = listener<Size>(line, port))
            (*owner == uid ? self : another) = true;
    }
}

std::optional<std::string> read(const char* path) {
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return std::move(text).str();
}

} // namespace

Owner owner(std::string_view tcp, std::string_view tcp6, int port, unsigned uid) {
    bool self = false;
    bool another = false;
    gather<4>(tcp, port, uid, self, another);
    gather<16>(tcp6, port, uid, self, another);
    if (another)
        return Owner::another;
    return self ? Owner::self : Owner::none;
}

Owner owner(int port) {
    // A kernel without IPv6 has no tcp6, and one without IPv4 sockets no tcp: either alone
    // still says who listens.
    const auto tcp = read("/proc/net/tcp");
    const auto tcp6 = read("/proc/net/tcp6");
    if (!tcp && !tcp6)
        return Owner::none;
    // Sockets carry the file-system uid of their creator, which is the effective one here.
    return owner(tcp.value_or(""), tcp6.value_or(""), port, static_cast<unsigned>(::geteuid()));
}

} // namespace brindle::ListeningSocket
