// The timed bans still to be lifted, kept in a state file so that a restart of the bot
// lifts them all the same: a JSON object whose "lifts" array holds one
// {"room", "jid", "affiliation", "until"} per ban, "until" in UTC ISO 8601. The file is
// a regular file of mode 0600, never reached through a symlink, and one bot at a time
// uses it: the lock file beside it (PATH.lock) is held from load() on.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

struct PendingLift {
    QString room;
    QString jid;         // the banned bare JID
    QString affiliation; // what it gets back: "none" or "member"
    QDateTime until;     // UTC
};

class LiftState {
public:
    explicit LiftState(const QString &path)
        : m_path(path)
    {}
    ~LiftState();
    LiftState(const LiftState &) = delete;
    LiftState &operator=(const LiftState &) = delete;

    const QString &path() const { return m_path; }

    // Takes the lock for the life of this object, then reads the file; a missing file
    // holds no lifts. False with `error` when another holder has the lock, or the file
    // is no regular file, cannot be read or is no state file: it is then left exactly as
    // it is.
    bool load(QString *error);
    // Replaces the file with the lifts held now: the new file is written whole and
    // synced before it takes the old one's place, so a failed save (a full disk, a
    // read-only folder) leaves the old file as it was.
    bool save(QString *error) const;

    const QList<PendingLift> &lifts() const { return m_lifts; }
    // A second ban of the same JID in the same room keeps the affiliation first saved
    // (the one held before any ban) and takes the new term.
    void add(const PendingLift &lift);
    void remove(const QString &room, const QString &jid);
    const PendingLift *find(const QString &room, const QString &jid) const;

private:
    bool lock(QString *error);
    bool readFile(QByteArray *bytes, bool *exists, QString *error) const;
    bool parse(const QByteArray &bytes, QString *error);

    QString m_path;
    int m_lockFd = -1;
    QList<PendingLift> m_lifts;
};
