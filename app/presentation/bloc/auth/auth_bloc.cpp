#include "presentation/bloc/auth/auth_bloc.h"

#include "core/analytics/analytics_service.h"
#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/datasources/auth_exceptions.h"
#include "data/datasources/request_failure.h"
#include "data/datasources/session_refusal.h"
#include "data/datasources/socket_data_source.h"
#include "domain/usecases/auth_usecase.h"
#include "presentation/failure_text.h"

#include <QDebug>

namespace zelmo {

AuthGate::State gateStateFor(const AuthState& state)
{
    if (std::holds_alternative<AuthInitial>(state))
        return AuthGate::State::initial;
    if (std::holds_alternative<AuthLoading>(state))
        return AuthGate::State::loading;
    if (std::holds_alternative<AuthNotAuthenticated>(state))
        return AuthGate::State::signedOut;
    return AuthGate::State::open;
}

AuthBloc::AuthBloc(std::shared_ptr<AuthUsecase> usecase, SocketDataSource* socketDataSource, SignOutSteps steps,
                   AnalyticsService* analytics)
    : Bloc(AuthInitial{}), m_authUsecase(std::move(usecase)), m_steps(std::move(steps)), m_analytics(analytics)
{
    on<AppStarted>(&AuthBloc::onAppStarted);
    on<LoginRequested>(&AuthBloc::onLoginRequested);
    on<LoginCancelled>(&AuthBloc::onLoginCancelled);
    on<RegisterRequested>(&AuthBloc::onRegisterRequested);
    on<PasswordResetRequestedEvent>(&AuthBloc::onPasswordResetRequested);
    on<LogoutRequested>(&AuthBloc::onLogoutRequested);
    on<ForceLogoutReceived>(&AuthBloc::onForceLogoutReceived);
    on<RefreshUserEvent>(&AuthBloc::onRefreshUser);
    on<SessionRefusedEvent>(&AuthBloc::onSessionRefused);
    keep(sessionRefusals().listen([this](const SessionRefusal& refusal) {
        qCInfo(lcAccount).noquote() << "AuthBloc: the server refused the sign-in (" + refusal.source + ")";
        add(SessionRefusedEvent(refusal.token));
    }));
    if (socketDataSource) {
        // The subscription is held by the bloc and cancelled by close() or its destruction.
        keep(socketDataSource->stream().listen([this](const SocketEvent& event) {
            if (std::holds_alternative<live::ForceLogout>(event.event))
                add(ForceLogoutReceived{});
        }));
    }
}

QCoro::Task<> AuthBloc::onAppStarted(AppStarted)
{
    emit(AuthLoading{});
    std::optional<User> cached;
    std::optional<QString> token;
    try {
        const bool signedIn = co_await m_authUsecase->isAuthenticated();
        if (!signedIn) {
            emit(AuthNotAuthenticated{});
            co_return;
        }
        cached = co_await m_authUsecase->getCachedUser();
        token = co_await m_authUsecase->getToken();
    } catch (...) {
        qCWarning(lcAccount).noquote() << "AuthBloc: reading the stored sign-in failed:" << currentExceptionText();
        emit(AuthNotAuthenticated{});
        co_return;
    }

    if (cached && token) {
        if (m_analytics)
            detached(m_analytics->setUserId(QString::number(cached->id())), QStringLiteral("analytics"));
        // Open at once with the cached profile; the refresh follows.
        emit(Authenticated{*cached});
        const quint64 period = m_signInPeriod;
        bool revoked = false;
        try {
            const AuthResult fresh = co_await m_authUsecase->refresh();
            if (period == m_signInPeriod)
                emit(Authenticated{fresh.user});
        } catch (const TokenRevokedException&) {
            revoked = true;
        } catch (...) {
            // Offline or a server failure: stay signed in with the cached profile.
            qCWarning(lcAccount).noquote() << "Refreshing the sign-in at start failed:" << currentExceptionText();
        }
        // The same full sign-out as every other one; nothing to do when the user left meanwhile.
        if (revoked && period == m_signInPeriod) {
            const QString reason = QStringLiteral("token revoked at start");
            co_await signOut(reason);
        }
        co_return;
    }

    const quint64 period = m_signInPeriod;
    bool failed = false;
    try {
        const AuthResult stored = co_await m_authUsecase->getStoredAuthStatus();
        emit(Authenticated{stored.user});
    } catch (...) {
        failed = true;
    }
    // The stored sign-in was dropped: the same full sign-out as every other one.
    if (failed && period == m_signInPeriod) {
        const QString reason = QStringLiteral("stored sign-in refused at start");
        co_await signOut(reason);
    }
}

QCoro::Task<> AuthBloc::onLoginRequested(LoginRequested event)
{
    emit(AuthLoading{});
    try {
        auto login = m_authUsecase->login(event.email, event.password);
        const AuthResult result = co_await std::move(login);
        if (m_analytics) {
            detached(m_analytics->logLogin(), QStringLiteral("analytics"));
            detached(m_analytics->setUserId(QString::number(result.user.id())), QStringLiteral("analytics"));
        }
        emit(Authenticated{result.user});
    } catch (const InvalidCredentialsException&) {
        emit(AuthInvalidCredentials{});
    } catch (const AccountLockedException& e) {
        emit(AuthAccountLocked{e.lockedUntil()});
    } catch (const RequestFailure& f) {
        // Given up by the user: back to the form, nothing to report.
        if (f.kind() == RequestFailure::Kind::cancelled)
            emit(AuthNotAuthenticated{});
        else
            emit(AuthError{currentFailureText()});
    } catch (...) {
        emit(AuthError{currentFailureText()});
    }
}

QCoro::Task<> AuthBloc::onLoginCancelled(LoginCancelled)
{
    m_authUsecase->cancelSignIn();
    co_return;
}

QCoro::Task<> AuthBloc::onRegisterRequested(RegisterRequested event)
{
    emit(AuthLoading{});
    try {
        auto registration = m_authUsecase->registerUser(event.email, event.password, event.name, event.referralToken);
        const AuthResult result = co_await std::move(registration);
        if (m_analytics) {
            detached(m_analytics->logSignUp(), QStringLiteral("analytics"));
            detached(m_analytics->setUserId(QString::number(result.user.id())), QStringLiteral("analytics"));
        }
        emit(Authenticated{result.user});
    } catch (...) {
        emit(AuthError{currentFailureText()});
    }
}

QCoro::Task<> AuthBloc::onPasswordResetRequested(PasswordResetRequestedEvent event)
{
    emit(AuthLoading{});
    try {
        auto request = m_authUsecase->requestPasswordReset(event.email);
        co_await std::move(request);
        emit(PasswordResetRequested{});
    } catch (...) {
        emit(AuthError{currentFailureText()});
    }
}

// Every step runs even when an earlier one failed, and the user always ends signed out: a
// half-done sign-out must neither keep the user signed in nor leave one account's data for the
// next one.
QCoro::Task<> AuthBloc::signOut(QString reason)
{
    ++m_signInPeriod;
    ++m_signOutsRunning;
    const auto failed = [&reason](const char* step) {
        qCWarning(lcAccount).noquote() << "Sign-out (" + reason + "):" << step << "failed:" << currentExceptionText();
    };
    try {
        co_await m_authUsecase->logout();
    } catch (...) {
        failed("dropping the stored sign-in");
    }
    if (m_steps.clearLocalStore) {
        try {
            co_await m_steps.clearLocalStore();
        } catch (...) {
            failed("clearing the local store");
        }
    }
    if (m_steps.wipeSignalStore) {
        try {
            co_await m_steps.wipeSignalStore();
        } catch (...) {
            failed("wiping the message keys");
        }
    }
    if (m_analytics) {
        const std::optional<QString> noUser;
        try {
            co_await m_analytics->setUserId(noUser);
        } catch (...) {
            failed("clearing the analytics user");
        }
    }
    if (m_steps.resetAccountState) {
        try {
            m_steps.resetAccountState();
        } catch (...) {
            failed("resetting the account state");
        }
    }
    --m_signOutsRunning;
    emit(AuthNotAuthenticated{});
}

QCoro::Task<> AuthBloc::onLogoutRequested(LogoutRequested)
{
    const QString reason = QStringLiteral("user");
    co_await signOut(reason);
}

QCoro::Task<> AuthBloc::onForceLogoutReceived(ForceLogoutReceived)
{
    const QString reason = QStringLiteral("force_logout");
    co_await signOut(reason);
}

QCoro::Task<> AuthBloc::onRefreshUser(RefreshUserEvent)
{
    const quint64 period = m_signInPeriod;
    try {
        const AuthResult result = co_await m_authUsecase->refresh();
        // An answer from before a sign-out must not show the user signed in again.
        if (period == m_signInPeriod)
            emit(Authenticated{result.user});
    } catch (...) {
        // Failures, a revoked token included, leave the state as it was.
        qCWarning(lcAccount).noquote() << "Refreshing the user failed:" << currentExceptionText();
    }
}

}  // namespace zelmo

namespace zelmo {

QCoro::Task<> AuthBloc::onSessionRefused(SessionRefusedEvent event)
{
    // Nothing to end while signed out or while a start-up check or sign-in decides anew.
    const AuthState& current = state();
    // A sign-out already running ends this session too.
    if (m_endingRefusedSession || m_signOutsRunning > 0 || std::holds_alternative<AuthNotAuthenticated>(current) ||
        std::holds_alternative<AuthLoading>(current) || std::holds_alternative<AuthInitial>(current))
        co_return;
    m_endingRefusedSession = true;
    std::optional<QString> stored;
    try {
        stored = co_await m_authUsecase->getToken();
    } catch (...) {
        qCWarning(lcAccount).noquote() << "Reading the stored token failed:" << currentExceptionText();
    }
    // A token stored since belongs to a newer sign-in, which the refusal does not touch.
    if (!stored || *stored == event.token) {
        const QString reason = QStringLiteral("token refused");
        co_await signOut(reason);
    }
    m_endingRefusedSession = false;
}

}  // namespace zelmo
