#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brindle {

class Store;

/// The add menu and the row of a new sign-in: which providers can be added, and what the row
/// of a running new sign-in shows (a sign-in again of an existing account shows in its own
/// row instead). Every choice is a store operation.
class LoginModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bubble makes its sign-in model over the store.")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString provider READ provider NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QString lineHue READ lineHue NOTIFY changed)
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)

public:
    /// What the new sign-in row shows.
    struct View {
        bool shown = false;
        QString provider;
        /// "waiting", "done" or "failed".
        QString phase;
        QString title;
        QString line;
        /// "secondary", "green" or "red".
        QString lineHue;
        bool operator==(const View&) const = default;
    };

    explicit LoginModel(Store& store, QObject* parent = nullptr);

    const View& view() const { return view_; }
    bool shown() const { return view_.shown; }
    QString provider() const { return view_.provider; }
    QString phase() const { return view_.phase; }
    QString title() const { return view_.title; }
    QString line() const { return view_.line; }
    QString lineHue() const { return view_.lineHue; }
    /// The add menu's items, for "codex" then "claude": maps of "provider" and "text".
    QVariantList choices() const;

    /// Starts a sign-in for a new account of the provider.
    Q_INVOKABLE void add(const QString& provider);
    /// "Cancel" of a waiting sign-in.
    Q_INVOKABLE void cancel();
    /// "Try Again" of a failed sign-in: the same provider and account once more.
    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    void refresh();

    Store& store_;
    View view_;
};

} // namespace brindle
