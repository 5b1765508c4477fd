/*
 * Serves an imitation of the proxy's management HTTP API on loopback for tests. The constructor
 * routes every method and path to handle(). handle() records the request and takes a canned Answer
 * registered through answer() for that exact method and target, or else builds one with serve()
 * and serveAccount() from the shared account, login, quote and settings state. It then calls the
 * observer outside the lock and passes the Answer to deliver(), which shapes the response. All of
 * that state is guarded by mutex_. The destructor raises stopping_ so that hanging, trickling,
 * endless and delayed answers wake before the server stops.
 */
#include "fake_proxy.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <httplib.h>
#include <stdexcept>

namespace brindle {

using nlohmann::json;

namespace {

// The current time as the proxy writes its dates.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // gmtime_r fills the caller's struct instead of shared static storage, which matters because
    // handlers run on several pool threads at once.
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Goes through unsigned char because std::tolower on a negative char is undefined; header names
// are lowered both when stored and when looked up, so lookups ignore case.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Gives 0–15 for a hex digit in either case, e.g. 'B' → 11, and -1 for anything else.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Decodes "%XX" only when two hex digits follow, so "a%40b" becomes "a@b" while "%zz" or a
// trailing "%4" pass through unchanged; '+' is left as is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Serializes the JSON with dump() and keeps the Answer defaults, so the kind is a plain reply
// typed "application/json".
FakeProxy::Answer reply(int status, const json& body) {
    FakeProxy::Answer answer;
    answer.status = status;
    answer.body = body.dump();
    return answer;
}

FakeProxy::Answer error(int status, const std::string& message) {
    return reply(status, {{"error", message}});
}

// Headers that the server library adds of its own.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

} // namespace

// Drops the query and one leading slash, then splits at every slash and keeps empty parts:
// "/api/accounts/a%40b/toggle?x=1" gives ["api", "accounts", "a@b", "toggle"], "/" gives [""], and
// "/api/accounts/" gives ["api", "accounts", ""].
std::vector<std::string> FakeProxy::Request::components() const {
    std::string_view path(target);
    path = path.substr(0, path.find('?'));
    if (path.starts_with('/'))
        path.remove_prefix(1);
    std::vector<std::string> parts;
    while (true) {
        const auto slash = path.find('/');
        parts.push_back(percentDecoded(path.substr(0, slash)));
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::optional<std::string> FakeProxy::Request::header(std::string_view name) const {
    const auto it = headers.find(lower(std::string(name)));
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

// Every route is handled by hand in handle(), so the server only needs one catch-all pattern per
// method.
FakeProxy::FakeProxy(int port) : server_(std::make_unique<httplib::Server>()) {
    // Hanging and slow routes each hold a thread; leave room for the client's parallel ones.
    server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // One request per connection, so stopping never waits for an idle keep-alive connection.
    server_->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    // "[\s\S]" matches any character including a newline, so this pattern accepts every target.
    const std::string any = "[\\s\\S]*";
    server_->Get(any, handler);
    server_->Post(any, handler);
    server_->Put(any, handler);
    server_->Patch(any, handler);
    server_->Delete(any, handler);

    // bind_to_any_port returns the chosen port or a negative value, and bind_to_port returns a
    // bool that leaves port_ at 0 on failure, so the single check below catches both.
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (server_->bind_to_port("127.0.0.1", port)) {
        port_ = port;
    }
    if (port_ <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Also set when listening fails at once, which lets the wait loop below end instead of
        // spinning forever.
        listenerDone_ = true;
    });
    // stop() does nothing until the server runs: wait for it, so that a short-lived proxy stops.
    while (!server_->is_running() && !listenerDone_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping_ is raised and announced before server_->stop(), so handler threads blocked in hang,
// endless or pause() wake and return; stopping the server then finishes the workers, and only
// after that is the listener thread joined.
FakeProxy::~FakeProxy() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_->stop();
    thread_.join();
}

std::string FakeProxy::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeProxy::setAccounts(std::string_view text) {
    // Parsing before taking the lock means a parse exception leaves the old accounts in place and
    // never holds mutex_.
    json parsed = json::parse(text);
    std::lock_guard lock(mutex_);
    accounts_ = std::move(parsed);
}

json FakeProxy::accounts() const {
    std::lock_guard lock(mutex_);
    return accounts_;
}

void FakeProxy::setKey(std::string key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

void FakeProxy::setWatchesResets(bool on) {
    std::lock_guard lock(mutex_);
    // The revision moves only on a real change: from "rev-1", setWatchesResets(true) gives
    // "rev-2", and a second true keeps "rev-2".
    if (watchesResets_ != on)
        ++revision_;
    watchesResets_ = on;
}

bool FakeProxy::watchesResets() const {
    std::lock_guard lock(mutex_);
    return watchesResets_;
}

std::string FakeProxy::revision() const {
    std::lock_guard lock(mutex_);
    return "rev-" + std::to_string(revision_);
}

void FakeProxy::setLogin(int waits, json outcome) {
    std::lock_guard lock(mutex_);
    loginWaits_ = waits;
    loginOutcome_ = std::move(outcome);
}

void FakeProxy::setHealth(int status) {
    std::lock_guard lock(mutex_);
    health_ = status;
}

void FakeProxy::answer(std::string method, std::string target, Answer answer) {
    std::lock_guard lock(mutex_);
    // Keyed by the raw target, so percent-encoding and query must match what the client sends; a
    // second call for the same pair replaces the first.
    answers_[{std::move(method), std::move(target)}] = std::move(answer);
}

void FakeProxy::observe(std::function<void(const Request&)> observer) {
    std::lock_guard lock(mutex_);
    // handle() copies the observer under the lock and calls it after releasing it, so an observer
    // may call back into these methods without deadlocking.
    observer_ = std::move(observer);
}

void FakeProxy::clearAnswers() {
    std::lock_guard lock(mutex_);
    answers_.clear();
}

std::vector<FakeProxy::Request> FakeProxy::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeProxy::Request> FakeProxy::requests(std::string_view method,
                                                    std::string_view target) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> found;
    for (const Request& request : requests_) {
        if (request.method == method && request.target == target)
            found.push_back(request);
    }
    return found;
}

void FakeProxy::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeProxy::handle(const httplib::Request& raw, httplib::Response& response) {
    // Headers the server adds of its own are dropped, so the recorded headers hold only what the
    // client sent, under lower-case names.
    Request request{raw.method, raw.target, {}, raw.body};
    for (const auto& [name, value] : raw.headers) {
        if (!isPseudoHeader(name))
            request.headers.emplace(lower(name), value);
    }
    Answer answer;
    std::function<void(const Request&)> observer;
    {
        std::lock_guard lock(mutex_);
        // Recording happens before any answer is produced, so even a request that will hang shows
        // up in requests().
        requests_.push_back(request);
        observer = observer_;
        const auto canned = answers_.find({request.method, request.target});
        // serve() runs inside this lock, so its state changes are atomic with respect to other
        // requests; the Answer is copied so deliver() can work without holding mutex_.
        answer = canned != answers_.end() ? canned->second : serve(request);
    }
    if (observer)
        observer(request);
    deliver(answer, response);
}

bool FakeProxy::pause(std::chrono::milliseconds span) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate yields true when stopping_ became true, so the negation is true
    // only when the full span passed.
    return !stopped_.wait_for(lock, span, [this] { return stopping_; });
}

void FakeProxy::deliver(const Answer& answer, httplib::Response& response) {
    // Holds a pool thread until the destructor runs, then answers 503.
    if (answer.kind == Answer::Kind::hang) {
        std::unique_lock lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_; });
        response.status = 503;
        return;
    }
    // The provider is called again with the bytes sent so far as the offset; each call waits
    // `delay` and writes one byte, so a 5-byte body at 100 ms takes about half a second, and
    // returning false on stop aborts the connection.
    if (answer.kind == Answer::Kind::trickle) {
        response.status = answer.status;
        // The body lives in a shared_ptr because the provider lambdas run after this function has
        // returned.
        auto body = std::make_shared<const std::string>(answer.body);
        response.set_content_provider(
            body->size(), answer.contentType,
            [this, body, every = answer.delay](std::size_t offset, std::size_t,
                                               httplib::DataSink& sink) {
                return pause(every) && sink.write(body->data() + offset, 1);
            });
        return;
    }
    // The delay comes before cut, endless, chunked and plain replies alike; if the proxy stops
    // meanwhile the answer is a bare 503.
    if (answer.delay.count() > 0 && !pause(answer.delay)) {
        response.status = 503;
        return;
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        response.set_header(name, value);
    auto body = std::make_shared<const std::string>(answer.body);
    if (answer.kind == Answer::Kind::cut) {
        // Content-Length promises the whole body but the first call writes half, e.g. 5 of 10
        // bytes; the next call has offset 5 and returns false, which closes the connection.
        response.set_content_provider(
            body->size(), answer.contentType,
            [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset > 0)
                    return false; // the rest never comes
                sink.write(body->data(), body->size() / 2);
                return true;
            });
    } else if (answer.kind == Answer::Kind::endless) {
        // Sends 64 KiB pieces, e.g. 64 KiB then 36 KiB for a 100 KiB body, then blocks until the
        // proxy stops, so the terminating chunk is never sent.
        response.set_chunked_content_provider(
            answer.contentType, [this, body](std::size_t offset, httplib::DataSink& sink) {
                const std::size_t piece = std::min<std::size_t>(64 * 1024, body->size() - offset);
                if (piece > 0)
                    return sink.write(body->data() + offset, piece);
                std::unique_lock lock(mutex_);
                stopped_.wait(lock, [this] { return stopping_; });
                return false;
            });
    } else if (!answer.chunked) {
        response.set_content(*body, answer.contentType);
    } else {
        // sink.done() follows the last piece, so an empty body ends on the first call, where
        // offset 0 already reaches the size.
        response.set_chunked_content_provider(
            answer.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
                const std::size_t piece = std::min<std::size_t>(64 * 1024, body->size() - offset);
                if (piece > 0 && !sink.write(body->data() + offset, piece))
                    return false;
                if (offset + piece >= body->size())
                    sink.done();
                return true;
            });
    }
}

