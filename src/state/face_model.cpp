/*
 * Keeps one Face and emits faceChanged only when a different face is set.
 */
#include "state/face_model.h"

namespace brindle {

FaceModel::FaceModel(QObject* parent) : QObject(parent) {}

void FaceModel::setFace(const Face& face) {
    if (face == face_)
        return;
    face_ = face;
    emit faceChanged();
}

} // namespace brindle

#include "moc_face_model.cpp"
