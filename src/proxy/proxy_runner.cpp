#include "proxy/proxy_runner.h"

#include "platform/private_files.h"
#include "proxy/backend.h"
#include "proxy/listener_check.h"
#include "proxy/network.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

namespace brindle {

using namespace Qt::Literals::StringLiterals;

ProxyRunnerSetup ProxyRunnerSetup::standard() {
    ProxyRunnerSetup setup;
    setup.binary = &ProxyRunner::binary;
    setup.home = ProxyRunner::home();
    setup.logFolder = ProxyRunner::logFolder();
    setup.builtInAddress = QString::fromLatin1(builtInProxyAddress);
    return setup;
}

ProxyRunner::ProxyRunner(std::function<bool()> runsProxy, std::function<QString()> baseURL,
                         ProxyRunnerSetup setup, QObject* parent)
    : QObject(parent), runsProxy_(std::move(runsProxy)), baseURL_(std::move(baseURL)),
      setup_(std::move(setup)) {}

ProxyRunner::~ProxyRunner() = default;

std::optional<QString> ProxyRunner::executableAt(const QString& path) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || !file.isExecutable())
        return std::nullopt;
    return path;
}

std::optional<QString> ProxyRunner::binary() {
    if (!QCoreApplication::instance())
        return std::nullopt;
    return executableAt(QCoreApplication::applicationDirPath() + "/brindle-proxy"_L1);
}

QString ProxyRunner::home() {
    static const QString home = QDir::homePath() + "/.ferry-lane"_L1;
    return home;
}

QString ProxyRunner::logFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + "/.local/state"_L1;
    return state + "/Brindle"_L1;
}

QCoro::Task<ProxyRunner::Health> ProxyRunner::answers() const {
    QString address = baseURL_().trimmed();
    if (address.isEmpty())
        address = setup_.builtInAddress;
    const QUrl url(address + "/healthz"_L1);
    bool healthy = false;
    try {
        const Http::Answer answer =
            co_await Http::send(QNetworkRequest(url), "GET", {}, setup_.probeTimeout,
                                Http::answerLimit, setup_.probeTimeout);
        healthy = answer.status == 200;
    } catch (const std::exception&) {
    }
    // Asked once the answer is in, when whoever gave it still listens: a 200 from another
    // user's program is not the person's proxy.
    if (ListenerCheck::refusal(url, setup_.owner))
        co_return Health::another;
    co_return healthy ? Health::answers : Health::silent;
}

QCoro::Task<> ProxyRunner::startIfNeeded() {
    if (!runsProxy_())
        co_return;
    // Brindle only starts a proxy that it will talk to at the default local address.
    if (baseURL_() != setup_.builtInAddress)
        co_return;
    // A call that is still checking or launching, or a child that runs, is the one proxy.
    if (launching_ || (process_ && process_->state() != QProcess::NotRunning))
        co_return;
    const std::optional<QString> binary = setup_.binary();
    if (!binary)
        co_return;

    QPointer<ProxyRunner> self(this);
    launching_ = true;
    const Health health = co_await answers();
    if (!self)
        co_return;
    // Some proxy already serves the address, or the user turned "Run the Proxy" off (or moved
    // to another address) while the check ran. Where another user's program holds the port,
    // ours could not listen there: the store's poll says who holds it.
    if (health != Health::silent || !runsProxy_() || baseURL_() != setup_.builtInAddress) {
        launching_ = false;
        co_return;
    }
    const bool launched = co_await launch(*binary);
    if (!self)
        co_return;
    launching_ = false;
    if (!launched)
        co_return;

    for (int probe = 0; probe < setup_.probes; ++probe) {
        co_await QCoro::sleepFor(setup_.probeWait);
        if (!self || co_await answers() != Health::silent)
            co_return;
    }
}

QCoro::Task<bool> ProxyRunner::launch(QString binary) {
    const QString home = setup_.home;
    PrivateFiles::makeFolder(home);
    // The proxy's log names accounts: it is made private before the child writes to it
    // through a handle of its own.
    const QString log = setup_.logFolder + "/proxy.log"_L1;
    const bool logged = PrivateFiles::truncate(log);

    // The old handle goes later: we may be inside one of its signals.
    if (process_)
        process_.release()->deleteLater();
    process_ = std::make_unique<QProcess>();
    QProcess& process = *process_;
    process.setProgram(binary);
    process.setArguments({u"--config"_s, home + "/config.yaml"_L1, u"serve"_s});
    process.setWorkingDirectory(home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TOKIO_WORKER_THREADS"_s, u"4"_s);
    process.setProcessEnvironment(environment);
    if (logged) {
        // Both streams through one handle, so neither overwrites the other.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(log, QIODevice::Truncate);
    } else {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    process.setStandardInputFile(QProcess::nullDevice());

    QPointer<QProcess> child(&process);
    process.start();
    // Starting ends in Running, or in NotRunning when the program cannot be executed.
    while (child && child->state() == QProcess::Starting)
        co_await qCoro(child.data(), &QProcess::stateChanged);
    if (!child || child->state() != QProcess::Running) {
        if (child) // we resume inside its stateChanged signal
            process_.release()->deleteLater();
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ProxyRunner::stop(std::chrono::milliseconds grace) {
    QPointer<QProcess> child(process_.get());
    if (!child || child->state() == QProcess::NotRunning)
        co_return;
    child->terminate();
    co_await qCoro(child.data()).waitForFinished(grace);
    if (child && child->state() != QProcess::NotRunning) {
        child->kill();
        co_await qCoro(child.data()).waitForFinished(std::chrono::seconds(1));
    }
}

void ProxyRunner::terminate(std::chrono::milliseconds grace) {
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->terminate();
    if (!process_->waitForFinished(static_cast<int>(grace.count()))) {
        process_->kill();
        process_->waitForFinished(1000);
    }
}

} // namespace brindle

#include "moc_proxy_runner.cpp"
