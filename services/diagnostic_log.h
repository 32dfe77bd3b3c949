// The diagnostic log: one file, "krx_log.txt" in the host process's current folder,
// emptied at each start-up. Every part of the plug-in traces its decisions here as fixed
// lines; the log adds nothing of its own. Writes while the log is closed are dropped.
#pragma once

#include <QByteArray>
#include <QFile>

#include <cstddef>
#include <cstring>

// Defined in plugin/process_objects.cpp beside the other process-wide objects, which
// fixes the order in which they are built and destroyed.
extern QFile logFile;

// Opens the log afresh. Whatever stands in its place but a regular file (a symlink, a
// FIFO, a folder, a device) is left untouched, and the log stays closed.
void openLog();
void closeLog();

namespace diagnosticLog {
// The free room in the buffer of the batch now open: none while no batch is open or the
// log is closed, so that every write then takes the slow way.
extern char *pendingEnd;
extern char *pendingLimit;
void appendSlowly(const char *bytes, size_t size);
} // namespace diagnosticLog

// Writes `size` bytes exactly as given. Inside a LogBatch the bytes wait for the end of
// the batch; outside one they go to the file at once.
inline void writeLogBytes(const char *bytes, size_t size)
{
    using namespace diagnosticLog;
    if (size_t(pendingLimit - pendingEnd) >= size) {
        std::memcpy(pendingEnd, bytes, size);
        pendingEnd += size;
    } else {
        appendSlowly(bytes, size);
    }
}

// A fixed line carries its own "\n"; the length of a literal is known where it is
// written, so a line costs a copy of its bytes.
inline void writeLog(const char *text) { writeLogBytes(text, std::strlen(text)); }
inline void writeLog(const QByteArray &bytes)
{
    writeLogBytes(bytes.constData(), size_t(bytes.size()));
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
