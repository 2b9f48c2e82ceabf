#pragma once

#include <QHash>
#include <QString>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace zelmo::sql::detail {

// The open handle and its idle prepared statements, shared by the Database and its leased
// Statements so that neither can outlive the handle.
struct Connection {
    explicit Connection(sqlite3* handle) : db(handle) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    void finalizeIdle();

    sqlite3* db;
    QHash<QString, sqlite3_stmt*> idle;
    // Statements that failed because the disk was full, so callers can tell when room returned.
    unsigned long long diskFullFailures = 0;
    // Database::checkpointElsewhere's bound and what it calls.
    int checkpointPages = 0;
    std::function<void()> checkpointDue;
    // Database::afterEachCommit's call.
    std::function<void()> committed;
    static constexpr int kMaxIdle = 128;
};

}  // namespace zelmo::sql::detail
