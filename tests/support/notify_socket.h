// A service manager's notify socket for tests: a datagram socket bound to a path or an
// abstract name ('@' first), with $NOTIFY_SOCKET naming it (for this process and the
// processes it starts) for as long as the object lives.
#pragma once

#include <string>

class NotifySocket {
public:
    explicit NotifySocket(const std::string &name);
    ~NotifySocket();
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    bool bound() const { return m_bound; }
    // The next datagram, or empty when none has come: it never waits.
    std::string received();

private:
    int m_fd = -1;
    bool m_bound = false;
};
