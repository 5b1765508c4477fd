/*
 * Checks the rule that keeps the management key away from a loopback listener owned by another
 * user. A table test calls ListenerCheck::refusal with an owner-lookup lambda and records which
 * port it asks about and what refusal text comes back. The ForeignListener fixture runs a proxy
 * binary as another user on a reserved port, and skips when that cannot be arranged. Its tests
 * confirm that ProxyBackend does not send the key there and that ProxyRunner neither adopts that
 * listener nor launches a child. The last test puts an owner lookup into ProxyRunnerSetup, so it
 * needs no real foreign listener.
 */
#include "fake_proxy.h"
#include "proxy/failure.h"
#include "proxy/listener_check.h"
#include "proxy/network.h"
#include "proxy/proxy_backend.h"
#include "proxy/proxy_runner.h"
#include "support/foreign_proxy.h"
#include "support/qt_printers.h"
#include "support/reserved_port.h"
#include "support/wait_for.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brindle {
namespace {

using namespace std::chrono_literals;
using Owner = ListeningSocket::Owner;

TEST(listener_check, refuses_a_local_address_that_another_user_listens_on) {
    struct Case {
        const char* address;
        Owner owner;
        int port;            // the port asked about; 0 when none is asked
        const char* refusal; // nullptr: the request goes
    };
    const Case cases[] = {
        {"http://127.0.0.1:8317", Owner::another, 8317,
         "Another user's program answers at 127.0.0.1:8317; Brindle keeps your key from it."},
        {"http://localhost:9000/base", Owner::another, 9000,
         "Another user's program answers at localhost:9000; Brindle keeps your key from it."},
        {"http://LocalHost.:9000", Owner::another, 9000,
         "Another user's program answers at localhost.:9000; Brindle keeps your key from it."},
        {"http://[::1]:8317", Owner::another, 8317,
         "Another user's program answers at [::1]:8317; Brindle keeps your key from it."},
        {"http://0.0.0.0:8317", Owner::another, 8317,
         "Another user's program answers at 0.0.0.0:8317; Brindle keeps your key from it."},
        {"http://127.0.1.1", Owner::another, 80,
         "Another user's program answers at 127.0.1.1:80; Brindle keeps your key from it."},
        {"https://localhost", Owner::another, 443,
         "Another user's program answers at localhost:443; Brindle keeps your key from it."},
        {"http://127.0.0.1:8317", Owner::self, 8317, nullptr},
        {"http://127.0.0.1:8317", Owner::none, 8317, nullptr},
        // Elsewhere the port's owner is not this machine's to tell.
        {"http://192.168.1.5:8317", Owner::another, 0, nullptr},
        {"https://proxy.example.com", Owner::another, 0, nullptr},
        {"http://localhost.example.com:8317", Owner::another, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        int asked = 0;
        // The lambda takes the place of the system's socket-owner lookup. Recording its argument
        // shows whether refusal consulted it at all: `asked` stays 0 for hosts that are not
        // loopback.
        const auto refusal = ListenerCheck::refusal(QUrl(c.address), [&](int port) {
            asked = port;
            return c.owner;
        });
        EXPECT_EQ(c.port, asked);
        // Both sides are optionals, so a null refusal in the table matches only the case where no
        // refusal is produced.
        EXPECT_EQ(c.refusal ? std::optional<QString>(c.refusal) : std::nullopt, refusal);
    }
}

/// The stand-in proxy run as another user on a loopback port, wanting the person's key.
class ForeignListener : public testing::Test {
protected:
    void SetUp() override {
        // A non-empty reason means another user's process cannot be started on this machine, so
        // the whole fixture is skipped rather than failed.
        if (const QString reason = test::ForeignProxy::unavailable(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }

    /// Starts it, with `config` added to its config; false when it does not listen.
    bool start(const QString& config = {}) {
        foreign =
            std::make_unique<test::ForeignProxy>(BRINDLE_PROXY_BINARY, port.port(), key, config);
        return foreign->serving();
    }

    const QString key = QStringLiteral("the-persons-key");
    test::ReservedPort port;
    std::unique_ptr<test::ForeignProxy> foreign;
};

TEST_F(ForeignListener, the_key_never_reaches_it) {
    // The foreign process's output is printed on failure to show why it did not start listening.
    ASSERT_TRUE(start()) << foreign->output().toStdString();
    ProxyBackend backend(port.address(), key);
    QString failure = QStringLiteral("(no failure)");
    try {
        // accounts() is expected to throw a Failure before any request leaves; the placeholder
        // text makes a missing failure show up clearly in the comparison.
        test::waitFor(backend.accounts());
    } catch (const Failure& refused) {
        failure = refused.message();
    }
    EXPECT_EQ(QStringLiteral("Another user's program answers at 127.0.0.1:%1; Brindle keeps your "
                             "key from it.")
                  .arg(port.port()),
              failure);

    // What it hears is seen: a request without the key, sent past the client, arrives.
    test::waitFor(Http::send(QNetworkRequest(QUrl(port.address() + "/healthz")), "GET", {}, 5s));
    ASSERT_TRUE(foreign->says("brindle-proxy: GET /healthz authorization: none"))
        << foreign->output().toStdString();
    // Scanning the whole captured output for /api/ and for the key proves that the refused
    // accounts call never reached the listener.
    const QByteArray heard = foreign->output();
    EXPECT_FALSE(heard.contains("/api/")) << heard.toStdString();
    EXPECT_FALSE(heard.contains(key.toUtf8())) << heard.toStdString();
}

TEST_F(ForeignListener, the_runner_does_not_take_it_for_its_proxy) {
    // Whatever it answers to the health check, it is not the person's proxy, and a child of
    // ours could not listen where it does.
    for (const int health : {200, 204}) {
        SCOPED_TRACE(health);
        // Both a 200 and a 204 health answer are tried, so the runner's refusal cannot depend on
        // the status code it gets.
        ASSERT_TRUE(start(QStringLiteral("health: %1").arg(health)))
            << foreign->output().toStdString();
        QTemporaryDir folder;
        ProxyRunnerSetup setup;
        setup.binary = [] { return ProxyRunner::executableAt(BRINDLE_PROXY_BINARY); };
        setup.home = folder.filePath("home");
        setup.logFolder = folder.filePath("state");
        setup.builtInAddress = port.address();
        // The probe wait is kept short so that each iteration finishes quickly.
        setup.probeWait = 20ms;
        ProxyRunner runner([] { return true; }, [&] { return port.address(); }, setup);
        test::waitFor(runner.startIfNeeded());

        // A null process means the runner neither took the foreign listener for its own proxy nor
        // launched a child of its own.
        EXPECT_EQ(nullptr, runner.process());
        // The logged health request shows that the runner did probe the address before declining
        // it.
        EXPECT_TRUE(foreign->says("brindle-proxy: GET /healthz authorization: none"))
            << foreign->output().toStdString();
        // The listener is dropped before the next iteration, so a fresh one can start on the same
        // reserved port with the next health setting.
        foreign.reset();
    }
}

TEST(listener_check, the_runner_launches_nothing_where_another_user_holds_the_port) {
    // Nothing listens, but the system says another user does: the runner takes its word.
    QTemporaryDir folder;
    const test::ReservedPort port;
    ProxyRunnerSetup setup;
    setup.binary = [] { return ProxyRunner::executableAt(BRINDLE_PROXY_BINARY); };
    setup.home = folder.filePath("home");
    setup.logFolder = folder.filePath("state");
    setup.builtInAddress = port.address();
    // Every port is reported as another user's, even though nothing listens on the reserved port.
    setup.owner = [](int) { return Owner::another; };
    ProxyRunner runner([] { return true; }, [&] { return port.address(); }, setup);
    test::waitFor(runner.startIfNeeded());
    EXPECT_EQ(nullptr, runner.process());
    // The absent log file is the evidence that no proxy was launched.
    EXPECT_FALSE(QFile::exists(folder.filePath("state/proxy.log")));
}

} // namespace
} // namespace brindle
