/*
 * Leases one prepared statement from the connection's idle cache, binds values to it, steps
 * through its rows and reads their columns. Parameters count from 1 and columns from 0. Binding
 * and stepping raise SqlError on failure, while the column readers report nothing. The lease
 * shares ownership of the connection, so the handle stays open until the statement has gone back
 * to the cache under its SQL text.
 */
#include "data/local/sqlite/statement.h"

#include "data/local/sqlite/connection.h"
#include "data/local/sqlite/sql_error.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace zelmo::sql {

Statement::Statement(std::shared_ptr<detail::Connection> connection, sqlite3_stmt* stmt, QString sql)
    : m_connection(std::move(connection)), m_stmt(stmt), m_sql(std::move(sql))
{
}

Statement::Statement(Statement&& other) noexcept
    : m_connection(std::move(other.m_connection)), m_stmt(other.m_stmt), m_sql(std::move(other.m_sql))
{
    // Both destructors would otherwise release the same handle.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // Must come first: the statement held so far goes back to its own connection's cache,
        // which the next line may replace.
        release();
        m_connection = std::move(other.m_connection);
        m_stmt = other.m_stmt;
        m_sql = std::move(other.m_sql);
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

void Statement::release() noexcept
{
    if (!m_stmt)
        return;
    // Ends a read left partway through its rows, which would otherwise hold its transaction open
    // from the cache. The result is ignored, since it only repeats the last step's failure.
    sqlite3_reset(m_stmt);
    // A reset keeps the bindings, so the next lease of this text would start with the old values.
    sqlite3_clear_bindings(m_stmt);
    auto& idle = m_connection->idle;
    // The cache holds one handle per text. When the same SQL was leased twice at once, the second
    // to return finds the key taken and is finalized; inserting it would lose the first handle. A
    // full cache also finalizes.
    if (!idle.contains(m_sql) && idle.size() < detail::Connection::kMaxIdle)
        idle.insert(m_sql, m_stmt);
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    // Comes last because it may drop the final reference and close the connection, which owns the
    // cache used above.
    m_connection.reset();
}

void Statement::check(int rc, const char* what) const
{
    if (rc != SQLITE_OK)
        throw SqlError::fromDb(m_connection->db, rc, QString::fromLatin1(what) + QStringLiteral(": ") + m_sql);
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_stmt, index), "bind");
    return *this;
}

int Statement::parameter(const char* name) const
{
    const int index = sqlite3_bind_parameter_index(m_stmt, name);
    // SQLite numbers parameters from 1 and answers 0 for an unknown name. The name includes its
    // prefix, as in ":id".
    if (index == 0)
        throw SqlError(SQLITE_RANGE, SQLITE_RANGE,
                       QStringLiteral("No parameter %1 in %2").arg(QLatin1String(name), m_sql));
    return index;
}

Statement& Statement::bindInt64(int index, long long value)
{
    check(sqlite3_bind_int64(m_stmt, index, value), "bind");
    return *this;
}

Statement& Statement::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, const QString& text)
{
    return bind(index, QStringView(text));
}

Statement& Statement::bind(int index, QStringView text)
{
    // A null QString is still text (empty), never NULL: absent values are optionals.
    static const char16_t empty = 0;
    const void* data = text.isNull() ? static_cast<const void*>(&empty) : text.utf16();
    // The length is in bytes, two for each UTF-16 unit: "abc" passes 6. SQLITE_TRANSIENT makes
    // SQLite copy the text before the call returns.
    check(sqlite3_bind_text16(m_stmt, index, data, static_cast<int>(text.size() * 2), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement& Statement::bind(int index, const char* utf8)
{
    if (!utf8)
        return bind(index, nullptr);
    check(sqlite3_bind_text(m_stmt, index, utf8, -1, SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement& Statement::bind(int index, const std::string& utf8)
{
    check(sqlite3_bind_text(m_stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

// Binds without copying: the caller's bytes must stay alive and unchanged until the parameter is
// bound again, reset() is called or the statement is released. A null view binds empty text, not
// NULL.
Statement& Statement::bindUtf8(int index, QByteArrayView utf8)
{
    check(sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.data(), static_cast<int>(utf8.size()),
                            SQLITE_STATIC),
          "bind");
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& blob)
{
    // SQLite takes a null pointer as NULL, so a null array passes "" with length 0 and binds an
    // empty blob.
    check(sqlite3_bind_blob(m_stmt, index, blob.isNull() ? "" : blob.constData(), static_cast<int>(blob.size()),
                            SQLITE_TRANSIENT),
          "bind");
    return *this;
}

Statement& Statement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return bind(index, nullptr);
    switch (value.typeId()) {
    case QMetaType::Bool: return bind(index, value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return bind(index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // SQLite integers are signed 64-bit: 9223372036854775808 would turn negative in the cast
        // below.
        if (v > static_cast<qulonglong>(std::numeric_limits<long long>::max()))
            throw SqlError(SQLITE_RANGE, SQLITE_RANGE, QStringLiteral("Integer out of range for SQLite"));
        return bind(index, static_cast<long long>(v));
    }
    case QMetaType::Double:
    case QMetaType::Float: return bind(index, value.toDouble());
    case QMetaType::QString: return bind(index, value.toString());
    case QMetaType::QByteArray: return bind(index, value.toByteArray());
    default:
        throw SqlError(SQLITE_MISMATCH, SQLITE_MISMATCH,
                       QStringLiteral("Cannot bind a value of type ") + QString::fromLatin1(value.typeName()));
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset so the statement can go back to the cache in a clean state.
    sqlite3_reset(m_stmt);
    // The connection reports extended codes, so only the low byte is compared.
    if ((rc & 0xff) == SQLITE_FULL)
        ++m_connection->diskFullFailures;
    throw SqlError::fromDb(m_connection->db, rc, m_sql);
}

int Statement::exec()
{
    while (step()) {
    }
    // Only INSERT, UPDATE and DELETE set this count; after another kind of statement it is still
    // the earlier one's.
    const int changed = sqlite3_changes(m_connection->db);
    // Bindings survive here, unlike in reset(), so a repeated exec() needs only the changed
    // parameters bound again.
    sqlite3_reset(m_stmt);
    return changed;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

// The match is case-sensitive, and the first of several equal names wins: with columns id, id the
// answer is 0. An unknown name gives -1.
int Statement::columnIndex(QStringView name) const
{
    const QByteArray wanted = name.toUtf8();
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(wanted.constData(), sqlite3_column_name(m_stmt, i)) == 0)
            return i;
    }
    return -1;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

ColumnType Statement::columnType(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
    }
}

long long Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // Asked after the text call, which may convert the value, so that the size counts UTF-8 bytes.
    // Passing it keeps text beyond an embedded zero.
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QString::fromUtf8(data, size) : QString();
}

QByteArray Statement::blob(int column) const
{
    // SQLite gives a null pointer for an empty blob too, so it reads the same as NULL; isNull()
    // tells them apart.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QByteArray(data, size) : QByteArray();
}

// The view points into SQLite's own memory and ends with the next step, reset or release, or when
// the column is read as another type.
QByteArrayView Statement::textUtf8(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QByteArrayView(data, size) : QByteArrayView();
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(int64(column)));
    case SQLITE_FLOAT: return QVariant(real(column));
    case SQLITE_TEXT: return QVariant(text(column));
    case SQLITE_BLOB: return QVariant(blob(column));
    default: return QVariant();
    }
}

std::optional<long long> Statement::optInt64(int column) const
{
    // The type is checked first because int64() reads NULL as 0.
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

std::optional<QString> Statement::optText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

}  // namespace zelmo::sql
