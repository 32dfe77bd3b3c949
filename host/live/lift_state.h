// The timed bans still to be lifted, kept in a state file so that a restart of the bot
// lifts them all the same: a JSON object whose "lifts" array holds one
// {"room", "jid", "affiliation", "until"} per ban, "until" in UTC ISO 8601.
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

    const QString &path() const { return m_path; }

    // Reads the file; a missing file holds no lifts. False with `error` when it cannot
    // be read or is no state file: the file is then left exactly as it is.
    bool load(QString *error);
    // Replaces the file atomically with the lifts held now.
    bool save(QString *error) const;

    const QList<PendingLift> &lifts() const { return m_lifts; }
    // A second ban of the same JID in the same room keeps the affiliation first saved
    // (the one held before any ban) and takes the new term.
    void add(const PendingLift &lift);
    void remove(const QString &room, const QString &jid);
    const PendingLift *find(const QString &room, const QString &jid) const;

private:
    QString m_path;
    QList<PendingLift> m_lifts;
};
