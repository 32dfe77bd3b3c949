// The states of the bot's one connection to the server and the moves between them,
// with the wait between attempts (0.5 s, doubling up to 30 s, back to 0.5 s after each
// login). No socket and no timer: XmppConnection carries the moves out, and tests can
// follow every path step by step.
#pragma once

class ConnectionStates {
public:
    enum class State {
        Disconnected, // not started yet, or the first login failed
        Connecting,   // the first login is under way
        Connected,
        BackingOff,   // waiting before a fresh login, after a loss or a failed attempt
        Reconnecting, // a fresh login after a loss is under way
        Stopping,     // closing for good: nothing starts again
    };

    // What a login that succeeded means.
    enum class Login {
        Ignored, // no login was wanted (stopping, or nothing under way)
        First,
        Again,
    };

    // What the connection going down, or a login failing, means.
    enum class Failure {
        Ignored,       // nothing was up or under way, or this failure is already known
        StartFailed,   // the first login failed: the bot does not start
        Lost,          // a working connection went down; a fresh login follows the wait
        AttemptFailed, // a fresh login failed; another follows the wait
    };

    static constexpr int firstWaitMs = 500;
    static constexpr int longestWaitMs = 30 * 1000;

    State state() const { return m_state; }

    // Disconnected → Connecting; false in every other state.
    bool start();
    // Connecting or Reconnecting → Connected.
    Login loggedIn();
    // Connecting → Disconnected; Connected or Reconnecting → BackingOff with a new wait.
    Failure failed();
    // How long BackingOff lasts this time.
    int waitMs() const { return m_waitMs; }
    // BackingOff → Reconnecting, once the wait is over; false in every other state.
    bool retry();
    // Any state → Stopping.
    void stop() { m_state = State::Stopping; }

private:
    void backOff();

    State m_state = State::Disconnected;
    int m_waitMs = 0;
    int m_nextWaitMs = firstWaitMs;
};
