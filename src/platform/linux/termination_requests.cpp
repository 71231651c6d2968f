// The signals reach the UI thread through a socket pair: the handler only writes one byte, the
// one thing it can do safely, and a notifier on the UI thread reads it and quits.
#include "platform/termination_requests.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "common/diagnostics.hpp"

namespace fennick::platform {

namespace {

constexpr int TERMINATION_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the UI thread; both never block.
int request_socket[2] = {-1, -1};

void on_signal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // A full socket already holds a request: this one is the same.
    [[maybe_unused]] const ssize_t written = ::write(request_socket[0], &byte, 1);
    errno = saved;
}

}  // namespace

void on_termination_request(std::function<void()> quit) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, request_socket) != 0) {
        report_line(std::string("failed to watch for termination signals: ") + std::strerror(errno));
        return;
    }
    auto* notifier = new QSocketNotifier(request_socket[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char bytes[16];
        while (::read(request_socket[1], bytes, sizeof bytes) > 0) {}
        quit();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : TERMINATION_SIGNALS)
        if (sigaction(number, &action, nullptr) != 0)
            report_line(std::string("failed to watch for termination signal ") + strsignal(number) + ": " +
                        std::strerror(errno));
}

}  // namespace fennick::platform
