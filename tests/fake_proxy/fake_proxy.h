#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace brindle {

/// A stand-in for the proxy's management API over real loopback HTTP, for tests: it serves on
/// 127.0.0.1 from a background thread, keeps just enough state for the account operations, the
/// sign-in flow, saved resets and the settings revision, records every request, and can be told
/// to answer a route slowly, wrongly, never, or with a broken body.
class FakeProxy {
public:
    /// One request as it arrived.
    struct Request {
        std::string method;
        std::string target;                              // path and query exactly as sent
        std::multimap<std::string, std::string> headers; // names in lower case
        std::string body;

        /// The target's path split at "/" after the leading one, each part percent-decoded.
        std::vector<std::string> components() const;
        std::optional<std::string> header(std::string_view name) const;
    };

    /// A canned answer that replaces the proxy's own for one method and target.
    struct Answer {
        enum class Kind {
            reply,   // status and body, after `delay`
            hang,    // never answers while the proxy runs
            cut,     // promises the whole body, sends half of it and closes the connection
            endless, // sends the body in chunks, then holds the connection open without ending it
            trickle, // sends the headers, then the body one byte every `delay`
        };
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds delay{0};
        Kind kind = Kind::reply;
        bool chunked = false;                            // without Content-Length
        std::multimap<std::string, std::string> headers; // extra response headers
    };

    /// Listens on `port`, or on a free port when 0. Throws std::runtime_error when it cannot.
    explicit FakeProxy(int port = 0);
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:<port>".
    std::string baseURL() const;

    /// The body of GET /api/accounts: a JSON array of account objects, also the state that the
    /// account operations change. Throws nlohmann::json::exception when it is not JSON.
    void setAccounts(std::string_view json);
    nlohmann::json accounts() const;
    /// When not empty, every request under /api/ must carry "Authorization: Bearer <key>".
    void setKey(std::string key);
    /// Whether the proxy watches saved resets; the settings revision counts every change.
    void setWatchesResets(bool on);
    bool watchesResets() const;
    std::string revision() const;
    /// How many times a new sign-in answers "pending" before it ends with `outcome`
    /// (by default {"status": "done", "message": "Signed in."}).
    void setLogin(int waits, nlohmann::json outcome);
    /// The status of /healthz (200 by default).
    void setHealth(int status);

    /// Answers `method` on `target` (the exact path as sent, e.g. "/api/accounts/a%40b/toggle")
    /// with `answer` from now on.
    void answer(std::string method, std::string target, Answer answer);
    void clearAnswers();

    /// Calls `observer` with every request as it arrives, from the server's threads.
    void observe(std::function<void(const Request&)> observer);

    std::vector<Request> requests() const;
    /// The recorded requests with this method and target.
    std::vector<Request> requests(std::string_view method, std::string_view target) const;
    void clearRequests();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void deliver(const Answer& answer, httplib::Response& response);
    /// Waits `span` or until the proxy stops; false when it stops.
    bool pause(std::chrono::milliseconds span);
    /// The proxy's own answer; runs under `mutex_`.
    Answer serve(const Request& request);
    Answer serveAccount(const Request& request, const std::string& id,
                        const std::vector<std::string>& rest);
    nlohmann::json* account(const std::string& id);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listenerDone_ = false;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<Request> requests_;
    std::function<void(const Request&)> observer_;
    std::map<std::pair<std::string, std::string>, Answer> answers_;
    nlohmann::json accounts_ = nlohmann::json::array();
    std::string key_;
    bool watchesResets_ = false;
    int revision_ = 1;
    int health_ = 200;
    int loginWaits_ = 1;
    nlohmann::json loginOutcome_ = {{"status", "done"}, {"message", "Signed in."}};
    std::map<std::string, int> logins_; // state → pending answers left
    int nextLogin_ = 1;
    std::map<std::string, std::string> quotes_; // account id → quote
    int nextQuote_ = 1;
};

} // namespace brindle
