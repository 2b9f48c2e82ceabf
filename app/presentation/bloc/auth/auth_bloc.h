#pragma once

#include "core/bloc/bloc.h"
#include "core/navigation/auth_gate.h"
#include "core/time/date_time.h"
#include "domain/entities/user.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zelmo {

class AnalyticsService;

class AuthUsecase;
class SocketDataSource;

// Events (no value equality: every one is handled).
struct AuthEvent {
    virtual ~AuthEvent() = default;
};
struct AppStarted : AuthEvent {};
struct LoginRequested : AuthEvent {
    LoginRequested(QString e, QString p) : email(std::move(e)), password(std::move(p)) {}
    QString email;
    QString password;
};
// The user gives up the sign-in in flight.
struct LoginCancelled : AuthEvent {};
struct RegisterRequested : AuthEvent {
    RegisterRequested(QString e, QString p, QString n, std::optional<QString> t)
        : email(std::move(e)), password(std::move(p)), name(std::move(n)), referralToken(std::move(t))
    {
    }
    QString email;
    QString password;
    QString name;
    std::optional<QString> referralToken;
};
struct PasswordResetRequestedEvent : AuthEvent {
    explicit PasswordResetRequestedEvent(QString e) : email(std::move(e)) {}
    QString email;
};
struct LogoutRequested : AuthEvent {};
struct ForceLogoutReceived : AuthEvent {};
struct RefreshUserEvent : AuthEvent {};
// The server refused a token (a 401, a revoked refresh, a refused socket handshake).
struct SessionRefusedEvent : AuthEvent {
    explicit SessionRefusedEvent(QString t) : token(std::move(t)) {}
    QString token;
};

// States.
struct AuthInitial {};
struct AuthLoading {};
struct Authenticated {
    User user;
};
struct AuthNotAuthenticated {};
struct AuthError {
    QString message;
};
struct AuthInvalidCredentials {};
struct AuthAccountLocked {
    DateTime lockedUntil;
};
struct PasswordResetRequested {};

using AuthState = std::variant<AuthInitial, AuthLoading, Authenticated, AuthNotAuthenticated, AuthError,
                               AuthInvalidCredentials, AuthAccountLocked, PasswordResetRequested>;

// How the sign-in guard reads a state.
AuthGate::State gateStateFor(const AuthState& state);

// The steps of a sign-out besides dropping the stored sign-in, in their order. Empty steps are
// skipped; the composition root gives the application's (di::signOutSteps).
struct SignOutSteps {
    std::function<QCoro::Task<>()> clearLocalStore;  // every row of the local store
    std::function<QCoro::Task<>()> wipeSignalStore;  // identity keys and the session database
    std::function<void()> resetAccountState;         // process-wide notification and wallet state
};

// The one process-wide sign-in state container.
// Sign-out always ends signed out: every step runs even when an earlier one failed.
// A token the server refused ends the session like "force_logout" does, so a signed-in screen
// never stays up without a working sign-in.
class AuthBloc : public Bloc<AuthEvent, AuthState> {
public:
    // `analytics` hears of sign-ins and sign-ups (none: nothing is reported).
    AuthBloc(std::shared_ptr<AuthUsecase> authUsecase, SocketDataSource* socketDataSource, SignOutSteps steps,
             AnalyticsService* analytics = nullptr);

private:
    QCoro::Task<> onAppStarted(AppStarted event);
    QCoro::Task<> onLoginRequested(LoginRequested event);
    QCoro::Task<> onLoginCancelled(LoginCancelled event);
    QCoro::Task<> onRegisterRequested(RegisterRequested event);
    QCoro::Task<> onPasswordResetRequested(PasswordResetRequestedEvent event);
    QCoro::Task<> onLogoutRequested(LogoutRequested event);
    QCoro::Task<> onForceLogoutReceived(ForceLogoutReceived event);
    QCoro::Task<> onRefreshUser(RefreshUserEvent event);
    QCoro::Task<> onSessionRefused(SessionRefusedEvent event);
    QCoro::Task<> signOut(QString reason);

    std::shared_ptr<AuthUsecase> m_authUsecase;
    SignOutSteps m_steps;
    AnalyticsService* m_analytics;
    bool m_endingRefusedSession = false;
    // Bumped by each sign-out: a refresh that answers in a later period is dropped.
    quint64 m_signInPeriod = 0;
    int m_signOutsRunning = 0;
};

}  // namespace zelmo
