/*
 * Keeps the pending ban lifts in memory and in a JSON file. load() takes the lock, then reads and
 * checks the file as a whole; add() and remove() change just the list in memory, and save() has to
 * follow for the change to outlast the process. save() writes a temporary file and renames it over
 * the old one. Errors are worded from errno, so the order of system calls matters on the failure
 * paths.
 */
#include "host/live/lift_state.h"

#include "host/io/json_members.h"
#include "host/io/json_values.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file of exactly this size is still accepted.
constexpr int maxStateFileBytes = 16 * 1024 * 1024;

// Reads errno, so it has to be called before another system call can change it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString kindOfFile(mode_t mode)
{
    // Symbolic links show up here only for a mode from lstat(), since fstat() describes the file
    // that was opened.
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("a socket or other special file");
}

QString notRegular(const QString &path, mode_t mode)
{
    return path + QStringLiteral(": is ") + kindOfFile(mode) +
           QStringLiteral(", not a regular file; it is left as it is");
}

// write() may take just part of the bytes, so the loop goes on from where it stopped. A signal
// that interrupts it before any byte was written is no failure.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno; without this the message would name an unrelated
            // error.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Reads at most `maxBytes` + 1 bytes, so that a file too large is told without reading
// it whole.
bool readUpTo(int fd, int maxBytes, QByteArray *bytes)
{
    bytes->clear();
    char buffer[65536];
    while (bytes->size() <= maxBytes) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        if (read == 0)
            break;
        bytes->append(buffer, static_cast<int>(read));
    }
    return true;
}

