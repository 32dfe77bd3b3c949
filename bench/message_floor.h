// The floor of a guarded room message: the work that no implementation can leave out.
// One case-blind pass over the text and one over the nick with a matcher built once
// for the keywords, the link markers and the system marker; the message's log bytes,
// exact, written to a file with one write call; and for an offence the notice or the
// stanza copied out once, as a protocol must be handed its bytes.
#pragma once

#include "guard/case_blind_matcher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What one message must produce: the text and nick it is judged by, its log bytes and
// the texts it sends (notices and stanzas), all fixed before the clock runs.
struct FloorMessage {
    QString text;
    QString nick;
    QByteArray logBytes;
    QStringList sent;
};

class MessageFloor {
public:
    // Builds the matcher for `keywords` (the settings text, split as the keyword rule
    // splits it) and opens floor_log.txt in the current folder.
    explicit MessageFloor(const QString &keywords);
    ~MessageFloor();
    MessageFloor(const MessageFloor &) = delete;
    MessageFloor &operator=(const MessageFloor &) = delete;

    // The floor work for one message; returns how many needles were found, so that
    // nothing of it can be left out by the compiler.
    int handle(const FloorMessage &message);

    // Empties the floor's log file; call it outside the timed region.
    void emptyLog();

private:
    QString m_keywords;
    CaseBlindMatcher m_matcher;
    int m_file = -1;
    std::vector<char16_t> m_sentBuffer;
};

namespace benchmark {
class State;
}

// Times `floor` on `message` for the benchmark's iterations, emptying the floor's log
// outside the clock now and then so that the file does not grow without end.
void timeFloor(benchmark::State &state, MessageFloor &floor, const FloorMessage &message);
