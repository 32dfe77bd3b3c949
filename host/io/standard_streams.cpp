#include "host/io/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool closedAtStart[3] = {false, false, false};

} // namespace

void StandardStreams::holdClosedOnes()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closedAtStart[fd] = true;
        // The lowest free number is this one: the streams below it are open by now.
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

bool StandardStreams::inputClosed() { return closedAtStart[STDIN_FILENO]; }

bool StandardStreams::outputClosed() { return closedAtStart[STDOUT_FILENO]; }

bool StandardStreams::errorsClosed() { return closedAtStart[STDERR_FILENO]; }
