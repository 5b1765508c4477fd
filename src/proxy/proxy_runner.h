#pragma once

#include "platform/listening_socket.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace brindle {

/// Where the proxy's executable, home and log live, and how the runner waits for it. The
/// defaults (`standard()`) are the real ones; tests point them elsewhere and wait less.
struct ProxyRunnerSetup {
    /// The proxy's executable when present and executable; asked at each launch.
    std::function<std::optional<QString>()> binary;
    /// The proxy's home directory: its working directory, holding "config.yaml".
    QString home;
    /// The folder of "proxy.log".
    QString logFolder;
    /// The only address Brindle starts a proxy for.
    QString builtInAddress;
    std::chrono::milliseconds probeWait{200};
    /// The whole of one health check, not only its pauses.
    std::chrono::milliseconds probeTimeout{1500};
    int probes = 30;
    /// Who listens on a port of the loopback; the system's answer unless a test says otherwise.
    std::function<ListeningSocket::Owner(int port)> owner = [](int port) {
        return ListeningSocket::owner(port);
    };

    static ProxyRunnerSetup standard();
};

/// Starts the proxy shipped beside Brindle whenever the user lets Brindle run it, the address is
/// the built-in local one and nothing answers there; the child's output goes to "proxy.log".
/// The runner never stops the child: the shell does, through `stop()` while it runs and
/// `terminate()` as it quits.
class ProxyRunner : public QObject {
    Q_OBJECT

public:
    /// `runsProxy` and `baseURL` read the settings anew at each call; `baseURL` gives the
    /// configured address trimmed, the built-in one when empty.
    ProxyRunner(std::function<bool()> runsProxy, std::function<QString()> baseURL,
                ProxyRunnerSetup setup = ProxyRunnerSetup::standard(), QObject* parent = nullptr);
    ~ProxyRunner() override;

    /// Launches the proxy when it should run and does not answer, then waits until it answers
    /// or the probes run out. Never fails. At most one child runs per runner, however often
    /// this is called.
    QCoro::Task<> startIfNeeded();

    /// The child last launched; null before the first launch and after a failed one.
    QProcess* process() const { return process_.get(); }

    /// Stops the child when it still runs, without holding up the event loop: asks it to
    /// terminate, kills it when it has not ended after `grace`, and returns once it has ended
    /// (or a second after the kill).
    QCoro::Task<> stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    /// The same, waiting on the calling thread: for quitting, when the event loop has ended.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(3));

    /// "brindle-proxy" in the folder of Brindle's own executable, when it is an executable file.
    static std::optional<QString> binary();
    /// The user's home joined with ".ferry-lane", computed once.
    static QString home();
    /// $XDG_STATE_HOME/Brindle, by default ~/.local/state/Brindle.
    static QString logFolder();
    /// `path` when it names an executable file.
    static std::optional<QString> executableAt(const QString& path);

private:
    /// What a health check found at the configured address.
    enum class Health {
        answers, // 200 on GET "/healthz" within the probe timeout
        silent,  // no answer, or another status
        another, // another user's program listens there, whatever it answered
    };
    QCoro::Task<Health> answers() const;
    /// Creates the folders and the empty log, then starts the child; false when it did not start.
    QCoro::Task<bool> launch(QString binary);

    std::function<bool()> runsProxy_;
    std::function<QString()> baseURL_;
    ProxyRunnerSetup setup_;
    std::unique_ptr<QProcess> process_;
    bool launching_ = false; // a call is between its checks and the launch
};

} // namespace brindle
