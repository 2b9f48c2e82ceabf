/*
 * Turns a failing SQLite result code into an exception that holds the primary code, which the two
 * tests compare, and the extended one, which the printed text shows.
 */
#include "data/local/sqlite/sql_error.h"

#include <sqlite3.h>

namespace zelmo::sql {

SqlError::SqlError(int code, int extendedCode, QString message)
    : AppException(std::move(message)), m_code(code), m_extendedCode(extendedCode)
{
}

bool SqlError::isDiskFull() const noexcept
{
    return m_code == SQLITE_FULL;
}

bool SqlError::isDamagedFile() const noexcept
{
    return m_code == SQLITE_CORRUPT || m_code == SQLITE_NOTADB;
}

QString SqlError::toString() const
{
    return QStringLiteral("SqliteException(%1): %2").arg(m_extendedCode).arg(message());
}

SqlError SqlError::fromDb(sqlite3* db, int rc, const QString& context)
{
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    QString message = QString::fromUtf8(text ? text : sqlite3_errstr(rc));
    if (!context.isEmpty())
        message += QStringLiteral(" (") + context + QLatin1Char(')');
    // An extended code keeps its primary code in the low byte: 2067, a UNIQUE violation, gives 19,
    // SQLITE_CONSTRAINT.
    return SqlError(rc & 0xff, extended, message);
}

}  // namespace zelmo::sql
