#pragma once

#include <QRectF>

/// A rectangle in a window's coordinates (top-left origin) on screen (bottom-left origin).
inline QRectF onScreen(const QRectF& local, const QRectF& window) {
    return QRectF(window.x() + local.x(), window.y() + window.height() - local.bottom(),
                  local.width(), local.height());
}
