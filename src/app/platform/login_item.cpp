#include "app/platform/login_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace brindle::LoginItem {

QString file() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/brindle.desktop");
}

bool isEnabled() {
    const QString path = file();
    if (!QFileInfo(path).isFile())
        return false;
    // An entry the user switched off in the desktop's start-up settings counts as absent.
    const QSettings entry(path, QSettings::IniFormat);
    return !entry.value(QStringLiteral("Desktop Entry/Hidden")).toBool() &&
           entry.value(QStringLiteral("Desktop Entry/X-GNOME-Autostart-enabled"), true).toBool();
}

QString execQuoted(const QString& executable) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    QString argument = executable;
    if (!plain.match(executable).hasMatch()) {
        QString escaped;
        for (const QChar c : executable) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                escaped += u'\\';
            escaped += c;
        }
        argument = u'"' + escaped + u'"';
    }
    // The value is a string first, whose own escaping doubles every backslash, and "%" starts a
    // field code unless doubled.
    return argument.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
}

bool enable(const QString& executable) {
    const QString path = file();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QString entry =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Brindle\n"
                       "Comment=How much of your AI subscriptions' limits you used\n"
                       "Exec=%1\n"
                       "Icon=brindle\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(execQuoted(executable));
    out.write(entry.toUtf8());
    return out.commit();
}

bool disable() { return !QFile::exists(file()) || QFile::remove(file()); }

} // namespace brindle::LoginItem
