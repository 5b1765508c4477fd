// brindle-proxy: the stand-in proxy as its own program, for tests that need a real child process.
//
//   brindle-proxy --config PATH serve
//
// PATH holds "name: value" lines; "#" starts a comment:
//   port: 18317               where to listen on 127.0.0.1 (required)
//   accounts: accounts.json   the account list to serve, relative to the config's folder
//   key: secret               the management key requests must carry
//   health: 200               the status of /healthz
//   drift: 500                every so many milliseconds the accounts move on: each window's
//                             use grows (and starts over past 100), per-model ones too, the
//                             token counters grow, and oauth sign-ins switch between running
//                             out and fine; a quota's "updated_at" stays as it is, as with a
//                             proxy that stopped refreshing it, until a quota refresh sets it
//                             to now
//   flap: 3000                every so many milliseconds GET /api/accounts turns to the next
//                             of: served, 500, garbage, a cut body, slow (4 s), served
//   trace: on                 print each request as it arrives on stdout, with its
//                             Authorization header: "brindle-proxy: GET /api/accounts
//                             authorization: Bearer k" ("authorization: none" without one)
// It serves until SIGTERM or SIGINT. It reports its start, working directory and the worker
// thread count it was given (TOKIO_WORKER_THREADS) on stdout and stderr, for tests of its log.

#include "fake_proxy.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string utc(std::time_t t) {
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// One step of the accounts' lives: more use, more tokens, sign-ins that run out and come back.
void drift(brindle::FakeProxy& proxy, long step) {
    json accounts = proxy.accounts();
    const std::time_t now = std::time(nullptr);
    for (json& account : accounts) {
        if (!account.is_object())
            continue;
        if (account.contains("quota") && account["quota"].contains("windows")) {
            for (json& window : account["quota"]["windows"]) {
                double used = window.value("used", 0.0) + 0.5;
                if (used > 100) {
                    used = 0;
                    window["resets_at"] = utc(now + 7 * 86400);
                }
                window["used"] = used;
            }
        }
        json& counters = account["counters"];
        if (!counters.is_object())
            counters = json::object();
        counters["input_tokens"] = counters.value("input_tokens", 0.0) + 1000;
        if (account.value("kind", "") == "oauth")
            account["expires_at"] = utc(step % 2 == 0 ? now - 3600 : now + 10 * 86400);
    }
    proxy.setAccounts(accounts.dump());
    // The requests are not looked at here; keeping them would grow without end.
    proxy.clearRequests();
}

// The answer to GET /api/accounts at one step of the flapping; none for the proxy's own.
std::optional<brindle::FakeProxy::Answer> flap(long step) {
    using Answer = brindle::FakeProxy::Answer;
    Answer answer;
    switch (step % 6) {
    case 1:
        answer.status = 500;
        answer.body = R"({"error":"down for a moment"})";
        return answer;
    case 2:
        answer.body = "<html>not json";
        return answer;
    case 3:
        answer.body = std::string(4096, ' ') + "[]";
        answer.kind = Answer::Kind::cut;
        return answer;
    case 4:
        answer.body = "[]";
        answer.delay = 4s;
        return answer;
    default:
        return std::nullopt;
    }
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::map<std::string, std::string> readConfig(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(file, line)) {
        line = trimmed(line.substr(0, line.find('#')));
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            values[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
    return values;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "brindle-proxy: %s\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "--config" || std::string(argv[3]) != "serve")
        return fail("usage: brindle-proxy --config PATH serve");

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::printf("brindle-proxy: starting (pid %d)\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    try {
        const std::filesystem::path configPath = argv[2];
        const auto config = readConfig(configPath);
        const auto port = config.find("port");
        if (port == config.end())
            return fail("no port in " + configPath.string());

        brindle::FakeProxy proxy(std::stoi(port->second));
        if (const auto accounts = config.find("accounts"); accounts != config.end()) {
            std::ifstream file(configPath.parent_path() / accounts->second);
            std::stringstream text;
            text << file.rdbuf();
            proxy.setAccounts(text.str());
        }
        if (const auto key = config.find("key"); key != config.end())
            proxy.setKey(key->second);
        if (const auto health = config.find("health"); health != config.end())
            proxy.setHealth(std::stoi(health->second));
        if (const auto trace = config.find("trace"); trace != config.end() && trace->second == "on")
            proxy.observe([](const brindle::FakeProxy::Request& request) {
                const auto key = request.header("Authorization");
                std::printf("brindle-proxy: %s %s authorization: %s\n", request.method.c_str(),
                            request.target.c_str(), key ? key->c_str() : "none");
                std::fflush(stdout);
            });

        // The moving parts run on one thread of their own until the stop signal.
        std::mutex stopMutex;
        std::condition_variable stopped;
        bool stopping = false;
        const auto every = [&config](const char* key) {
            const auto found = config.find(key);
            return found == config.end() ? 0 : std::stol(found->second);
        };
        const long driftMs = every("drift");
        const long flapMs = every("flap");
        std::thread mover;
        if (driftMs > 0 || flapMs > 0) {
            mover = std::thread([&] {
                const auto start = std::chrono::steady_clock::now();
                long drifted = 0;
                long flapped = 0;
                std::unique_lock lock(stopMutex);
                while (!stopped.wait_for(lock, 50ms, [&] { return stopping; })) {
                    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count();
                    if (driftMs > 0 && elapsed / driftMs > drifted)
                        drift(proxy, ++drifted);
                    if (flapMs > 0 && elapsed / flapMs > flapped) {
                        proxy.clearAnswers();
                        if (auto answer = flap(++flapped))
                            proxy.answer("GET", "/api/accounts", *answer);
                    }
                }
            });
        }

        std::printf("brindle-proxy: serving on %s\n", proxy.baseURL().c_str());
        std::fflush(stdout);
        const char* workers = std::getenv("TOKIO_WORKER_THREADS");
        std::fprintf(stderr,
                     "brindle-proxy: config %s, working directory %s, TOKIO_WORKER_THREADS=%s\n",
                     configPath.c_str(), std::filesystem::current_path().c_str(),
                     workers ? workers : "(unset)");
        std::fflush(stderr);

        int received = 0;
        sigwait(&stop, &received);
        std::printf("brindle-proxy: stopping on signal %d\n", received);
        std::fflush(stdout);
        {
            std::lock_guard lock(stopMutex);
            stopping = true;
        }
        stopped.notify_all();
        if (mover.joinable())
            mover.join();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}
