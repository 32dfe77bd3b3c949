#include "host/io/line_reader.h"

#include <QFileDevice>

#include <cstring>

LineReader::LineReader(QIODevice &device, int maxLineBytes, std::function<void()> beforeWaiting)
    : m_device(device)
    , m_beforeWaiting(std::move(beforeWaiting))
    // The longest line allowed, one byte more to tell that a line is longer, its line
    // feed and the terminating zero that QIODevice::readLine writes.
    , m_buffer(maxLineBytes + 3, Qt::Uninitialized)
{}

bool LineReader::readLine(QByteArray *line)
{
    if (!m_device.canReadLine()) {
        // The next read may wait for more input.
        if (m_beforeWaiting)
            m_beforeWaiting();
        // Fills the device's buffer when it is empty, so that the lines after this one
        // come out of it. Without this, readLine() asks the file for every line anew.
        char next;
        m_device.peek(&next, 1);
    }
    const qint64 count = m_device.readLine(m_buffer.data(), m_buffer.size());
    if (count <= 0) {
        const auto *file = qobject_cast<const QFileDevice *>(&m_device);
        if (file != nullptr && file->error() != QFileDevice::NoError)
            m_error = file->errorString();
        return false;
    }
    const bool hasLineFeed = m_buffer.at(int(count) - 1) == '\n';
    // Into the line's own buffer, which keeps its room from one line to the next.
    const int size = int(hasLineFeed ? count - 1 : count);
    line->resize(size);
    std::memcpy(line->data(), m_buffer.constData(), size_t(size));
    return true;
}
