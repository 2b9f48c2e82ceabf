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
        m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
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
    m_db.exec(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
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
