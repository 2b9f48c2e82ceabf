/*
 * Gives store tests their shared groundwork: builders that fill chats, messages and points with
 * fixed values, a recorder for channel deliveries, and a fixture holding a LocalDatabase. The
 * fixture creates the store after the fake platform and the fixed clock, and SetUp waits for init
 * before the test body starts. Tests then pass the store's coroutines to run and can check the
 * same file through raw.
 */
#pragma once

#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "data/local/local_database.h"
#include "data/local/sqlite/database.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace zelmo::test {

inline DateTime ms(qint64 value)
{
    return DateTime::fromMillisecondsSinceEpoch(value);
}

inline Chat makeChat(qint64 id, qint64 updatedMs, QString name = {})
{
    Chat::Data d;
    d.id = id;
    // An empty name falls back to one made from the id, such as "Chat 5".
    d.name = name.isEmpty() ? QStringLiteral("Chat %1").arg(id) : name;
    d.ownerId = 7;
    d.createdAt = ms(1000);
    d.updatedAt = ms(updatedMs);
    return Chat(std::move(d));
}

inline Message makeMessage(QString id, QString chatId, qint64 sentMs, QString content = QStringLiteral("hello"))
{
    Message::Data d;
    d.id = std::move(id);
    d.chatId = std::move(chatId);
    d.senderId = 3;
    d.content = std::move(content);
    d.sentAt = ms(sentMs);
    return Message(std::move(d));
}

inline Point makePoint(qint64 id, qint64 createdMs, bool favorited)
{
    Point::Data d;
    d.id = id;
    d.name = QStringLiteral("Point %1").arg(id);
    d.description = QStringLiteral("A place");
    d.category = QStringLiteral("cafe");
    d.latitude = 55.75;
    d.longitude = 37.62;
    d.chatId = 1;
    d.ownerId = 7;
    d.rating = 4.5;
    d.createdAt = ms(createdMs);
    // Five milliseconds after createdAt, so a mix-up of the two fields shows: createdMs 1000 gives
    // 1000 and 1005.
    d.placedAt = ms(createdMs + 5);
    d.monthlyCost = 3;
    d.isFavorited = favorited;
    d.favoritesCount = favorited ? 2 : 0;
    return Point(std::move(d));
}

// Collects what a channel delivers, in order, into a shared log.
template <typename T>
struct Recorder {
    // Declared before sub, so it exists before listening starts and is destroyed after sub.
    std::vector<T> values;
    Subscription sub;
    // The listener holds this, so a Recorder must stay where it was built. The log isn't owned and
    // must outlive the subscription; recorders sharing one log under different tags reveal the
    // order across channels.
    Recorder(Broadcast<T>& channel, std::vector<std::string>* log = nullptr, std::string tag = {})
        : sub(channel.listen([this, log, tag](const T& v) {
              values.push_back(v);
              if (log)
                  log->push_back(tag);
          }))
    {
    }
};

// A fresh store over a real file in a temporary databases directory, at a fixed time.
class StoreTest : public ::testing::Test {
protected:
    static constexpr qint64 kNow = 1'700'000'000'000;

    // Members are built in this order and destroyed in reverse, so the clock is already fixed when
    // the store is created and outlasts it.
    FakePlatform platform;
    ScopedFixedClock clock{ms(kNow)};
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;

    void SetUp() override { awaitTask(store.init(platform.paths->databasesPath())); }

    // Must match the file name the store uses, or raw would open a different database.
    QString filePath() const { return platform.paths->databasesPath() + QStringLiteral("/zelmo_v1.db"); }
    // A second connection for looking at or damaging rows behind the store's back.
    std::shared_ptr<sql::Database> raw() { return sql::Database::open(filePath()); }

    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return awaitTask(std::move(task));
    }
};

}  // namespace zelmo::test
