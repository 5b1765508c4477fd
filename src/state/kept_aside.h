#pragma once

#include <QDateTime>
#include <QString>

namespace brindle {

/// How many unreadable copies of one file are kept; older ones are removed.
constexpr int keptAsideCopies = 5;

/// Moves a file that could not be read out of the way of the write that replaces it: renames
/// it to "<file>.corrupt-<UTC stamp>" ("…-2", "…-3" when that name is taken within the same
/// second), then removes the oldest such copies beyond `keep`. False when the file could not be
/// moved and must not be written over; true also when there was no file.
bool keepAside(const QString& file, const QDateTime& when, int keep = keptAsideCopies);

} // namespace brindle
