#pragma once

#include <QObject>

namespace zelmo {

// What the sign-in guard needs to know of the sign-in state. The root view feeds it from
// AuthBloc; every state is reported, repeated ones included.
class AuthGate : public QObject {
    Q_OBJECT
public:
    enum class State {
        initial,    // before the start-up check
        loading,    // a check, sign-in or registration is running
        signedOut,  // nobody is signed in
        open,       // signed in, or any other settled state: guarded pages show
    };
    Q_ENUM(State)

    explicit AuthGate(QObject* parent = nullptr) : QObject(parent) {}

    State state() const { return m_state; }
    void setState(State state)
    {
        m_state = state;
        Q_EMIT changed(state);
    }

Q_SIGNALS:
    void changed(zelmo::AuthGate::State state);

private:
    State m_state = State::initial;
};

}  // namespace zelmo
