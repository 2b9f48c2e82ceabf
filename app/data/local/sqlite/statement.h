#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct sqlite3_stmt;

namespace zelmo::sql {

enum class ColumnType { integer, real, text, blob, null };

namespace detail {
struct Connection;
}

// One prepared statement, leased from its database's statement cache. Values reach SQL only
// through bound parameters (1-based). When the lease ends the statement is reset, its bindings
// cleared, and it goes back to the cache for the next prepare() of the same text.
// A Statement keeps its connection alive; use it on the thread that opened the database.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binding. Integers (bool as 1/0) bind as INTEGER, floating numbers as REAL, text as
    // TEXT, QByteArray as BLOB; null, std::nullopt and an empty optional bind NULL.
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, std::nullopt_t) { return bind(index, nullptr); }
    template <std::integral T>
    Statement& bind(int index, T value)
    {
        return bindInt64(index, static_cast<long long>(value));
    }
    template <std::floating_point T>
    Statement& bind(int index, T value)
    {
        return bindDouble(index, static_cast<double>(value));
    }
    Statement& bind(int index, const QString& text);
    Statement& bind(int index, QStringView text);
    Statement& bind(int index, const char* utf8);
    Statement& bind(int index, const std::string& utf8);
    Statement& bind(int index, const QByteArray& blob);
    // UTF-8 bytes bound as TEXT (not a blob); the bytes must stay alive until the statement
    // is stepped, reset or rebound.
    Statement& bindUtf8(int index, QByteArrayView utf8);
    // Null, bool, integer kinds, double, QString and QByteArray; anything else is refused.
    Statement& bind(int index, const QVariant& value);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    // The index of a named parameter (":name"), for bind(); raises when the statement has none.
    int parameter(const char* name) const;
    // Binds the arguments to parameters 1..n.
    template <typename... Args>
    Statement& bindAll(const Args&... args)
    {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }

    // Runs one step: true when a row is ready to be read, false when the statement is done.
    bool step();
    // Runs to completion (rows are discarded) and resets; returns the rows changed.
    int exec();
    // Resets to run again and clears the bindings.
    void reset();

    // Reading the current row (columns are 0-based).
    int columnCount() const;
    QString columnName(int column) const;
    int columnIndex(QStringView name) const;  // -1 when the result has no such column
    bool isNull(int column) const;
    ColumnType columnType(int column) const;
    long long int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The text's UTF-8 bytes without a copy; valid until the next step, reset or type read.
    QByteArrayView textUtf8(int column) const;
    // NULL gives an invalid QVariant; INTEGER qlonglong, REAL double, TEXT QString, BLOB QByteArray.
    QVariant value(int column) const;
    std::optional<long long> optInt64(int column) const;
    std::optional<QString> optText(int column) const;

    const QString& sql() const { return m_sql; }
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    friend class Database;
    Statement(std::shared_ptr<detail::Connection> connection, sqlite3_stmt* stmt, QString sql);
    Statement& bindInt64(int index, long long value);
    Statement& bindDouble(int index, double value);
    void check(int rc, const char* what) const;
    void release() noexcept;

    std::shared_ptr<detail::Connection> m_connection;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
};

}  // namespace zelmo::sql
