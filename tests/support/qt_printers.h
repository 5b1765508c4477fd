/*
 * Gives GoogleTest quoted printouts of QString and QByteArray, and lets a QString be streamed into
 * assertion messages.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Readable Qt strings in GoogleTest's failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// Bytes past the first 200 are cut and marked with an ellipsis.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.left(200).toStdString() << (bytes.size() > 200 ? "…" : "") << '"';
}
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}
