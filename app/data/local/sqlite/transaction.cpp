#include "data/local/sqlite/transaction.h"

#include "core/errors/log_categories.h"
#include "data/local/sqlite/database.h"

#include <QDebug>

#include <atomic>

namespace zelmo::sql {

Transaction::Transaction(Database& db) : m_db(db)
{
    if (m_db.inTransaction()) {
        static std::atomic<unsigned> counter{0};
        m_savepoint = QStringLiteral("zelmo_sp_%1").arg(++counter);
        m_db.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        // Prepared once per connection: a transaction per live message would parse these each time.
        m_db.prepare(QStringLiteral("BEGIN IMMEDIATE")).exec();
    }
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (const std::exception& e) {
        qCWarning(lcData) << "Rollback failed:" << e.what();
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    if (m_savepoint.isEmpty())
        m_db.prepare(QStringLiteral("COMMIT")).exec();
    else
        m_db.exec(QStringLiteral("RELEASE ") + m_savepoint);
    m_active = false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_savepoint.isEmpty()) {
        // SQLite may already have rolled back on its own (e.g. after a full disk).
        if (m_db.inTransaction())
            m_db.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint + QStringLiteral("; RELEASE ") + m_savepoint);
    }
}

}  // namespace zelmo::sql
