#include "cli/stop_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace cli {

namespace {

// The writing end, for the handler; -1 when no StopSignals stands.
std::atomic<int> write_end {-1};

void on_signal(int signal_number)
{
    const int saved = errno;
    const int fd = write_end.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal_number);
        // A full socket already holds a stop nobody has read: losing this one changes nothing.
        [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject* parent)
    : QObject(parent)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_.data()) != 0)
        return;
    write_end.store(sockets_[0]);
    notifier_ = new QSocketNotifier(sockets_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::read_signal);

    struct sigaction action {};
    action.sa_handler = &on_signal;
    sigemptyset(&action.sa_mask);
    // A read or write the signal interrupts goes on; the run ends through the event loop, not through EINTR.
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGINT, &action, &previous_int_) == 0 && sigaction(SIGTERM, &action, &previous_term_) == 0;
}

StopSignals::~StopSignals()
{
    if (installed_) {
        sigaction(SIGINT, &previous_int_, nullptr);
        sigaction(SIGTERM, &previous_term_, nullptr);
    }
    write_end.store(-1);
    for (const int fd : sockets_) {
        if (fd >= 0)
            close(fd);
    }
}

void StopSignals::read_signal()
{
    unsigned char byte = 0;
    while (read(sockets_[1], &byte, 1) == 1)
        emit stop_requested(byte);
}

} // namespace cli
