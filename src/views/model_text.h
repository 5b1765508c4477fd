#pragma once

#include <QString>
#include <string>

namespace brindle {

/// The core's text (UTF-8) as the models hand it to the views.
inline QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace brindle
