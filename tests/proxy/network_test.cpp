/*
 * Tests Http::send, the request coroutine, against FakeProxy instances and a raw Qt TCP server.
 * get wraps send with a GET and a default five-second timeout, and failureOf turns a thrown
 * Failure into its message so that expected texts compare as strings. The tests establish that
 * every HTTP status comes back as an Answer rather than a failure, that redirects are reported
 * with their Location and not followed, and that cookies are not kept between requests. They also
 * cover how idle timeouts, whole-answer deadlines, refused or cut connections and the answer size
 * limit become Failure texts. The PrintTo overload lets gtest show Answer values when a comparison
 * fails.
 */
#include "fake_proxy.h"
#include "proxy/failure.h"
#include "proxy/network.h"
#include "support/qt_printers.h"
#include "support/reserved_port.h"
#include "support/wait_for.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace brindle::Http {
// Readable answers in failure messages; found by argument-dependent lookup.
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << "{" << answer.status << ", ";
    ::PrintTo(answer.body, out);
    *out << ", location ";
    ::PrintTo(answer.location, out);
    *out << "}";
}
} // namespace brindle::Http

namespace brindle {
namespace {

using namespace std::chrono_literals;
using Kind = FakeProxy::Answer::Kind;

// Appends a path literal such as "/route" to the proxy's base URL.
QString url(const FakeProxy& proxy, const char* path) {
    return QString::fromStdString(proxy.baseURL()) + QString::fromLatin1(path);
}

// Blocks until the send coroutine finishes; a Failure is not caught here and reaches the caller.
Http::Answer get(const QString& address, std::chrono::milliseconds timeout = 5s) {
    return test::waitFor(Http::send(QNetworkRequest(QUrl(address)), "GET", {}, timeout));
}

/// The Failure text of a GET, or "(no failure)".
QString failureOf(const QString& address, std::chrono::milliseconds timeout = 5s) {
    // Only Failure is caught; any other exception escapes and fails the test.
    try {
        get(address, timeout);
    } catch (const Failure& failure) {
        return failure.message();
    }
    return "(no failure)";
}

TEST(network, returns_status_and_body_of_every_http_answer) {
    FakeProxy proxy;
    struct Case {
        int status;
        std::string body;
    };
    // The statuses range from 2xx to 5xx, including a 204 with an empty body and a 302 without a
    // Location. None of them throws, and each comes back with its body unchanged.
    for (const Case& c : {Case{200, R"({"ok":true})"}, Case{204, ""}, Case{302, "moved"},
                          Case{400, "bad"}, Case{401, R"({"error":"key"})"}, Case{404, "<html>"},
                          Case{407, "proxy"}, Case{418, "teapot"}, Case{500, R"({"error":7})"}}) {
        FakeProxy::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        proxy.answer("GET", "/route", answer);
        // The third member is the redirect location, which stays empty when no Location header was
        // sent.
        const Http::Answer expected{c.status, QByteArray::fromStdString(c.body), {}};
        EXPECT_EQ(expected, get(url(proxy, "/route"))) << c.status;
    }
}

TEST(network, sends_method_and_body_as_given) {
    FakeProxy proxy;
    QNetworkRequest request(QUrl(url(proxy, "/api/config/settings")));
    request.setRawHeader("Content-Type", "application/json");
    // The PATCH carries both a body and a caller-set Content-Type, and both must arrive as given.
    test::waitFor(Http::send(request, "PATCH", QByteArray(R"({"a":1})"), 5s));
    test::waitFor(Http::send(QNetworkRequest(QUrl(url(proxy, "/api/x"))), "POST", {}, 5s));

    const auto requests = proxy.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("PATCH", requests[0].method);
    EXPECT_EQ(R"({"a":1})", requests[0].body);
    EXPECT_EQ("application/json", requests[0].header("Content-Type"));
    EXPECT_EQ("POST", requests[1].method);
    // A bodyless POST still sends Content-Length 0 and gains no Content-Type of its own.
    EXPECT_EQ("", requests[1].body);
    EXPECT_EQ(std::nullopt, requests[1].header("Content-Type"));
    EXPECT_EQ("0", requests[1].header("Content-Length"));
}

TEST(network, keeps_no_cookies) {
    FakeProxy proxy;
    FakeProxy::Answer answer;
    // If the cookie set by /first were kept, the later request to /second would carry a Cookie
    // header.
    answer.headers.emplace("Set-Cookie", "session=abc; Path=/");
    proxy.answer("GET", "/first", answer);
    get(url(proxy, "/first"));
    get(url(proxy, "/second"));
    EXPECT_EQ(std::nullopt, proxy.requests("GET", "/second").at(0).header("Cookie"));
}

TEST(network, refused_connection_reads_could_not_connect) {
    const test::ReservedPort closed; // nothing listens on it
    EXPECT_EQ("Could not connect to the server.", failureOf(closed.address() + "/healthz"));
}

TEST(network, idle_answer_reads_timed_out) {
    FakeProxy proxy;
    FakeProxy::Answer slow;
    // A 3 s delay against a 200 ms timeout must give the same sentence as an answer that never
    // comes.
    slow.delay = 3s;
    proxy.answer("GET", "/slow", slow);
    FakeProxy::Answer hang;
    hang.kind = Kind::hang;
    proxy.answer("GET", "/hang", hang);
    EXPECT_EQ("The request timed out.", failureOf(url(proxy, "/slow"), 200ms));
    EXPECT_EQ("The request timed out.", failureOf(url(proxy, "/hang"), 200ms));
}

TEST(network, a_redirect_is_an_answer_and_goes_nowhere) {
    FakeProxy first;
    FakeProxy second;
    // Each status replaces the answer on the same route of `first`. After all five, `second` must
    // have seen no request at all.
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        FakeProxy::Answer moved;
        moved.status = status;
        moved.body = "moved";
        moved.headers.emplace("Location", second.baseURL() + "/route");
        first.answer("GET", "/route", moved);
        const Http::Answer expected{status, "moved",
                                    QByteArray::fromStdString(second.baseURL() + "/route")};
        EXPECT_EQ(expected, get(url(first, "/route")));
    }
    EXPECT_TRUE(second.requests().empty());
}

TEST(network, the_deadline_bounds_the_whole_answer) {
    // Each byte comes well within the idle timeout; only the deadline sees the answer as late.
    struct Case {
        std::size_t bytes;
        std::optional<std::chrono::milliseconds> deadline;
        const char* failure;
    };
    // Without a deadline, or with a generous one, the 10-byte trickle arrives whole. A 100 ms
    // deadline passes long before 40 bytes spaced 50 ms apart have come, while the 20 s idle
    // timeout never fires.
    const Case cases[] = {
        {10, std::nullopt, "(no failure)"},
        {10, 60s, "(no failure)"},
        {40, 100ms, "The request timed out."},
    };
    FakeProxy proxy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        FakeProxy::Answer trickle;
        trickle.kind = Kind::trickle;
        trickle.body = std::string(c.bytes, 'x');
        trickle.delay = 50ms;
        proxy.answer("GET", "/trickle", trickle);
        QString failure = "(no failure)";
        try {
            // answerLimit is passed explicitly only because the deadline argument follows it.
            const Http::Answer answer =
                test::waitFor(Http::send(QNetworkRequest(QUrl(url(proxy, "/trickle"))), "GET", {},
                                         20s, Http::answerLimit, c.deadline));
            EXPECT_EQ(QByteArray::fromStdString(trickle.body), answer.body);
        } catch (const Failure& f) {
            failure = f.message();
        }
        EXPECT_EQ(c.failure, failure);
    }
}

