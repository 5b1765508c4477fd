// The production backend factory. It is kept apart from the store so that the store builds and
// is tested with any backend; the application links this file together with ProxyBackend.

#include "proxy/proxy_backend.h"
#include "state/store.h"

namespace brindle {

std::unique_ptr<Backend> makeProxyBackend(QString baseURL, QString key) {
    return std::make_unique<ProxyBackend>(std::move(baseURL), std::move(key));
}

} // namespace brindle