// The members and their form have to match what readLift() accepts. `until` must be in UTC, as
// only then does the text end in Z; a local time would be saved but refused at the next load.
QByteArray stateJson(const QList<PendingLift> &lifts)
{
    QJsonArray list;
    for (const PendingLift &lift : lifts) {
        QJsonObject object;
        object.insert(QStringLiteral("room"), lift.room);
        object.insert(QStringLiteral("jid"), lift.jid);
        object.insert(QStringLiteral("affiliation"), lift.affiliation);
        object.insert(QStringLiteral("until"), lift.until.toString(Qt::ISODateWithMs));
        list.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("lifts"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Makes a rename in `folder` last through a crash. A failure here is not reported: the
// new file is in place already.
void syncFolder(const QString &folder)
{
    // Syncing the file itself does not cover its entry in the folder, which is what the rename
    // changes.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool readLift(const simdjson::dom::element &value, PendingLift *lift, QString *problem)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        *problem = QStringLiteral("is not an object");
        return false;
    }
    const JsonMembers members(object);
    // The order of the names is that of `texts`, whose entries are read by index below.
    const char *names[4] = {"room", "jid", "affiliation", "until"};
    QString texts[4];
    for (int index = 0; index < 4; ++index)
        texts[index] = members.text(names[index]);
    for (int index = 0; index < 4; ++index) {
        if (texts[index].isEmpty()) {
            *problem = QStringLiteral("has no non-empty string \"") + QLatin1String(names[index]) +
                       QLatin1Char('"');
            return false;
        }
    }
    // All four names were found above, so a count of 4 leaves no room for others. A misspelt or
    // unknown member thus stops the load and is not lost at the next save.
    if (members.size() != 4) {
        *problem = QStringLiteral("has members besides room, jid, affiliation and until");
        return false;
    }
    lift->room = texts[0];
    lift->jid = texts[1];
    lift->affiliation = texts[2];
    // Any other affiliation, such as "admin", is refused, so an edited file cannot make the bot
    // hand out higher rights.
    if (lift->affiliation != QLatin1String("none") &&
        lift->affiliation != QLatin1String("member")) {
        *problem = QStringLiteral("has the affiliation \"") + lift->affiliation +
                   QStringLiteral("\"; only \"none\" and \"member\" are given back");
        return false;
    }
    lift->until = QDateTime::fromString(texts[3], Qt::ISODateWithMs);
    // A time without the final Z is read as local time: valid, but refused here, since it would
    // shift with the machine's time zone.
    if (!lift->until.isValid() || lift->until.timeSpec() != Qt::UTC) {
        *problem = QStringLiteral("has \"until\" \"") + texts[3] +
                   QStringLiteral("\", which is no UTC time like 2024-05-01T12:00:00Z");
        return false;
    }
    return true;
}

} // namespace

// Closing the descriptor gives up the lock. The lock file itself stays in place for the next
// start.
LiftState::~LiftState()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool LiftState::lock(QString *error)
{
    // A second load() keeps the lock already held; a new descriptor would find the file locked by
    // this same object.
    if (m_lockFd >= 0)
        return true;
    const QString lockPath = m_path + QStringLiteral(".lock");
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from waiting
    // on a FIFO. The file is created when missing, and its content is never used.
    const int fd = ::open(QFile::encodeName(lockPath).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        *error = lockPath + QStringLiteral(": cannot open the state file's lock: ") +
                 (errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemError());
    } else if (!S_ISREG(status.st_mode)) {
        *error = notRegular(lockPath, status.st_mode);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK
                     ? m_path +
                           QStringLiteral(": another bot is using this state file (it "
                                          "holds ") +
                           lockPath +
                           QStringLiteral("); stop that bot or give this one its own --state "
                                          "FILE")
                     : lockPath + QStringLiteral(": cannot lock it: ") + systemError();
    } else {
        // From here the descriptor belongs to the object; on the other paths it is closed below.
        m_lockFd = fd;
        return true;
    }
    if (fd >= 0)
        ::close(fd);
    return false;
}

bool LiftState::readFile(QByteArray *bytes, bool *exists, QString *error) const
{
    bytes->clear();
    *exists = false;
    const QByteArray name = QFile::encodeName(m_path);
    struct stat status;
    // lstat() looks at the link itself, so a symbolic link is refused as such, and a dangling one
    // is not taken for a missing file.
    if (::lstat(name.constData(), &status) != 0) {
        // Only a missing file counts as an empty state. Other errors, such as a folder without
        // access, stop the load, so that saved lifts are not mistaken for none.
        if (errno == ENOENT)
            return true;
        *error = m_path + QStringLiteral(": cannot read it: ") + systemError();
        return false;
    }
    *exists = true;
    if (!S_ISREG(status.st_mode)) {
        *error = notRegular(m_path, status.st_mode);
        return false;
    }
    // Neither following a link nor waiting on a FIFO put in its place since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // The type is checked again on the open descriptor, because the path may name another file
    // than it did at lstat().
    bool read = fd >= 0 && ::fstat(fd, &status) == 0;
    if (read && !S_ISREG(status.st_mode)) {
        *error = notRegular(m_path, status.st_mode);
        ::close(fd);
        return false;
    }
    // `read` stays true for a file that is too large; the size test below turns that into an error
    // of its own.
    read = read && readUpTo(fd, maxStateFileBytes, bytes);
    if (!read)
        *error = m_path + QStringLiteral(": cannot read it: ") + systemError();
    else if (bytes->size() > maxStateFileBytes)
        *error = m_path + QStringLiteral(": the file is larger than ") +
                 QString::number(maxStateFileBytes) + QStringLiteral(" bytes");
    if (fd >= 0)
        ::close(fd);
    return read && bytes->size() <= maxStateFileBytes;
}

bool LiftState::load(QString *error)
{
    // A load that fails leaves the list empty, and a save() after it would write that empty list
    // over the file.
    m_lifts.clear();
    QByteArray bytes;
    bool exists = false;
    // The lock comes first, so no other bot that honours it can save between this read and our own
    // save().
    if (!lock(error) || !readFile(&bytes, &exists, error))
        return false;
    return !exists || parse(bytes, error);
}

bool LiftState::parse(const QByteArray &bytes, QString *error)
{
    const QString refused = m_path + QStringLiteral(": not a state file of pending ban lifts (it "
                                                    "is left as it is): ");
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    JsonMistake mistake;
    if (!parseJson(parser, bytes, &document, &mistake)) {
        *error = refused + inText(mistake);
        return false;
    }
    simdjson::dom::object object;
    simdjson::dom::array lifts;
    // Members of the root other than "lifts" are ignored here, and save() does not write them
    // back.
    if (document.get_object().get(object) != simdjson::SUCCESS ||
        object["lifts"].get_array().get(lifts) != simdjson::SUCCESS) {
        *error = refused + QStringLiteral("it must be an object with a \"lifts\" array");
        return false;
    }
    int index = 0;
    for (const simdjson::dom::element item : lifts) {
        // Counted from 1, so the message for the first entry says "lift 1".
        ++index;
        PendingLift lift;
        QString problem;
        if (!readLift(item, &lift, &problem)) {
            *error = refused + QStringLiteral("lift %1 ").arg(index) + problem;
            // One bad entry refuses the whole file: a partly read list would drop the other lifts
            // at the next save.
            m_lifts.clear();
            return false;
        }
        m_lifts.append(lift);
    }
    return true;
}

bool LiftState::save(QString *error) const
{
    // The temporary file lies beside the target because rename() replaces a file in one step only
    // within a file system. mkostemp() needs the six X at the end and overwrites them in place, so
    // `temporary` then holds the real name.
    QByteArray temporary = QFile::encodeName(m_path + QStringLiteral(".XXXXXX"));
    // mkostemp creates the file with mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = m_path + QStringLiteral(": cannot write it: ") + systemError();
        return false;
    }
    // The data is synced before the rename; otherwise a crash could leave the new name on an empty
    // or partial file.
    bool saved = writeAll(fd, stateJson(m_lifts)) && ::fsync(fd) == 0;
    // Kept aside because close() and unlink() may change errno. The value matters only if a step
    // failed.
    int failure = errno;
    // A failing close() counts as a failed save, but it does not replace an earlier cause.
    if (::close(fd) != 0 && saved) {
        saved = false;
        failure = errno;
    }
    if (saved && ::rename(temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        saved = false;
        failure = errno;
    }
    if (!saved) {
        ::unlink(temporary.constData());
        errno = failure;
        *error = m_path + QStringLiteral(": cannot write it: ") + systemError() +
                 QStringLiteral(" (the file is left as it was)");
        return false;
    }
    // Runs only after the rename, when the new file has already taken the old one's place.
    syncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

void LiftState::add(const PendingLift &lift)
{
    // Room and JID are compared exactly, so callers have to use one spelling and case. If "member"
    // is pending and the same pair comes with "none" and a later time, the entry stays "member"
    // with the later time.
    for (PendingLift &pending : m_lifts) {
        if (pending.room == lift.room && pending.jid == lift.jid) {
            pending.until = lift.until;
            return;
        }
    }
    m_lifts.append(lift);
}

void LiftState::remove(const QString &room, const QString &jid)
{
    for (int index = 0; index < m_lifts.size(); ++index) {
        if (m_lifts.at(index).room == room && m_lifts.at(index).jid == jid) {
            // Removal shifts the entries behind it, so the loop ends here. A pair that is not in
            // the list is no error.
            m_lifts.removeAt(index);
            return;
        }
    }
}

// The pointer leads into m_lifts, so it should not be kept past the next add(), remove() or
// load().
const PendingLift *LiftState::find(const QString &room, const QString &jid) const
{
    for (const PendingLift &lift : m_lifts) {
        if (lift.room == room && lift.jid == jid)
            return &lift;
    }
    return nullptr;
}
