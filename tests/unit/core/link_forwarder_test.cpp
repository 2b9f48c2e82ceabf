#include "link_forwarder.h"
#include "support/event_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::waitUntil;

TEST(LinkForwarder, ASecondLaunchHandsItsLinkOrJustItselfToTheRunningClient)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links"));
    LinkForwarder running(path);
    QStringList received;
    ASSERT_TRUE(running.listen([&](const QString& link) { received << link; }));

    LinkForwarder second(path);
    EXPECT_FALSE(second.listen({})) << "one client serves the socket";

    // A link goes over as written; a start without one asks the running client to come forward.
    const QStringList launches = {QStringLiteral("zelmo://club/1b4e28ba-2fa1-11d2-883f-0016d3cca427"),
                                  QStringLiteral("zelmo://42"), QString()};
    for (const QString& link : launches) {
        // The sender blocks while connecting; it runs from a posted call so the server can accept.
        bool forwarded = false;
        QMetaObject::invokeMethod(&running, [&] { forwarded = LinkForwarder(path).forwardToRunningClient(link); },
                                  Qt::QueuedConnection);
        const qsizetype before = received.size();
        ASSERT_TRUE(waitUntil([&] { return received.size() > before; }));
        EXPECT_TRUE(forwarded);
        EXPECT_EQ(received.back(), link);
    }

    EXPECT_FALSE(LinkForwarder(dir.filePath(QStringLiteral("none"))).forwardToRunningClient(QString(), 200))
        << "nobody running: this start becomes the client";
    EXPECT_EQ(LinkForwarder::linkInArguments({"zelmo", "--flag", "zelmo://-chat"}), QStringLiteral("zelmo://-chat"));
    EXPECT_EQ(LinkForwarder::linkInArguments({"zelmo", "--exit-after-start"}), std::nullopt);
}
