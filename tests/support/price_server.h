#pragma once

#include <QByteArray>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace brindle::test {

/// A price table in the published format: `kept` entries of the providers the store keeps,
/// and entries it must drop (a provider-routed key, other providers).
QByteArray table(int kept, double price = 1e-06);

/// The table as the store caches it: the kept entries only.
QByteArray trimmed(int kept, double price = 1e-06);

/// Serves one answer for the price table on the loopback address, from a thread of its own.
class PriceServer {
public:
    PriceServer(int status, QByteArray body, std::chrono::milliseconds delay = {});
    ~PriceServer();

    QUrl url() const;
    int hits() const { return hits_; }

private:
    std::unique_ptr<httplib::Server> server_;
    int status_;
    std::string body_;
    std::chrono::milliseconds delay_;
    int port_ = 0;
    std::atomic<int> hits_{0};
    std::thread thread_;
};

} // namespace brindle::test
