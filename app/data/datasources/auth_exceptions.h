#pragma once

#include "core/errors/app_exception.h"
#include "core/time/date_time.h"

namespace zelmo {

// login refused: the e-mail and password do not match.
class InvalidCredentialsException : public AppException {
public:
    InvalidCredentialsException() : AppException(QStringLiteral("invalid email or password")) {}
    QString toString() const override
    {
        return QStringLiteral("InvalidCredentialsException: invalid email or password");
    }
};

// login refused: too many failed attempts; signing in is possible again after lockedUntil.
class AccountLockedException : public AppException {
public:
    explicit AccountLockedException(DateTime lockedUntil)
        : AppException(QStringLiteral("locked until ") + lockedUntil.toString()), m_lockedUntil(lockedUntil)
    {
    }
    const DateTime& lockedUntil() const noexcept { return m_lockedUntil; }
    QString toString() const override { return QStringLiteral("AccountLockedException: ") + message(); }

private:
    DateTime m_lockedUntil;
};

// refresh refused: every session of the account was revoked.
class TokenRevokedException : public AppException {
public:
    TokenRevokedException() : AppException(QStringLiteral("all sessions have been revoked")) {}
    QString toString() const override
    {
        return QStringLiteral("TokenRevokedException: all sessions have been revoked");
    }
};

// refresh answered after the sign-in it belonged to ended (signed out, or another sign-in):
// nothing of the answer was stored.
class SignInEndedException : public AppException {
public:
    SignInEndedException() : AppException(QStringLiteral("the sign-in ended before the answer came")) {}
    QString toString() const override { return QStringLiteral("SignInEndedException: ") + message(); }
};

}  // namespace zelmo
