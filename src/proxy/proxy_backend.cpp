#include "proxy/proxy_backend.h"

#include "core/decode_error.h"
#include "core/json_reader.h"
#include "core/wire.h"
#include "proxy/failure.h"
#include "proxy/listener_check.h"
#include "proxy/network.h"

#include <QNetworkRequest>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <string>

namespace brindle {

using nlohmann::json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Operation timeouts in seconds.
constexpr double shortTimeout = 5;
constexpr double refreshQuotaTimeout = 20;
constexpr double renewTimeout = 30;
constexpr double startLoginTimeout = 15;
constexpr double changeSettingsTimeout = 15;
constexpr double quoteTimeout = 30;
constexpr double redeemTimeout = 60;

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString qstring(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A successful answer as a JSON document: its top level must be an object or an array.
json document(const QByteArray& body) {
    json value = JsonReader::parse(view(body));
    if (!value.is_object() && !value.is_array())
        throw DecodeError("The data is not valid JSON: the top level is neither an object nor an "
                          "array.",
                          {});
    return value;
}

/// The member `key` of `object` when `object` is an object and the member is a string.
std::optional<std::string> stringMember(const json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

/// A header as the person may read it: what does not print (line breaks, escapes, marks that
/// turn text around) is left out, and a very long one is cut short.
QString printable(const QByteArray& header) {
    constexpr qsizetype longest = 200;
    QString out;
    for (const QChar c : QString::fromUtf8(header)) {
        const auto category = c.category();
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            out += c;
    }
    out = out.trimmed();
    if (out.size() > longest)
        out = out.left(longest - 1) + u'…';
    return out;
}

const json* objectMember(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

} // namespace

ProxyBackend::ProxyBackend(QString baseURL, QString key, double timeScale)
    : baseURL_(std::move(baseURL)), key_(std::move(key)), timeScale_(timeScale) {}

QUrl ProxyBackend::address(QString baseURL, const QStringList& components) {
    QByteArray path;
    for (const QString& component : components) {
        if (!path.isEmpty())
            path += '/';
        path += QUrl::toPercentEncoding(component);
    }
    if (baseURL.endsWith('/'_L1))
        baseURL.chop(1);
    QUrl url(baseURL + "/api/"_L1 + QString::fromLatin1(path), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw Failure(u"The proxy address is not a URL."_s);
    // QUrl turns %2E back into "." and Qt resolves dot segments before sending, so such an id
    // would address another resource, e.g. DELETE /api/accounts/.. → DELETE /api.
    for (const QString& component : components) {
        if (component == "."_L1 || component == ".."_L1)
            throw Failure(u"An id of \".\" or \"..\" cannot be sent to the proxy."_s);
    }
    return url;
}

QCoro::Task<QByteArray> ProxyBackend::send(QStringList components, QByteArray method,
                                           std::optional<json> body, double seconds) const {
    const QUrl url = address(baseURL_, components);
    QNetworkRequest request(url);
    // Qt writes header values as they are: a line break would end the header and start another.
    if (key_.contains('\r'_L1) || key_.contains('\n'_L1) || key_.contains(QChar(0)))
        throw Failure(u"The management key contains a line break."_s);
    // On a machine shared with others, whoever binds the proxy's port first would receive the
    // key. Asked per request: the two small tables cost less than the request itself.
    if (const auto refused = ListenerCheck::refusal(url))
        throw Failure(*refused);
    if (!key_.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key_.toUtf8());
    std::optional<QByteArray> payload;
    if (body) {
        payload = QByteArray::fromStdString(body->dump());
        request.setRawHeader("Content-Type", "application/json");
    }
    // The operation's seconds bound the whole answer, not only each pause in it.
    const auto timeout = std::chrono::milliseconds(std::llround(seconds * timeScale_ * 1000));
    const Http::Answer answer = co_await Http::send(std::move(request), method, std::move(payload),
                                                    timeout, Http::answerLimit, timeout);
    if (answer.status >= 200 && answer.status <= 299)
        co_return answer.body;

    // Not followed, since the key would travel along; where it points tells the person what
    // to put in the address instead, or who answers there.
    if (answer.status >= 300 && answer.status <= 399) {
        const QString location = printable(answer.location);
        if (!location.isEmpty())
            throw Failure(u"The proxy answered with a redirect to "_s + location +
                          u"; Brindle does not follow it."_s);
    }

    if (answer.status == 401)
        throw Failure(u"The proxy wants its management key."_s);
    const json error = json::parse(view(answer.body), nullptr, /*allow_exceptions=*/false);
    if (const auto message = stringMember(error, "error"))
        throw Failure(qstring(*message));
    throw Failure(u"The proxy answered %1."_s.arg(answer.status));
}

QCoro::Task<std::vector<Account>> ProxyBackend::accounts() {
    const QStringList path{u"accounts"_s};
    const QByteArray body = co_await send(path, "GET"_ba, {}, shortTimeout);
    co_return Wire::accounts(view(body));
}

QCoro::Task<> ProxyBackend::refreshQuota(QString id) {
    try {
        const QStringList path{u"accounts"_s, id, u"quota"_s, u"refresh"_s};
        co_await send(path, "POST"_ba, {}, refreshQuotaTimeout);
    } catch (const std::exception&) {
        // The store re-polls right after; a refresh that failed only means older figures.
    }
}

QCoro::Task<> ProxyBackend::renew(QString id) {
    const QStringList path{u"accounts"_s, id, u"refresh"_s};
    co_await send(path, "POST"_ba, {}, renewTimeout);
}

QCoro::Task<> ProxyBackend::setDisabled(QString id, bool disabled) {
    const QStringList path{u"accounts"_s, id, u"toggle"_s};
    const json body = {{"disabled", disabled}};
    co_await send(path, "POST"_ba, body, shortTimeout);
}

QCoro::Task<> ProxyBackend::remove(QString id) {
    const QStringList path{u"accounts"_s, id};
    co_await send(path, "DELETE"_ba, {}, shortTimeout);
}

QCoro::Task<LoginStart> ProxyBackend::startLogin(QString provider) {
    const QStringList path{u"login"_s, provider};
    const json answer = document(co_await send(path, "POST"_ba, {}, startLoginTimeout));
    const auto state = stringMember(answer, "state");
    const auto url = stringMember(answer, "url");
    if (!state || !url)
        throw Failure(u"The proxy did not start a sign-in."_s);
    co_return LoginStart{qstring(*state), qstring(*url)};
}

QCoro::Task<LoginStatus> ProxyBackend::loginStatus(QString state) {
    const QStringList path{u"login"_s, state};
    const json answer = document(co_await send(path, "GET"_ba, {}, shortTimeout));
    const auto status = stringMember(answer, "status");
    const auto message = stringMember(answer, "message");
    if (status == "done")
        co_return LoginStatus::done(message ? qstring(*message) : QString());
    if (status == "error")
        co_return LoginStatus::failed(message ? qstring(*message)
                                              : u"The sign-in did not finish."_s);
    co_return LoginStatus::waiting();
}

QCoro::Task<bool> ProxyBackend::watchesResets() {
    try {
        const QStringList path{u"overview"_s};
        const json answer = document(co_await send(path, "GET"_ba, {}, shortTimeout));
        const auto it = answer.is_object() ? answer.find("banked_resets") : answer.end();
        co_return it != answer.end() && it->is_boolean() && it->get<bool>();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<> ProxyBackend::setWatchesResets(bool on) {
    const QStringList path{u"config"_s, u"settings"_s};
    const json settings = document(co_await send(path, "GET"_ba, {}, shortTimeout));
    const auto revision = stringMember(settings, "revision");
    if (!revision)
        throw Failure(u"The proxy did not give its settings."_s);
    // The overview calls the setting "banked_resets"; a change names it "banked-resets".
    const json change = {{"revision", *revision}, {"changes", {{"banked-resets", on}}}};
    co_await send(path, "PATCH"_ba, change, changeSettingsTimeout);
}

QCoro::Task<QString> ProxyBackend::useReset(QString id) {
    const QStringList path{u"accounts"_s, id, u"banked-resets"_s};
    const json root = document(co_await send(path, "GET"_ba, {}, quoteTimeout));
    const json none;
    const json* found = objectMember(root, "inventory");
    const json& inventory = found ? *found : none;
    const auto quote = stringMember(root, "quote");
    if (!quote || quote->empty()) {
        if (const auto reason = stringMember(inventory, "reason"))
            throw Failure(qstring(*reason));
        if (const auto error = stringMember(root, "error"))
            throw Failure(qstring(*error));
        throw Failure(u"No reset can be used right now."_s);
    }

    const json redeem = {{"action", "redeem"},
                         {"request_id", *quote},
                         {"grant_id", stringMember(inventory, "selected_grant").value_or("")},
                         {"confirmed", true}};
    const json answer = document(co_await send(path, "POST"_ba, redeem, redeemTimeout));
    const json* operation = objectMember(answer, "operation");
    const QString message =
        qstring(operation ? stringMember(*operation, "message").value_or("") : "");
    const auto status = operation ? stringMember(*operation, "status") : std::nullopt;
    if (status == "applied" || status == "reconciled_used")
        co_return message.isEmpty() ? u"Reset used"_s : message;
    // The proxy may have spent the reset without saying so; trying again could spend another.
    if (status == "pending" || status == "unknown")
        throw Failure(u"The reset may or may not have been used. Settle it on the "
                      "dashboard before trying again."_s);
    throw Failure(message.isEmpty() ? u"The reset was not used."_s : message);
}

} // namespace brindle