// A linear search by the "id" string; a missing id reads as null, which never equals a string. The
// pointer refers into accounts_ and is used only under mutex_ before accounts_ changes.
json* FakeProxy::account(const std::string& id) {
    if (!accounts_.is_array())
        return nullptr;
    for (json& entry : accounts_) {
        if (entry.is_object() && entry.value("id", json()) == id)
            return &entry;
    }
    return nullptr;
}

FakeProxy::Answer FakeProxy::serve(const Request& request) {
    const std::vector<std::string> path = request.components();
    const std::string& method = request.method;
    // Checked before the key, so /healthz answers without authorization; its body is "ok" only at
    // 200.
    if (path == std::vector<std::string>{"healthz"} && method == "GET") {
        Answer answer;
        answer.status = health_;
        answer.body = health_ == 200 ? "ok" : "";
        answer.contentType = "text/plain";
        return answer;
    }
    if (path.empty() || path[0] != "api")
        return error(404, "Not found.");
    // A missing header gives nullopt, which never equals the expected string, so it also yields
    // 401.
    if (!key_.empty() && request.header("Authorization") != "Bearer " + key_)
        return error(401, "Missing or wrong management key.");

    const std::vector<std::string> rest(path.begin() + 1, path.end());
    if (rest == std::vector<std::string>{"accounts"} && method == "GET")
        return reply(200, accounts_);
    // Every path below accounts/<id> goes to serveAccount whatever the method, and unknown ones
    // end there as 404.
    if (rest.size() >= 2 && rest[0] == "accounts")
        return serveAccount(request, rest[1], {rest.begin() + 2, rest.end()});
    if (rest == std::vector<std::string>{"overview"} && method == "GET") {
        const auto count = accounts_.is_array() ? accounts_.size() : 0;
        return reply(200, {{"banked_resets", watchesResets_}, {"accounts", count}});
    }
    // Optimistic concurrency: a PATCH must send the current revision, e.g. "rev-3" with
    // banked-resets false moves it to "rev-4", and a client still sending "rev-3" then gets 409.
    // Here any boolean value bumps the revision, even an unchanged one. Other methods fall through
    // to 404.
    if (rest == std::vector<std::string>{"config", "settings"}) {
        const std::string revision = "rev-" + std::to_string(revision_);
        if (method == "GET")
            return reply(
                200, {{"revision", revision}, {"settings", {{"banked-resets", watchesResets_}}}});
        if (method == "PATCH") {
            // Parsing without exceptions yields a discarded value on bad JSON, which is not an
            // object and so gets the 400.
            const auto body = json::parse(request.body, nullptr, false);
            if (!body.is_object() || !body.contains("changes") || !body["changes"].is_object())
                return error(400, "A change needs a revision and changes.");
            if (body.value("revision", json()) != revision)
                return error(409, "The settings changed in the meantime.");
            const auto& changes = body["changes"];
            if (changes.contains("banked-resets") && changes["banked-resets"].is_boolean()) {
                watchesResets_ = changes["banked-resets"].get<bool>();
                ++revision_;
            }
            return reply(200, {{"revision", "rev-" + std::to_string(revision_)}});
        }
    }
    // POST hands out "state-N" with a copy of the current wait count; each GET while that count is
    // positive decrements it and answers pending. With the default of 1, the first poll is pending
    // and every later one returns the outcome, since the entry is kept.
    if (rest.size() == 2 && rest[0] == "login") {
        if (method == "POST") {
            const std::string state = "state-" + std::to_string(nextLogin_++);
            logins_[state] = loginWaits_;
            return reply(200,
                         {{"state", state},
                          {"url", "https://auth.example.test/" + rest[1] + "?state=" + state}});
        }
        if (method == "GET") {
            const auto login = logins_.find(rest[1]);
            if (login == logins_.end())
                return error(404, "No such sign-in.");
            if (login->second > 0) {
                --login->second;
                return reply(200, {{"status", "pending"}});
            }
            return reply(200, loginOutcome_);
        }
    }
    return error(404, "Not found.");
}

