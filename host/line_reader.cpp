/*
 * Splits the input into lines held in m_buffer, where m_begin marks the first byte not yet handed
 * out. readLine searches the buffer and calls fill for another chunk only when no line feed is
 * left in it.
 */
#include "host/line_reader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int chunkBytes = 64 * 1024;

} // namespace

LineReader::LineReader(int fd, int maxLineBytes, std::function<void()> beforeWaiting)
    : m_fd(fd)
    , m_maxLineBytes(maxLineBytes)
    , m_beforeWaiting(std::move(beforeWaiting))
{}

bool LineReader::fill()
{
    // Keep only the part of a line read so far, then append the next chunk.
    m_buffer.remove(0, m_begin);
    m_begin = 0;
    if (m_beforeWaiting)
        m_beforeWaiting();
    char chunk[chunkBytes];
    ssize_t count = 0;
    do {
        count = ::read(m_fd, chunk, sizeof chunk);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        count = 0;
    }
    m_buffer.append(chunk, static_cast<int>(count));
    if (count == 0)
        m_atEnd = true;
    return count > 0;
}

bool LineReader::readLine(QByteArray *line)
{
    int searchFrom = m_begin;
    for (;;) {
        const int end = m_buffer.indexOf('\n', searchFrom);
        if (end >= 0) {
            *line = m_buffer.mid(m_begin, end - m_begin);
            m_begin = end + 1;
            return true;
        }
        if (m_buffer.size() - m_begin > m_maxLineBytes) {
            *line = m_buffer.mid(m_begin, m_maxLineBytes + 1);
            m_begin = m_buffer.size();
            return true;
        }
        // Bytes already searched are skipped. fill() moves the unread part to the front, so with
        // m_begin 10 and size 30 the new bytes start at 20.
        searchFrom = m_buffer.size() - m_begin;
        if (m_atEnd || !fill()) {
            // After a read error the unfinished line is dropped; at a plain end of input it is
            // handed out.
            if (failed() || m_buffer.size() == m_begin)
                return false;
            // The last line has no line feed.
            *line = m_buffer.mid(m_begin);
            m_begin = m_buffer.size();
            return true;
        }
    }
}
