/*
 * Carries SIGINT and SIGTERM into the Qt event loop through a non-blocking socket pair held in
 * file-scope state. The handler writes one byte to g_fds[0], and a QSocketNotifier on g_fds[1]
 * wakes readPipe. Only one SignalPipe owns the pair at a time: a second one finds g_fds[0] set,
 * installs nothing and stays invalid.
 */
#include "signalpipe.h"
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace monitor {

namespace {

int g_fds[2] = {-1, -1};
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

void onSignal(int number)
{
    // write() may change errno, so it is put back for the code the signal interrupted.
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(QObject *parent) : QObject(parent)
{
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalPipe::readPipe);
    for (int i = 0; i < 2; ++i) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

SignalPipe::~SignalPipe()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    // Resetting to -1 lets a later SignalPipe create the pair again.
    g_fds[0] = g_fds[1] = -1;
}

void SignalPipe::readPipe()
{
    char byte = 0;
    // Reads until the non-blocking read yields no byte, so signals that arrive before the notifier
    // fires each emit once.
    while (::read(g_fds[1], &byte, 1) == 1)
        emit stopRequested(int(byte));
}

} // namespace monitor
