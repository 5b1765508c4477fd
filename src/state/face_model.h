#pragma once

#include "core/face.h"

#include <QObject>

namespace brindle {

/// Holds the strip's face apart from the store, so that the strip redraws only when one of its
/// few values changes rather than on every change of the summary.
class FaceModel : public QObject {
    Q_OBJECT
public:
    explicit FaceModel(QObject* parent = nullptr);

    const Face& face() const { return face_; }
    /// Assigns and notifies only when the face differs from the current one.
    void setFace(const Face& face);

signals:
    void faceChanged();

private:
    Face face_;
};

} // namespace brindle
