/*
 * Builds price tables in the published format and serves one fixed answer for them over HTTP. The
 * constructor registers a single handler, binds a free loopback port and listens on its own
 * thread, returning only once the server runs. The destructor stops the server and joins that
 * thread.
 */
#include "price_server.h"

#include "core/pricing.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace brindle::test {

QByteArray table(int kept, double price) {
    nlohmann::json t = nlohmann::json::object();
    for (int i = 0; i < kept; ++i) {
        // Providers cycle by index: with kept = 4, model-0 and model-3 are anthropic, model-1
        // openai and model-2 text-completion-openai. Output costs four times the input.
        t["model-" + std::to_string(i)] = {{"litellm_provider", i % 3 == 0 ? "anthropic"
                                                                : i % 3 == 1
                                                                    ? "openai"
                                                                    : "text-completion-openai"},
                                           {"input_cost_per_token", price},
                                           {"output_cost_per_token", price * 4},
                                           {"mode", "chat"}};
    }
    // These three entries are added for any `kept`, zero included, so table(0) still holds them.
    t["openrouter/model-0"] = {{"litellm_provider", "openai"},
                               {"input_cost_per_token", price},
                               {"output_cost_per_token", price}};
    t["gemini-pro"] = {{"litellm_provider", "vertex_ai-language-models"},
                       {"input_cost_per_token", price},
                       {"output_cost_per_token", price}};
    t["sample_spec"] = {{"litellm_provider", "one of the providers"}};
    return QByteArray::fromStdString(t.dump());
}

QByteArray trimmed(int kept, double price) {
    // The expectation comes from Pricing::select itself, so it tracks whatever that selection
    // keeps.
    return QByteArray::fromStdString(Pricing::select(table(kept, price).toStdString()).document);
}

PriceServer::PriceServer(int status, QByteArray body, std::chrono::milliseconds delay)
    : server_(std::make_unique<httplib::Server>()), status_(status), body_(body.toStdString()),
      delay_(delay) {
    server_->Get("/prices.json", [this](const httplib::Request&, httplib::Response& res) {
        // hits_ is atomic because this handler runs on the server thread while tests read hits()
        // on theirs.
        ++hits_;
        std::this_thread::sleep_for(delay_);
        res.status = status_;
        res.set_content(body_, "application/json");
    });
    // One request per connection: a kept-alive connection would hold stop() for seconds.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would be lost, and the destructor would wait forever.
    while (!server_->is_running())
        std::this_thread::yield();
}

PriceServer::~PriceServer() {
    server_->stop();
    thread_.join();
}

QUrl PriceServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/prices.json").arg(port_));
}

} // namespace brindle::test