TEST(network, connection_closed_mid_body_fails_with_qt_text) {
    FakeProxy proxy;
    FakeProxy::Answer cut;
    cut.kind = Kind::cut;
    // A 100 000-byte body gives the server room to close the connection while the body is still
    // being read.
    cut.body = std::string(100'000, 'x');
    proxy.answer("GET", "/cut", cut);
    const QString message = failureOf(url(proxy, "/cut"));
    // The message text comes from Qt and is not fixed here, so the test only excludes the three
    // sentences this code writes itself.
    EXPECT_NE("(no failure)", message);
    EXPECT_NE("The request timed out.", message);
    EXPECT_NE("Could not connect to the server.", message);
}

TEST(network, answer_above_the_limit_fails_without_reading_it_all) {
    FakeProxy proxy;
    for (const bool chunked : {false, true}) {
        FakeProxy::Answer huge;
        // The oversized body must be refused whether its length is announced up front or it is
        // sent in chunks.
        huge.body = std::string(50 * 1024 * 1024, '[');
        huge.contentType = "application/octet-stream"; // sent as is, not compressed
        huge.chunked = chunked;
        proxy.answer("GET", "/huge", huge);
        EXPECT_EQ("The proxy's answer is too large.", failureOf(url(proxy, "/huge"), 10s))
            << "chunked " << chunked;
    }
    // An answer that never ends: only a client that stops at the limit, rather than reading to
    // the end, fails before its time limit, and says why.
    FakeProxy::Answer endless;
    endless.kind = Kind::endless;
    // Each body is one answer limit plus 64 KiB long, so the stream passes the limit within its
    // first body.
    endless.body = std::string(Http::answerLimit + 64 * 1024, '[');
    endless.contentType = "application/octet-stream";
    proxy.answer("GET", "/endless", endless);
    EXPECT_EQ("The proxy's answer is too large.", failureOf(url(proxy, "/endless"), 10s));
}

TEST(network, connection_closed_before_any_answer_fails) {
    // A server that takes each connection and closes it before a status line.
    QTcpServer server;
    // Listening without a port lets the system choose a free one, which serverPort() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int taken = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // Drains every pending connection in one signal, since several may be queued before the
        // handler runs. deleteLater leaves the deletion to the event loop.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++taken;
            socket->close();
            socket->deleteLater();
        }
    });
    const QString address =
        QStringLiteral("http://127.0.0.1:%1/api/accounts").arg(server.serverPort());
    // `taken` is reset for each method and must reach at least one, which shows the request did
    // reach the server before the connection was closed.
    for (const QByteArray method : {"GET", "POST"}) {
        SCOPED_TRACE(method.toStdString());
        taken = 0;
        QString message = QStringLiteral("(no failure)");
        try {
            test::waitFor(Http::send(QNetworkRequest(QUrl(address)), method, {}, 5s));
        } catch (const Failure& failure) {
            message = failure.message();
        }
        EXPECT_GE(taken, 1);
        EXPECT_NE("(no failure)", message);
        EXPECT_NE("The request timed out.", message) << "it failed at once, not after waiting";
        EXPECT_NE("Could not connect to the server.", message) << "it did connect";
        EXPECT_FALSE(message.isEmpty());
    }
}

TEST(network, answer_at_the_limit_arrives_whole) {
    FakeProxy proxy;
    FakeProxy::Answer big;
    // A body of exactly answerLimit bytes, sent chunked so that no length is announced, must still
    // arrive whole: the limit itself is allowed.
    big.body = std::string(Http::answerLimit, 'a');
    big.contentType = "application/octet-stream";
    big.chunked = true;
    proxy.answer("GET", "/big", big);
    EXPECT_EQ(QByteArray::fromStdString(big.body), get(url(proxy, "/big"), 10s).body);
}

TEST(network, compressed_answer_that_expands_too_far_fails) {
    FakeProxy proxy;
    FakeProxy::Answer bomb;
    // Failing here shows that the limit applies to the expanded body and not to the few kilobytes
    // that travel over the wire.
    bomb.body = std::string(50 * 1024 * 1024, ' '); // compressed by the server to a few kB
    proxy.answer("GET", "/bomb", bomb);
    EXPECT_EQ("The proxy's answer is too large.", failureOf(url(proxy, "/bomb"), 10s));
}

} // namespace
} // namespace brindle
