// The connection's states and the waits between its attempts, followed step by step
// without a server.
#include "host/live/connection_states.h"

#include "tests/support/qt_printers.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each value stands for one call on ConnectionStates, made in take(); a new value needs a case
// there before a scenario can use it.
enum class Event { Start, LogIn, Fail, Retry, Stop };

// One event and the full text take() must answer for it; the two are compared exactly, including
// the comma and the space before the wait.
struct Step {
    Event event;
    // "lost, BackingOff 500" means that failed() answered Lost, the state afterwards is BackingOff
    // and waitMs() gives 500. The other states carry no number.
    const char *outcome; // what the step answers, the state after it, and the wait
};

// The steps run in order on one ConnectionStates, so each expected text depends on the steps
// before it: adding or removing a step can change what the later ones must say.
struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point to a
// new state. A value outside the list gives a null string; the outcome then ends after its comma
// and matches none of the expected texts.
QString stateName(ConnectionStates::State state)
{
    switch (state) {
    case ConnectionStates::State::Disconnected:
        return QStringLiteral("Disconnected");
    case ConnectionStates::State::Connecting:
        return QStringLiteral("Connecting");
    case ConnectionStates::State::Connected:
        return QStringLiteral("Connected");
    case ConnectionStates::State::BackingOff:
        return QStringLiteral("BackingOff");
    case ConnectionStates::State::Reconnecting:
        return QStringLiteral("Reconnecting");
    case ConnectionStates::State::Stopping:
        return QStringLiteral("Stopping");
    }
    return QString();
}

// Ignored leaves the switch and shares the last return with any value outside the list, so every
// path gives a text.
QString loginName(ConnectionStates::Login login)
{
    switch (login) {
    case ConnectionStates::Login::First:
        return QStringLiteral("first");
    case ConnectionStates::Login::Again:
        return QStringLiteral("again");
    case ConnectionStates::Login::Ignored:
        break;
    }
    return QStringLiteral("ignored");
}

// Tells apart the three ways to fail: before the first login (back to Disconnected), while
// connected, and during a later attempt (both to BackingOff).
QString failureName(ConnectionStates::Failure failure)
{
    switch (failure) {
    case ConnectionStates::Failure::StartFailed:
        return QStringLiteral("start failed");
    case ConnectionStates::Failure::Lost:
        return QStringLiteral("lost");
    case ConnectionStates::Failure::AttemptFailed:
        return QStringLiteral("attempt failed");
    case ConnectionStates::Failure::Ignored:
        break;
    }
    return QStringLiteral("ignored");
}

// Makes the call first and reads the state and the wait after it, so the text shows where the
// event led, not where it was met. The text for Stop is fixed: only the state after it can make
// such a step fail.
QString take(ConnectionStates &states, Event event)
{
    QString outcome;
    switch (event) {
    case Event::Start:
        outcome = states.start() ? QStringLiteral("started") : QStringLiteral("not started");
        break;
    case Event::LogIn:
        outcome = loginName(states.loggedIn());
        break;
    case Event::Fail:
        outcome = failureName(states.failed());
        break;
    case Event::Retry:
        outcome = states.retry() ? QStringLiteral("retrying") : QStringLiteral("no retry");
        break;
    case Event::Stop:
        states.stop();
        outcome = QStringLiteral("stopped");
        break;
    }
    outcome += QStringLiteral(", ") + stateName(states.state());
    if (states.state() == ConnectionStates::State::BackingOff)
        outcome += QLatin1Char(' ') + QString::number(states.waitMs());
    return outcome;
}

} // namespace

// No time passes here: the waits are only read as numbers, and Retry stands for the moment a wait
// is over. They double from 500 through 1000, 2000, 4000 and 8000 to 16000; the next would be
// 32000, so it is cut to 30000 and stays there. Events that do not fit the state are part of the
// scenarios too, and must leave both state and wait as they were.
TEST(ConnectionStates, EachEventMovesFromOneStateToTheNext)
{
    const Scenario scenarios[] = {
        {"the first login fails: nothing is tried again",
         {
             {Event::Start, "started, Connecting"},
             {Event::Start, "not started, Connecting"},
             {Event::Fail, "start failed, Disconnected"},
             {Event::Fail, "ignored, Disconnected"},
             {Event::LogIn, "ignored, Disconnected"},
             {Event::Retry, "no retry, Disconnected"},
         }},
        {"a loss, then failed attempts that wait twice as long each time, up to 30 s",
         {
             {Event::Retry, "no retry, Disconnected"},
             {Event::Start, "started, Connecting"},
             {Event::LogIn, "first, Connected"},
             {Event::Retry, "no retry, Connected"},
             {Event::Fail, "lost, BackingOff 500"},
             {Event::Fail, "ignored, BackingOff 500"},
             {Event::LogIn, "ignored, BackingOff 500"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::Fail, "attempt failed, BackingOff 1000"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::Fail, "attempt failed, BackingOff 2000"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::Fail, "attempt failed, BackingOff 4000"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::Fail, "attempt failed, BackingOff 8000"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::Fail, "attempt failed, BackingOff 16000"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::Fail, "attempt failed, BackingOff 30000"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::Fail, "attempt failed, BackingOff 30000"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::LogIn, "again, Connected"},
             {Event::LogIn, "ignored, Connected"},
         }},
        {"a login starts the waits from the shortest again",
         {
             {Event::Start, "started, Connecting"},
             {Event::LogIn, "first, Connected"},
             {Event::Fail, "lost, BackingOff 500"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::Fail, "attempt failed, BackingOff 1000"},
             {Event::Retry, "retrying, Reconnecting"},
             {Event::LogIn, "again, Connected"},
             {Event::Fail, "lost, BackingOff 500"},
         }},
        {"stopping while connected ends every move",
         {
             {Event::Start, "started, Connecting"},
             {Event::LogIn, "first, Connected"},
             {Event::Stop, "stopped, Stopping"},
             {Event::Fail, "ignored, Stopping"},
             {Event::Retry, "no retry, Stopping"},
             {Event::LogIn, "ignored, Stopping"},
             {Event::Start, "not started, Stopping"},
         }},
        {"stopping during the first login",
         {
             {Event::Start, "started, Connecting"},
             {Event::Stop, "stopped, Stopping"},
             {Event::LogIn, "ignored, Stopping"},
             {Event::Fail, "ignored, Stopping"},
         }},
        {"stopping while waiting to try again",
         {
             {Event::Start, "started, Connecting"},
             {Event::LogIn, "first, Connected"},
             {Event::Fail, "lost, BackingOff 500"},
             {Event::Stop, "stopped, Stopping"},
             {Event::Retry, "no retry, Stopping"},
         }},
    };
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A new object for each scenario, so that no state or wait is carried over from the one
        // before.
        ConnectionStates states;
        for (size_t index = 0; index < scenario.steps.size(); ++index) {
            // Steps are counted from 1 in a failure's trace: the first Fail of the second scenario
            // is step 5. A mismatch does not end the loop, so the first step reported is the one
            // to look at; later ones may only follow from it.
            SCOPED_TRACE(index + 1);
            EXPECT_EQ(take(states, scenario.steps.at(index).event),
                      QLatin1String(scenario.steps.at(index).outcome));
        }
    }
}
