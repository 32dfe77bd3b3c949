// The diagnostic log: one file, "krx_log.txt" in the host process's current folder,
// emptied at each start-up. Every part of the plug-in traces its decisions here as fixed
// lines; the log adds nothing of its own. Writes while the log is closed are dropped.
//
// The log may be rotated while it is open. Every write goes to the file's end, so a file
// emptied in place (logrotate's `copytruncate`) goes on from its start, with no hole. A
// file renamed away for a new one made in its place (logrotate's `create`) is followed:
// a write first looks whether the name, in the folder the log was opened in, now leads to
// another regular file, and then goes on in that one, appending to it. A look costs about
// half a write, so it is made at most once per logRenameLookInterval; a write that soon
// after the last look, and any write while the name leads nowhere or to something that
// is not a regular file, still goes to the renamed file, where nothing is lost.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

// Defined in plugin/process_objects.cpp beside the other process-wide objects, which
// fixes the order in which they are built and destroyed.
extern QFile logFile;

constexpr std::chrono::microseconds logRenameLookInterval{100};

// Opens the log afresh. Whatever stands in its place but a regular file (a symlink, a
// FIFO, a folder, a device) is left untouched, and the log stays closed.
void openLog();
// Writes out what the open batches hold, then closes the log.
void closeLog();

// The way every line reaches the log: what the batches now open have logged waits in one
// buffer, kept from call to call (a screened message logs some thirty lines), with room
// after it. There is room only while a batch is open on an open log, so that a write
// with no batch open or with the log closed takes the slow way, which writes at once or
// drops the bytes. Only the log's own functions move through the buffer.
class LogBuffer {
public:
    LogBuffer() = delete;

    // Writes `size` bytes exactly as given. Inside a LogBatch the bytes wait for the end
    // of the batch; outside one they go to the file at once.
    static void append(const char *bytes, size_t size)
    {
        if (size_t(s_roomEnd - s_pendingEnd) >= size) {
            std::memcpy(s_pendingEnd, bytes, size);
            s_pendingEnd += size;
        } else {
            appendSlowly(bytes, size);
        }
    }

    // Writes one byte per UTF-16 unit, as QString::toLatin1 turns a text into bytes: a
    // unit up to U+00FF as its own byte, every other unit as "?".
    static void appendLatin1(const QChar *units, size_t size);

private:
    friend void openLog();
    friend void closeLog();
    friend class LogBatch;

    static void appendSlowly(const char *bytes, size_t size);
    // Where every byte leaves for the file, once the log followed a rename.
    static void writeOut(const char *bytes, size_t size);
    static void followRenamedFile();
    static void logOpened();
    // Writes out what is pending: nothing may wait for a log that is closing.
    static void logClosing();
    static void batchOpened();
    static void batchClosed();
    // Gives the pending bytes room while a batch is open on an open log, and none
    // otherwise; the first `pendingSize` bytes of the buffer stay pending.
    static void placeRoom(size_t pendingSize);
    static size_t pendingSize() { return size_t(s_pendingEnd - s_pendingBegin); }

    static bool s_logOpen;
    static int s_openBatches;
    static std::vector<char> s_bytes;
    // The pending bytes are [s_pendingBegin, s_pendingEnd), the room [s_pendingEnd, s_roomEnd).
    static char *s_pendingBegin;
    static char *s_pendingEnd;
    static char *s_roomEnd;
};

// A fixed line carries its own "\n"; the length of a literal is known where it is
// written, so a line costs a copy of its bytes.
inline void writeLog(const char *text) { LogBuffer::append(text, std::strlen(text)); }
inline void writeLog(const QByteArray &bytes)
{
    LogBuffer::append(bytes.constData(), size_t(bytes.size()));
}
// Writes `text.toLatin1()` without making it first.
inline void writeLogLatin1(const QString &text)
{
    LogBuffer::appendLatin1(text.constData(), size_t(text.size()));
}

// Held for the length of one call from the host (a handler, start-up, unload): what the
// call logs reaches the file when it returns, in one write, and no write at all when it
// logged nothing. So the file always holds every finished call (`tail -f` follows a
// live bot), and a crash loses at most the call it happened in. Batches may nest; the
// outermost one writes.
class LogBatch {
public:
    LogBatch();
    ~LogBatch();
    LogBatch(const LogBatch &) = delete;
    LogBatch &operator=(const LogBatch &) = delete;
};
