// The pinned banner's list: what leaves it without the chat's information coming again.
#include "core/time/clock.h"
#include "presentation/pages/chat/chat_pins.h"
#include "presentation/pages/chat/chat_session.h"
#include "support/fake_scheduler.h"
#include "unit/store/store_fixture.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// Checks that a chat's pinned list drops a pin when its lifetime ends and a deleted pin at once,
// and that a later copy of the chat does not bring either back.
constexpr qint64 kPinsNow = 1'700'000'000'000;

// Messages are changed through a copy of their Data and then rebuilt. Without expiresMs no expiry
// is set, so "kept" needs no timer.
Message pin(const char* id, qint64 sentMs, std::optional<qint64> expiresMs = std::nullopt)
{
    Message::Data d = test::makeMessage(QString::fromLatin1(id), QStringLiteral("5"), sentMs).data();
    d.isPinned = true;
    if (expiresMs)
        d.expiresAt = DateTime::fromMillisecondsSinceEpoch(*expiresMs, true);
    return Message(std::move(d));
}

QStringList idsOf(const ChatPins& pins)
{
    QStringList ids;
    for (const Message& m : pins.messages())
        ids << m.id();
    return ids;
}

}  // namespace

TEST(ChatPinsGone, APinPastItsLifetimeLeavesThenAndADeletedOneStaysGone)
{
    ScopedFixedClock clock(DateTime::fromMillisecondsSinceEpoch(kPinsNow, true));
    auto timers = std::make_shared<test::FakeScheduler>();
    ChatSession session;
    ChatPins pins(session, nullptr, timers);
    // Given oldest first, the pins come out newest first, and the one that ended 1 ms ago is
    // dropped on arrival.
    const QList<Message> fromChat = {pin("expired", kPinsNow - 3000, kPinsNow - 1),
                                     pin("soon", kPinsNow - 2000, kPinsNow + 60'000), pin("kept", kPinsNow - 1000)};
    pins.setFromChat(fromChat, true);
    EXPECT_EQ(idsOf(pins), (QStringList{QStringLiteral("kept"), QStringLiteral("soon")}));
    ASSERT_EQ(timers->pendingCount(), 1) << "the next lifetime end is watched";
    EXPECT_EQ(timers->delaysInSeconds().back(), 60);

    // 60.001 s takes the clock 1 ms past the end of "soon". The fake timer does not follow the
    // clock, so it is fired separately.
    clock.clock().advanceMicroseconds(60'001'000);
    ASSERT_TRUE(timers->fire());
    EXPECT_EQ(idsOf(pins), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(timers->pendingCount(), 0);

    // Deleted, it leaves at once; the chat's stored copy listing it again changes nothing.
    pins.onMessageDeleted(QStringLiteral("kept"));
    EXPECT_TRUE(pins.messages().isEmpty());
    pins.setFromChat(fromChat, false);
    EXPECT_TRUE(pins.messages().isEmpty());
}
