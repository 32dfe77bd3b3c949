/*
 * Binds a non-blocking datagram socket to the given name and announces it through the environment,
 * so that a test can read what was sent to it.
 */
#include "tests/support/notify_socket.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

NotifySocket::NotifySocket(const std::string &name)
{
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_fd < 0 || name.empty() || name.size() >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, name.data(), name.size());
    // A leading null byte puts the name in Linux's abstract namespace, where the address length
    // sets its end, so the size below counts exactly the name's bytes.
    if (name[0] == '@')
        address.sun_path[0] = '\0';
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) == 0;
    ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
}

NotifySocket::~NotifySocket()
{
    ::unsetenv("NOTIFY_SOCKET");
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string NotifySocket::received()
{
    char buffer[4096];
    const ssize_t size = ::recv(m_fd, buffer, sizeof(buffer), 0);
    return size > 0 ? std::string(buffer, static_cast<size_t>(size)) : std::string();
}
