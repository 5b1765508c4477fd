/*
 * Turns the face model's current Face into the strip view's QML properties, reducing its optionals
 * and enums to plain numbers and strings. Each getter reads the model afresh, and the model's
 * faceChanged is forwarded as this object's own signal, so a single signal covers every property.
 */
#include "strip/strip_face.h"

#include "state/face_model.h"

#include <cmath>

namespace brindle {

StripFace::StripFace(const FaceModel& model, QObject* parent) : QObject(parent), model_(&model) {
    connect(&model, &FaceModel::faceChanged, this, &StripFace::faceChanged);
}

const Face& StripFace::face() const {
    // Once the model has been destroyed, the QPointer reads as null and readers get this default
    // Face instead of a dangling reference.
    static const Face none;
    return model_ ? model_->face() : none;
}

QString StripFace::paceWord(Pace pace) {
    switch (pace) {
    case Pace::under:
        return QStringLiteral("under");
    case Pace::on:
        return QStringLiteral("on");
    case Pace::over:
        return QStringLiteral("over");
    }
    return {};
}

QString StripFace::dayPace() const {
    const auto& pace = face().pace;
    // Only a present pace is classed by paceOfDay; without one, the view gets an empty word.
    return pace ? paceWord(paceOfDay(*pace)) : QString();
}

QString StripFace::weekPace() const {
    return paceWord(face().weekPace);
}

QString StripFace::mark() const {
    return QString::fromStdString(face().mark.value_or(std::string()));
}

QString StripFace::markTint() const {
    return QString::fromStdString(face().markTint.value_or(std::string()));
}

QString StripFace::spoken(const Face& face) {
    return QString::fromStdString(face.sentence());
}

} // namespace brindle

#include "moc_strip_face.cpp"
