#include "bubble/bubble_controller.h"
#include "bubble/bubble_model.h"
#include "look/view_engine.h"
#include "support/demo_store.h"
#include "support/patience.h"
#include "support/quick_scene.h"
#include "support/reserved_port.h"
#include "views/accounts_model.h"
#include "views/login_model.h"

#include <QHostAddress>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace brindle {
namespace {

// A loopback web server that answers every request with 404 and notes its first line.
class Listener {
public:
    Listener() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, quint16(port_.port())));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    requests << QString::fromLatin1(socket->readLine()).trimmed();
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const char* path) const { return port_.address() + QLatin1String(path); }
    bool asked(const char* path) const {
        return std::any_of(requests.begin(), requests.end(),
                           [&](const QString& line) { return line.contains(QLatin1String(path)); });
    }
    /// A connection the kernel took that no event has told the server of yet.
    bool waiting() {
        bool none = false;
        return server_.waitForNewConnection(0, &none) || !none;
    }

    QStringList requests;

private:
    test::ReservedPort port_;
    QTcpServer server_;
};

std::string hostileEmail(const Listener& listener) {
    return "<img src=\"" + listener.url("/p.png").toStdString() + "\"><b>a@example.com</b>";
}

const std::string hostileLabel = "<a href=\"http://example.com\">team</a> &amp; <i>co</i>";

void withHostileNames(Demo& d, const std::string& email) {
    d.accounts[0].email = email;
    d.accounts[1].email.reset();
    d.accounts[1].label = hostileLabel;
}

// Every text item under `item`, the rows of lists included.
void texts(QQuickItem* item, std::vector<QQuickItem*>& out) {
    if (item->inherits("QQuickText"))
        out.push_back(item);
    for (QQuickItem* child : item->childItems())
        texts(child, out);
}

// An account's e-mail and label come from the proxy: an account row draws them as written and
// fetches nothing they name.
TEST(outside_text, an_account_row_draws_markup_as_written_and_fetches_nothing) {
    Listener listener;
    const std::string email = hostileEmail(listener);
    std::string first, second;
    test::DemoStore demo("ok", [&](Demo& d) {
        withHostileNames(d, email);
        first = d.accounts[0].id;
        second = d.accounts[1].id;
    });
    AccountsModel accounts(
        demo.store(), BubbleActions{}, [&demo] { return demo.calendar(); },
        [&demo] { return demo.locale(); });
    LoginModel login(demo.store());
    test::QuickScene scene(QSize(268, 420));
    scene.engine().rootContext()->setContextProperty(QStringLiteral("accountsModel"), &accounts);
    scene.engine().rootContext()->setContextProperty(QStringLiteral("loginModel"), &login);
    QQuickItem* column = scene.make(QStringLiteral(
        "AccountsColumn { width: 268; height: 420; accounts: accountsModel; login: loginModel }"));
    ASSERT_TRUE(column);
    ASSERT_FALSE(scene.grab().isNull());

    struct Case {
        const char* id;
        std::string name;
    };
    for (const Case& c : {Case{first.c_str(), email}, Case{second.c_str(), hostileLabel}}) {
        SCOPED_TRACE(c.name);
        QQuickItem* name =
            test::named(test::itemWith(column, "accountId", QString::fromLatin1(c.id)), "name");
        ASSERT_TRUE(name);
        EXPECT_EQ(QString::fromStdString(c.name), test::textOf(name));
        EXPECT_EQ(int(Qt::PlainText), name->property("textFormat").toInt());
    }

    // The scene's images load one after another: once a picture asked for after the row was
    // drawn has reached the server, the row's would have too.
    QQmlComponent probe(&scene.engine());
    probe.setData(
        ("import QtQuick\nImage { source: \"" + listener.url("/after.png") + "\" }").toUtf8(),
        QUrl());
    const std::unique_ptr<QObject> image(probe.create());
    ASSERT_TRUE(image) << probe.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.asked("/after.png"); }, test::patience))
        << "the probe's picture never reached the server";
    EXPECT_EQ(QStringList{"GET /after.png HTTP/1.1"}, listener.requests);
}

// The bubble's views, made by the one engine the program draws with: every text in them is
// plain, and that engine fetches nothing from the network at all. The picture asked for here
// starts the engine's image thread, which once held the exit up: this program ending is part
// of the test.
TEST(outside_text, every_text_of_the_bubble_is_plain_and_its_engine_stays_offline) {
    Listener listener;
    const std::string email = hostileEmail(listener);
    test::DemoStore demo(
        "ok", [&](Demo& d) { withHostileNames(d, email); }, Calendar("Europe/Berlin", "en_US"),
        test::BubbleDemoStore::at, 0);
    BubbleController bubble(demo.store(), {});
    bubble.show(QRectF(290, 540, 220, 44), std::nullopt, std::nullopt, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bubble.model().clock().running(); }, test::patience));
    ASSERT_TRUE(bubble.window());
    ASSERT_FALSE(bubble.window()->grabWindow().isNull());

    std::vector<QQuickItem*> all;
    texts(bubble.window()->contentItem(), all);
    EXPECT_GT(all.size(), 20u);
    QStringList shown;
    for (QQuickItem* text : all) {
        shown << test::textOf(text);
        EXPECT_EQ(int(Qt::PlainText), text->property("textFormat").toInt())
            << text->objectName().toStdString() << ": " << test::textOf(text).toStdString();
    }
    EXPECT_TRUE(shown.contains(QString::fromStdString(email))) << shown.join(" | ").toStdString();
    bubble.hide();

    QQmlComponent probe(&viewEngine());
    probe.setData(("import QtQuick\nImage { source: \"" + listener.url("/p.png") + "\" }").toUtf8(),
                  QUrl());
    const std::unique_ptr<QObject> image(probe.create());
    ASSERT_TRUE(image) << probe.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return image->property("status").toInt() == 3; /* Image.Error */
        },
        test::patience));
    EXPECT_FALSE(listener.waiting());
    EXPECT_TRUE(listener.requests.isEmpty()) << listener.requests.join(" | ").toStdString();
}

} // namespace
} // namespace brindle
