#include "platform/login_item.h"

#include "platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// A folder, or the program, whose contents someone other than root and this user may replace.
bool othersMayChange(const QString& path) {
    struct stat st {};
    // A link's own mode means nothing; where it leads is checked along the resolved path.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    if (st.st_mode & S_IWOTH)
        return true;
    return (st.st_mode & S_IWGRP) && st.st_uid != 0 && st.st_uid != ::geteuid();
}

} // namespace

std::optional<QString> exposedFolder(const QString& executable) {
    const QFileInfo info(executable);
    for (const QString& path :
         {QDir::cleanPath(info.absoluteFilePath()), info.canonicalFilePath()}) {
        if (path.isEmpty())
            continue;
        // From the root down: the first one named is the one to move away from.
        QString prefix = QStringLiteral("/");
        if (othersMayChange(prefix))
            return prefix;
        for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
            prefix = QDir::cleanPath(prefix + u'/' + part);
            if (othersMayChange(prefix))
                return prefix;
        }
    }
    return std::nullopt;
}

QString refusal(const QString& executable) {
    const auto folder = exposedFolder(executable);
    if (!folder)
        return {};
    return QStringLiteral("%1 can be changed by other users, so Brindle does not start from "
                          "there at login")
        .arg(*folder);
}

bool enable(const QString& executable, QString* error) {
    if (const QString refused = refusal(executable); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    const QString path = file();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    const QString entry =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Brindle\n"
                       "Comment=How much of your AI subscriptions' limits you used\n"
                       "Exec=%1\n"
                       "Icon=%2\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(execQuoted(executable), QString::fromLatin1(appId));
    out.write(entry.toUtf8());
    if (out.commit())
        return true;
    if (error)
        *error = out.errorString();
    return false;
}

namespace {

// A desktop entry's value is a string first, in which \s, \n, \t, \r and \\ are escapes.
QString unescaped(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        out += next == u's'   ? QChar(u' ')
               : next == u'n' ? QChar(u'\n')
               : next == u't' ? QChar(u'\t')
               : next == u'r' ? QChar(u'\r')
                              : next;
    }
    return out;
}

// The length of the program at the start of an unescaped Exec value: a quoted argument up to
// its closing quote (inside it a backslash takes the next character as it is), or everything
// up to the first space.
qsizetype programLength(const QString& exec) {
    if (!exec.startsWith(u'"')) {
        const qsizetype space = exec.indexOf(u' ');
        return space < 0 ? exec.size() : space;
    }
    for (qsizetype i = 1; i < exec.size(); ++i) {
        if (exec.at(i) == u'\\')
            ++i;
        else if (exec.at(i) == u'"')
            return i + 1;
    }
    return exec.size();
}

} // namespace

bool follow(const QString& executable) {
    if (!isEnabled())
        return true;
    // The entry keeps the last program it was safe to point at.
    if (exposedFolder(executable))
        return false;
    QFile in(file());
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    in.close();
    const QString program = unescaped(execQuoted(executable));
    bool inEntry = false;
    for (QString& line : lines) {
        if (line.startsWith(u'['))
            inEntry = line.trimmed() == QLatin1String("[Desktop Entry]");
        if (!inEntry || !line.startsWith(QLatin1String("Exec=")))
            continue;
        const QString exec = unescaped(line.mid(5));
        const qsizetype length = programLength(exec);
        if (exec.left(length) == program)
            return true;
        QString value = program + exec.mid(length);
        value.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'\n', QStringLiteral("\\n"))
            .replace(u'\t', QStringLiteral("\\t"))
            .replace(u'\r', QStringLiteral("\\r"));
        line = QStringLiteral("Exec=") + value;
        QSaveFile out(file());
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(lines.join(u'\n').toUtf8());
        return out.commit();
    }
    return true;
}

bool disable(QString* error) {
    QFile entry(file());
    if (!entry.exists() || entry.remove())
        return true;
    if (error)
        *error = entry.errorString();
    return false;
}

} // namespace brindle::LoginItem
