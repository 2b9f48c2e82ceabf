#pragma once

#include "core/errors/app_exception.h"

namespace zelmo {

// Failures of reading outside values (JSON, texts, times). Each prints as the matching
// runtime error would, because error states show exceptionText() of what reached them.

// A value of the wrong JSON kind, or a required value that is missing.
class TypeError : public AppException {
public:
    using AppException::AppException;
    QString toString() const override { return message(); }
};

// Text that does not have the expected form. `source` is the offending text.
class FormatException : public AppException {
public:
    explicit FormatException(QString message, QString source = {});
    const QString& source() const noexcept { return m_source; }
    QString toString() const override;

private:
    QString m_source;
};

// A number outside the range an operation accepts.
class RangeError : public AppException {
public:
    explicit RangeError(QString message, QString name = {}) : AppException(std::move(message)), m_name(std::move(name))
    {
    }
    // The argument that was out of range ("millisecondsSinceEpoch"), or empty.
    const QString& name() const noexcept { return m_name; }
    QString toString() const override
    {
        return m_name.isEmpty() ? QStringLiteral("RangeError: ") + message()
                                : QStringLiteral("RangeError (%1): %2").arg(m_name, message());
    }

private:
    QString m_name;
};

// A conversion that has no meaning for the given value (the converters' "failure" texts).
class UnimplementedError : public AppException {
public:
    using AppException::AppException;
    QString toString() const override { return QStringLiteral("UnimplementedError: ") + message(); }
};

// An operation that cannot work on this value (a non-finite number made an integer).
class UnsupportedError : public AppException {
public:
    using AppException::AppException;
    QString toString() const override { return QStringLiteral("Unsupported operation: ") + message(); }
};

}  // namespace zelmo
