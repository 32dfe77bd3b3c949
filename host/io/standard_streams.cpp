/*
 * Fills the gaps among descriptors 0 to 2 with /dev/null and remembers them in closedAtStart,
 * which the three query functions read; they answer false until holdClosedOnes has run.
 */
#include "host/io/standard_streams.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool closedAtStart[3] = {false, false, false};

} // namespace

void StandardStreams::holdClosedOnes()
{
    // Upwards, since open() takes the lowest free number: with 0 and 2 closed, 0 is filled first
    // and then 2.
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

bool StandardStreams::errorsGoToJournal()
{
    const char *stream = std::getenv("JOURNAL_STREAM");
    uintmax_t device = 0;
    uintmax_t inode = 0;
    // Catches text behind the inode: "8:123x" converts three items, not two, and is refused.
    char rest = 0;
    if (stream == nullptr ||
        std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &rest) != 2)
        return false;
    struct stat status;
    return ::isatty(STDERR_FILENO) == 0 && ::fstat(STDERR_FILENO, &status) == 0 &&
           static_cast<uintmax_t>(status.st_dev) == device &&
           static_cast<uintmax_t>(status.st_ino) == inode;
}
