// SIGINT and SIGTERM as "Cancelar" for a run without a window: the handler only writes the signal's number to
// a socket pair (all a handler may safely do), and the event loop reads it and emits stop_requested, where the
// run can be cancelled like any other call. Measured: this works in a Qt Core program, where signalfd would need
// the signals blocked before any thread starts (the client library's and Qt's own start first).
#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace cli {

class StopSignals final : public QObject {
    Q_OBJECT
public:
    // One at a time in a process: the handler writes to this object's socket.
    explicit StopSignals(QObject* parent = nullptr);
    // The signals' earlier handlers come back.
    ~StopSignals() override;
    Q_DISABLE_COPY_MOVE(StopSignals)

    // Whether the handlers are in place; false when the socket pair or sigaction failed.
    bool installed() const { return installed_; }

signals:
    void stop_requested(int signal_number);

private:
    void read_signal();

    std::array<int, 2> sockets_{-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_int_ {};
    struct sigaction previous_term_ {};
    bool installed_ = false;
};

} // namespace cli
