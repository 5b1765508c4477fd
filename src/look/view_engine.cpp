#include "look/view_engine.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <memory>

namespace brindle {

namespace {

// The views draw what Brindle bundles and what its image providers paint; an address from
// outside (a tag in a text that slipped through as markup, a picture's URL) is never fetched.
// A fetch left waiting on a silent server also held up the image thread, and with it the exit.
class LocalOnly : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* data) override {
        const QString scheme = request.url().scheme();
        if (request.url().isLocalFile() || scheme == QLatin1String("qrc"))
            return QNetworkAccessManager::createRequest(op, request, data);
        // A scheme no backend serves fails at once, without a connection.
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(QStringLiteral("brindle-refused:")));
        return QNetworkAccessManager::createRequest(op, refused, data);
    }
};

class LocalOnlyFactory : public QQmlNetworkAccessManagerFactory {
public:
    // Called on the engine's loader threads as well: it keeps no state.
    QNetworkAccessManager* create(QObject* parent) override { return new LocalOnly(parent); }
};

} // namespace

QQmlEngine& viewEngine() {
    static QPointer<QQmlEngine> engine;
    static LocalOnlyFactory localOnly;
    if (!engine) {
        engine = new QQmlEngine(QCoreApplication::instance());
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->setNetworkAccessManagerFactory(&localOnly);
        // The engine's image thread, once an image was loaded on it, ends through an event,
        // and the engine waits for it. As a child of the application object the engine went
        // only after that had stopped delivering events, and the exit hung; the routines added
        // here run while it still delivers them.
        qAddPostRoutine([] { delete engine.data(); });
    }
    return *engine;
}

void setViewsDark(bool dark) {
    // The theme is a singleton written in QML: reached through an object that names it.
    QQmlComponent probe(&viewEngine());
    probe.setData("import QtQml\nimport Brindle\nQtObject { property QtObject theme: Theme }",
                  QUrl(QStringLiteral("qrc:/brindle/ThemeProbe.qml")));
    const std::unique_ptr<QObject> holder(probe.create());
    if (QObject* theme = holder ? holder->property("theme").value<QObject*>() : nullptr)
        theme->setProperty("dark", dark);
}

} // namespace brindle
