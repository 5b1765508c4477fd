#pragma once

#include "support/patience.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <unistd.h>

namespace brindle::test {

/// The stand-in proxy program run as another user (nobody), as on a machine shared with others
/// where someone else's program took the proxy's port first. It prints every request it gets,
/// with its Authorization header ("trace: on").
class ForeignProxy {
public:
    /// Why it cannot run here; empty when it can. Running a program as another user takes root
    /// and setpriv.
    static QString unavailable() {
        if (::geteuid() != 0)
            return QStringLiteral("the tests do not run as root, so they cannot start a program "
                                  "as another user");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            return QStringLiteral("setpriv (util-linux) is missing");
        return {};
    }

    /// Starts `binary` as nobody, listening on 127.0.0.1:`port` and wanting `key`; `config`
    /// adds lines to its config ("health: 204").
    ForeignProxy(const QString& binary, int port, const QString& key, const QString& config = {}) {
        // The folder and its config are made by this user; the program must be able to read them.
        QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther);
        const QString path = folder_.filePath(QStringLiteral("config.yaml"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("port: %1\nkey: %2\ntrace: on\n%3\n")
                           .arg(port)
                           .arg(key, config)
                           .toUtf8());
            file.close();
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups"), QStringLiteral("--"), binary,
                        QStringLiteral("--config"), path, QStringLiteral("serve")});
    }
    ~ForeignProxy() {
        process_.terminate();
        if (!process_.waitForFinished(patience))
            process_.kill();
        process_.waitForFinished(patience);
    }
    ForeignProxy(const ForeignProxy&) = delete;
    ForeignProxy& operator=(const ForeignProxy&) = delete;

    /// Waits until it listens; false when it ended or never said so.
    bool serving() {
        const auto listens = [this] { return output().contains("brindle-proxy: serving on"); };
        const bool ended = QTest::qWaitFor(
            [&] { return listens() || process_.state() == QProcess::NotRunning; }, patience);
        return ended && listens();
    }

    /// Everything it printed so far.
    QByteArray output() {
        output_ += process_.readAll();
        return output_;
    }

    /// Waits until it has printed `text`; false when it never does.
    bool says(const QByteArray& text) {
        return QTest::qWaitFor([&] { return output().contains(text); }, patience);
    }

private:
    QTemporaryDir folder_;
    QProcess process_;
    QByteArray output_;
};

} // namespace brindle::test
