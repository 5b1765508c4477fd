// settings.json: whatever the file holds, every setting reads, and a write keeps every other key
// of a readable file, or keeps an unreadable one aside with its bytes.
#include "state/settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace brindle;

namespace {

// Aborting makes the fuzzer record the input as a crash, so every expectation below is written as
// check(condition).
void check(bool ok) {
    if (!ok)
        std::abort();
}

// Reads the whole file back; a file that will not open counts as a failure too.
QByteArray contents(const QString& file) {
    QFile in(file);
    check(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte is needed to choose the write, so an empty input has nothing to test.
    if (size == 0)
        return 0;
    // One temporary folder serves every run; the Brindle folder is wiped and made again on each
    // input, so no settings file or aside copy left by an earlier input is counted.
    static QTemporaryDir dir;
    static const QString file = dir.filePath(QStringLiteral("Brindle/settings.json"));
    QDir folder(dir.filePath(QStringLiteral("Brindle")));
    folder.removeRecursively();
    QDir().mkpath(folder.path());

    // The first byte picks the write; the rest is the file.
    const int write = data[0] % 10;
    // For example, input bytes 07 7B 7D give write 7 (setLook) and a stored file of "{}".
    const QByteArray stored(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    {
        QFile out(file);
        check(out.open(QIODevice::WriteOnly));
        out.write(stored);
    }

    // Every getter must return something, whatever bytes the file holds.
    Settings settings(file);
    (void)settings.baseURL();
    (void)settings.runsProxy();
    (void)settings.inDock();
    (void)settings.announced();
    (void)settings.scope();
    (void)settings.alignment();
    (void)settings.look();
    (void)settings.autoRenew();
    (void)settings.offeredLogin();

    // Only a JSON object counts as readable here: a valid array such as "[1]" is expected to be
    // kept aside.
    const QJsonDocument before = QJsonDocument::fromJson(stored);
    // "scope" appears twice because writes 4 and 5 both touch the scope key, one setting it and
    // one clearing it.
    const QString keys[] = {"baseURL", "runsProxy", "inDock", "announced", "scope",
                            "scope",   "alignment", "look",   "autoRenew", "offeredLogin"};
    const QString& key = keys[write];
    switch (write) {
    case 0:
        settings.setBaseURL(QStringLiteral(" http://127.0.0.1:9 "));
        break;
    case 1:
        settings.setRunsProxy(false);
        break;
    case 2:
        settings.setInDock(false);
        break;
    case 3:
        settings.setAnnounced({QStringLiteral("a|expired")});
        break;
    case 4:
        settings.setScope(QStringLiteral("codex"));
        break;
    case 5:
        settings.setScope(std::nullopt);
        break;
    case 6:
        settings.setAlignment(QStringLiteral("leading"));
        break;
    case 7:
        settings.setLook(QStringLiteral("dark"));
        break;
    case 8:
        settings.setAutoRenew(true);
        break;
    default:
        settings.setOfferedLogin(true);
        break;
    }

    const QJsonDocument after = QJsonDocument::fromJson(contents(file));
    check(after.isObject());
    const QStringList aside =
        folder.entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::Files);
    // Removing the written key from both sides means that key may change or vanish. Every other
    // key must come through untouched.
    if (before.isObject()) {
        check(aside.isEmpty());
        QJsonObject expected = before.object();
        expected.remove(key);
        QJsonObject written = after.object();
        written.remove(key);
        check(expected == written);
    } else {
        // Exactly one aside copy, holding the original bytes.
        check(aside.size() == 1);
        check(contents(folder.filePath(aside[0])) == stored);
    }
    return 0;
}
