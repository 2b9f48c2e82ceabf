#pragma once

#include <QString>

#include <type_traits>

namespace zelmo::sql {

class Database;

// A write transaction that rolls back unless committed. Outside a transaction it is
// BEGIN IMMEDIATE ... COMMIT; inside one it is a savepoint, so helpers that open their own
// transaction compose with a caller's.
class Transaction {
public:
    explicit Transaction(Database& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Database& m_db;
    QString m_savepoint;  // empty for the outermost transaction
    bool m_active = true;
};

// Runs the function inside a transaction and commits when it returns; rolls back and
// rethrows when it throws.
template <typename F>
auto inTransaction(Database& db, F&& f) -> decltype(f())
{
    Transaction tx(db);
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        tx.commit();
    } else {
        auto result = f();
        tx.commit();
        return result;
    }
}

}  // namespace zelmo::sql
