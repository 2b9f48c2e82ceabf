#pragma once

#include "core/errors/app_exception.h"

#include <QString>

struct sqlite3;

namespace zelmo::sql {

// A failure reported by SQLite (or a misuse of the wrapper). Carries the primary and the
// extended result code.
class SqlError : public AppException {
public:
    SqlError(int code, int extendedCode, QString message);

    int code() const noexcept { return m_code; }
    int extendedCode() const noexcept { return m_extendedCode; }
    // The disk (or the file's page limit) left no room for the write.
    bool isDiskFull() const noexcept;
    // The file is not a database or its pages do not hold together.
    bool isDamagedFile() const noexcept;
    QString toString() const override;

    // Builds the error from the connection's last failure, with what was being done.
    static SqlError fromDb(sqlite3* db, int rc, const QString& context);

private:
    int m_code;
    int m_extendedCode;
};

}  // namespace zelmo::sql
