#pragma once

#include <QObject>

class QSocketNotifier;

namespace brindle {

/// SIGTERM and SIGINT, delivered on the main thread: their handlers only write the signal's
/// number into a pipe, which a socket notifier reads in the event loop. The handlers stay
/// installed for the life of the process. One instance at most.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void received(int signal);

private:
    void read();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace brindle
