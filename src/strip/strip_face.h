#pragma once

#include "core/face.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace brindle {

class FaceModel;

/// The strip's face as the strip view reads it: the figures, the pace words that pick the
/// colours, the mark and the sentence read to assistive technology. Follows a `FaceModel`, which
/// publishes only real changes, so every property changes with `faceChanged`.
class StripFace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ over the store's face.")
    Q_PROPERTY(bool hasPace READ hasPace NOTIFY faceChanged)
    Q_PROPERTY(double pace READ pace NOTIFY faceChanged)
    Q_PROPERTY(QString paceFigure READ paceFigure NOTIFY faceChanged)
    Q_PROPERTY(QString dayPace READ dayPace NOTIFY faceChanged)
    Q_PROPERTY(bool blocked READ blocked NOTIFY faceChanged)
    Q_PROPERTY(bool dayOff READ dayOff NOTIFY faceChanged)
    Q_PROPERTY(bool hasWeek READ hasWeek NOTIFY faceChanged)
    Q_PROPERTY(double week READ week NOTIFY faceChanged)
    Q_PROPERTY(QString weekFigure READ weekFigure NOTIFY faceChanged)
    Q_PROPERTY(QString weekPace READ weekPace NOTIFY faceChanged)
    Q_PROPERTY(bool stale READ stale NOTIFY faceChanged)
    Q_PROPERTY(QString mark READ mark NOTIFY faceChanged)
    Q_PROPERTY(QString markTint READ markTint NOTIFY faceChanged)
    Q_PROPERTY(QString spokenLabel READ spokenLabel NOTIFY faceChanged)
public:
    explicit StripFace(const FaceModel& model, QObject* parent = nullptr);

    bool hasPace() const { return face().pace.has_value(); }
    /// Today's pace in percent of the day's budget; 0 without one.
    double pace() const { return face().pace.value_or(0); }
    /// The pace figure's number, as the bubble shows it; empty without a pace.
    QString paceFigure() const { return QString::fromStdString(face().paceFigure); }
    /// "under", "on" or "over" for today's pace; empty without one.
    QString dayPace() const;
    bool blocked() const { return face().blocked; }
    /// Today weighs nothing in the pace's schedule.
    bool dayOff() const { return face().dayOff; }
    bool hasWeek() const { return face().week.has_value(); }
    /// Percent of the weekly pool used; 0 without one.
    double week() const { return face().week.value_or(0); }
    /// The week figure's number, as the bubble shows it; empty without a week.
    QString weekFigure() const { return QString::fromStdString(face().weekFigure); }
    /// "under", "on" or "over" for the week's use against an even spread.
    QString weekPace() const;
    bool stale() const { return face().stale; }
    /// The status symbol's name, and the name of its colour; empty without a mark.
    QString mark() const;
    QString markTint() const;
    QString spokenLabel() const { return spoken(face()); }

    /// What assistive technology reads for `face`: "Brindle" without a week, else the day's pace
    /// (when there is one) and the week, e.g. "Daily pace 87 percent, under pace. Week 40% used."
    static QString spoken(const Face& face);
    static QString paceWord(Pace pace);

signals:
    void faceChanged();

private:
    const Face& face() const;

    QPointer<const FaceModel> model_;
};

} // namespace brindle
