#pragma once

#include <QString>
#include <stdexcept>

namespace brindle {

/// An error meant for the user: one complete English sentence, shown unchanged.
///
/// Every operation of the application layer that can fail throws a std::exception whose what()
/// is the text to show; most are Failures, a decoding error is a DecodeError.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace brindle
