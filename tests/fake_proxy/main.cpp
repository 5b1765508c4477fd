// brindle-proxy: the stand-in proxy as its own program, for tests that need a real child process.
//
//   brindle-proxy --config PATH serve
//
// PATH holds "name: value" lines; "#" starts a comment:
//   port: 18317               where to listen on 127.0.0.1 (required)
//   accounts: accounts.json   the account list to serve, relative to the config's folder
//   key: secret               the management key requests must carry
//   health: 200               the status of /healthz
// It serves until SIGTERM or SIGINT. It reports its start, working directory and the worker
// thread count it was given (TOKIO_WORKER_THREADS) on stdout and stderr, for tests of its log.

#include "fake_proxy.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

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
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}
