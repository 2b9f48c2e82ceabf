#include "link_forwarder.h"
#include "support/event_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::waitUntil;

TEST(LinkForwarder, ASecondLaunchHandsItsLinkToTheRunningClient)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links"));
    LinkForwarder running(path);
    QList<QUrl> received;
    ASSERT_TRUE(running.listen([&](const QUrl& url) { received << url; }));

    LinkForwarder second(path);
    EXPECT_FALSE(second.listen({})) << "one client serves the socket";

    const QUrl link(QStringLiteral("zelmo://club/1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    // The sender blocks while connecting; it runs from a posted call so the server can accept.
    bool forwarded = false;
    QMetaObject::invokeMethod(&running, [&] { forwarded = LinkForwarder(path).forwardToRunningClient(link); },
                              Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received, QList<QUrl>{link});

    EXPECT_FALSE(LinkForwarder(dir.filePath(QStringLiteral("none"))).forwardToRunningClient(link, 200));
    EXPECT_EQ(LinkForwarder::linkInArguments({"zelmo", "--flag", "zelmo://a"}), QUrl(QStringLiteral("zelmo://a")));
    EXPECT_EQ(LinkForwarder::linkInArguments({"zelmo", "--exit-after-start"}), std::nullopt);
}
