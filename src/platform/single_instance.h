#pragma once

#include <QDBusContext>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace brindle {

/// Brindle's id on the desktop: its session-bus name and interface, and the name of its
/// desktop entry, metainfo and icon.
inline constexpr char appId[] = "io.github.brindle.Brindle";

/// What another start of Brindle can ask of the one that runs.
struct InstanceActions {
    std::function<void()> open;
    std::function<void()> close;
    std::function<void()> toggle;
    std::function<void(const QString& provider)> connect;
    std::function<void()> quit;
};

/// The object the running Brindle serves on the session bus, at `SingleInstance::path`. Any
/// program of the session may call it: `Connect` takes only a provider Brindle signs in to
/// (`signInProviders`) and answers anything else with InvalidArgs, before the proxy hears of it.
class InstanceService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.brindle.Brindle")
public:
    explicit InstanceService(InstanceActions actions, QObject* parent = nullptr);

public slots:
    void Open();
    void Close();
    void Toggle();
    void Connect(const QString& provider);
    void Quit();

private:
    InstanceActions actions_;
};

/// One Brindle per desktop session. The first start owns `appId` on the session bus and serves
/// `InstanceService` there; a later start finds the name taken and hands its request over. A
/// lock file in $XDG_RUNTIME_DIR guards the saved files as well, so that two instances never
/// write them at once even where there is no session bus (or they sit on different ones).
class SingleInstance {
public:
    static constexpr char path[] = "/io/github/brindle/Brindle";

    enum class Claim {
        first,   // this process is the one: it holds the name (when there is a bus) and the lock
        running, // another one owns the name on this session bus: ask it with `ask`
        locked,  // another one holds the lock, out of reach of this session bus
    };

    SingleInstance();
    ~SingleInstance();

    /// Tries to become the one Brindle. With a session bus, `service` is exported before the
    /// name is asked for, so whoever finds the name owned also finds the service. Needs a
    /// QCoreApplication.
    Claim claim(QObject* service);
    /// The process that holds the lock, when `claim` gave `locked`; 0 when unknown.
    qint64 holder() const { return holder_; }
    /// The lock file's path.
    static QString lockFile();

    /// Calls `method` of the Brindle that owns the name on the session bus; the error's message
    /// when that fails.
    static std::optional<QString> ask(const QString& method, const QVariantList& arguments = {});

private:
    std::unique_ptr<QLockFile> lock_;
    qint64 holder_ = 0;
    bool ownsName_ = false;
};

} // namespace brindle
