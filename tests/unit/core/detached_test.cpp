#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/platform/plugin_registry.h"
#include "support/event_loop.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {
QCoro::Task<int> failLater(bool* reached)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(5);
    co_await t;
    *reached = true;
    throw AppException(QStringLiteral("boom"));
}

class Widgetish : public QObject {
public:
    QCoro::Task<> work(bool* touched)
    {
        auto alive = guard(this);
        QTimer t;
        t.setSingleShot(true);
        t.start(5);
        co_await t;
        if (!alive)
            co_return;
        *touched = true;
    }
};
}  // namespace

TEST(Detached, RunsToCompletionAndSwallowsExceptions)
{
    bool reached = false;
    detached(failLater(&reached), QStringLiteral("test"));
    EXPECT_TRUE(zelmo::test::waitUntil([&] { return reached; }));
    zelmo::test::drainEvents();
}

TEST(Guard, StopsCoroutineOfDestroyedObject)
{
    bool touched = false;
    auto* obj = new Widgetish;
    detached(obj->work(&touched), QStringLiteral("guard"));
    delete obj;
    QTimer t;
    t.start(30);
    zelmo::test::waitUntil([&] { return !t.isActive() || false; }, 40);
    EXPECT_FALSE(touched);
}

TEST(AppException, TextForms)
{
    AppException e(QStringLiteral("Нет денег"));
    EXPECT_EQ(e.toString(), QStringLiteral("Exception: Нет денег"));
    EXPECT_STREQ(e.what(), "Нет денег");
    EXPECT_EQ(exceptionText(std::runtime_error("plain")), QStringLiteral("plain"));
}

namespace {
struct Iface {
    virtual ~Iface() = default;
    virtual int n() const = 0;
};
struct Impl : Iface {
    int n() const override { return 42; }
};
}  // namespace

TEST(PluginRegistry, LooksUpByInterfaceAndKeepsOrder)
{
    PluginRegistry r;
    EXPECT_EQ(r.find<Iface>(), nullptr);
    EXPECT_THROW(r.get<Iface>(), AppException);
    r.add<Iface>(std::make_shared<Impl>(), QStringLiteral("first"));
    r.addNameOnly(QStringLiteral("second"));
    EXPECT_EQ(r.get<Iface>()->n(), 42);
    EXPECT_EQ(r.registrationOrder(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}