FakeProxy::Answer FakeProxy::serveAccount(const Request& request, const std::string& id,
                                          const std::vector<std::string>& rest) {
    json* found = account(id);
    if (!found)
        return error(404, "No such account.");
    json& entry = *found;
    const std::string& method = request.method;
    // Compares the parts after the id exactly, so is({}) means the path ends at the id.
    const auto is = [&rest](std::initializer_list<const char*> parts) {
        return std::equal(rest.begin(), rest.end(), parts.begin(), parts.end(),
                          [](const std::string& a, const char* b) { return a == b; });
    };

    if (is({}) && method == "DELETE") {
        // The index is taken from the pointer difference because entry points into the accounts_
        // array.
        accounts_.erase(static_cast<std::size_t>(&entry - &accounts_[0]));
        return reply(200, {{"ok", true}});
    }
    if (is({"quota", "refresh"}) && method == "POST") {
        // The proxy reads the account's windows anew: its figures are as of now.
        if (entry.contains("quota") && entry["quota"].is_object())
            entry["quota"]["updated_at"] = utcNow();
        return reply(200, {{"ok", true}});
    }
    if (is({"refresh"}) && method == "POST")
        return reply(200, {{"ok", true}});
    if (is({"toggle"}) && method == "POST") {
        const auto body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("disabled") || !body["disabled"].is_boolean())
            return error(400, "A toggle needs \"disabled\".");
        entry["disabled"] = body["disabled"];
        return reply(200, {{"disabled", body["disabled"]}});
    }
    // A quote is issued only when "available" is a positive integer and "eligible" is not false;
    // it replaces any earlier quote for this account. Otherwise the quote is empty and a default
    // reason is added unless one is given.
    if (is({"banked-resets"}) && method == "GET") {
        json banked = entry.value("banked_resets", json::object());
        json inventory =
            banked.is_object() ? banked.value("inventory", json::object()) : json::object();
        const json available = inventory.value("available", json(0));
        if (available.is_number_integer() && available.get<int>() > 0 &&
            inventory.value("eligible", true)) {
            const std::string quote = "quote-" + std::to_string(nextQuote_++);
            quotes_[id] = quote;
            return reply(200, {{"inventory", inventory}, {"quote", quote}});
        }
        if (!inventory.contains("reason"))
            inventory["reason"] = "No saved reset is available.";
        return reply(200, {{"inventory", inventory}, {"quote", ""}});
    }
    if (is({"banked-resets"}) && method == "POST") {
        const auto body = json::parse(request.body, nullptr, false);
        const auto quote = quotes_.find(id);
        // The body is checked before the quote, so a malformed body gets 400 even when no quote
        // exists.
        if (!body.is_object() || body.value("action", json()) != "redeem" ||
            body.value("confirmed", json()) != true)
            return error(400, "A redeem needs \"action\": \"redeem\" and confirmation.");
        if (quote == quotes_.end() || body.value("request_id", json()) != quote->second)
            return error(409, "The quote is no longer valid.");
        // The quote is used up, so a second redeem with the same request_id gets 409 until a new
        // GET issues another.
        quotes_.erase(quote);
        json& inventory = entry["banked_resets"]["inventory"];
        // A missing count is taken as 1, so it becomes 0.
        inventory["available"] = inventory.value("available", 1) - 1;
        entry["banked_resets"]["operation"] = {{"status", "applied"}};
        return reply(200, {{"operation", {{"status", "applied"}}}});
    }
    return error(404, "Not found.");
}

} // namespace brindle
