/*
 * Sends one state message to the socket named by NOTIFY_SOCKET and reports false at the first step
 * that cannot be done.
 */
#include "host/io/service_manager.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool ServiceManager::notify(const QByteArray &state)
{
    const char *path = std::getenv("NOTIFY_SOCKET");
    if (path == nullptr)
        return false;
    const size_t length = std::strlen(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if ((path[0] != '/' && path[0] != '@') || length < 2 || length >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path, length);
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // An abstract name is all the bytes the size covers, so the exact one is passed: for "@abc"
    // the offset of sun_path plus 4, a zero byte and "abc". The full struct size would name
    // another socket.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    ssize_t sent;
    do {
        sent = ::sendto(fd, state.constData(), static_cast<size_t>(state.size()), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr *>(&address), size);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == state.size();
}
