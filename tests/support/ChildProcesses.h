#pragma once

// Child processes of tests end with the test process, also when it is killed
// (a time-out, a crash): a parent-death signal ends them. And ports for
// children that must be told theirs before they start.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace childprocess {

// The child that `process` starts gets SIGKILL when this process ends.
inline void dieWithTest(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test ended between the fork and the line above.
        if (::getppid() != parent)
            ::_exit(1);
    });
}

// Processes that the product starts on its own, detached from the
// application (a new session, the intermediate process gone), are orphans:
// this makes the test process adopt them, so that they are its children and a
// parent-death signal can tie them to it.
inline void adoptOrphans()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// While alive, a program that the product starts detached may be this test
// executable itself in place of `program`: execIfTethered(), the first thing
// in main(), then waits to be adopted by the test process, takes a
// parent-death signal and becomes `program` with the same arguments.
class Tether final
{
public:
    explicit Tether(const QString &program)
    {
        adoptOrphans();
        qputenv("VR_TETHER_PARENT", QByteArray::number(qint64(::getpid())));
        qputenv("VR_TETHER_EXEC", QFile::encodeName(program));
    }
    ~Tether()
    {
        qunsetenv("VR_TETHER_PARENT");
        qunsetenv("VR_TETHER_EXEC");
    }
    Tether(const Tether &) = delete;
    Tether &operator=(const Tether &) = delete;
};

inline void execIfTethered(char **argv)
{
    const char *program = ::getenv("VR_TETHER_EXEC");
    const char *parentText = ::getenv("VR_TETHER_PARENT");
    if (!program || !parentText)
        return;
    const pid_t parent = pid_t(std::atoll(parentText));
    // Started detached: the intermediate process ends at once and the test
    // process adopts this one when it has.
    const pid_t first = ::getppid();
    if (first != parent) {
        const int fd = int(::syscall(SYS_pidfd_open, first, 0));
        if (fd >= 0) {
            pollfd ended{fd, POLLIN, 0};
            ::poll(&ended, 1, 10000);
            ::close(fd);
        }
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);
    const QByteArray target(program);
    ::unsetenv("VR_TETHER_EXEC");
    ::unsetenv("VR_TETHER_PARENT");
    argv[0] = const_cast<char *>(target.constData());
    ::execv(target.constData(), argv);
    ::_exit(127);
}

// A loopback port for a child that must be told its port before it starts
// (the local host service listens where the application looks for it). The
// port stays bound here with port reuse and without listening: no other
// process that asks for a free port is given it, nothing here answers on it,
// and the child, which also asks for port reuse, can listen on it.
class ReservedPort final
{
public:
    ReservedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = 0;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            if (m_fd >= 0)
                ::close(m_fd);
            throw std::runtime_error("no loopback port to reserve");
        }
        m_port = ntohs(address.sin_port);
    }
    ~ReservedPort() { ::close(m_fd); }
    ReservedPort(const ReservedPort &) = delete;
    ReservedPort &operator=(const ReservedPort &) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace childprocess
