/*
 * Each method checks the current state, makes the one move it allows and tells the caller what the
 * event meant. An event that does not fit the state changes nothing, so late or repeated signals
 * do no harm to the wait.
 */
#include "host/live/connection_states.h"

#include <algorithm>

bool ConnectionStates::start()
{
    if (m_state != State::Disconnected)
        return false;
    m_state = State::Connecting;
    return true;
}

ConnectionStates::Login ConnectionStates::loggedIn()
{
    const State before = m_state;
    if (before != State::Connecting && before != State::Reconnecting)
        return Login::Ignored;
    m_state = State::Connected;
    m_nextWaitMs = firstWaitMs;
    return before == State::Connecting ? Login::First : Login::Again;
}

ConnectionStates::Failure ConnectionStates::failed()
{
    switch (m_state) {
    case State::Connecting:
        // A first login that fails is not retried: start() has to be called again.
        m_state = State::Disconnected;
        return Failure::StartFailed;
    case State::Connected:
        backOff();
        return Failure::Lost;
    case State::Reconnecting:
        backOff();
        return Failure::AttemptFailed;
    // A loss reported twice finds BackingOff the second time, so the wait is not doubled for it.
    case State::Disconnected:
    case State::BackingOff:
    case State::Stopping:
        break;
    }
    return Failure::Ignored;
}

bool ConnectionStates::retry()
{
    if (m_state != State::BackingOff)
        return false;
    m_state = State::Reconnecting;
    return true;
}

void ConnectionStates::backOff()
{
    // Successive failures wait 500, 1000, 2000, 4000, 8000, 16000 and then 30000 ms, as 32000 is
    // cut to the limit.
    m_state = State::BackingOff;
    m_waitMs = m_nextWaitMs;
    m_nextWaitMs = std::min(m_nextWaitMs * 2, longestWaitMs);
}
