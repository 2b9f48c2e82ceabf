/*
 * Checks how a new start hands its link to a client that is already running, over a local socket.
 * One object listens at a path and passes what arrives to its callback; another object made with
 * the same path connects and sends. socketPathFor picks that path inside a folder closed to other
 * users, or returns an empty one, with which listening and sending both return false.
 */
#include "link_forwarder.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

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
        QMetaObject::invokeMethod(
            &running, [&] { forwarded = LinkForwarder(path).forwardToRunningClient(link); }, Qt::QueuedConnection);
        // The posted call has not run yet, since only the event loop inside waitUntil starts it,
        // so this still counts the links received before this launch.
        const qsizetype before = received.size();
        ASSERT_TRUE(waitUntil([&] { return received.size() > before; }));
        EXPECT_TRUE(forwarded);
        // A start without a link arrives as an empty string, so the callback is called for it as
        // well.
        EXPECT_EQ(received.back(), link);
    }

    EXPECT_FALSE(LinkForwarder(dir.filePath(QStringLiteral("none"))).forwardToRunningClient(QString(), 200))
        << "nobody running: this start becomes the client";
    EXPECT_EQ(LinkForwarder::linkInArguments({"zelmo", "--flag", "zelmo://-chat"}), QStringLiteral("zelmo://-chat"));
    // No link is nullopt here, and an option is not mistaken for one.
    EXPECT_EQ(LinkForwarder::linkInArguments({"zelmo", "--exit-after-start"}), std::nullopt);
}

TEST(LinkForwarder, TheSocketLivesOnlyInAFolderNoOtherUserCanEnter)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString fallback = dir.filePath(QStringLiteral("cache/zelmo-runtime"));
    // lstat looks at the entry itself and not at a link's target. The -1 for a failed call cannot
    // equal a real mode, so a folder that was never made fails the comparison.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };

    ASSERT_TRUE(QDir().mkpath(runtime));
    // mkpath leaves the mode to the umask, so 0700 is set explicitly.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(LinkForwarder::socketPathFor(runtime, fallback), runtime + QStringLiteral("/zelmo-links"));

    // A runtime folder others can enter, or none at all: a private folder of the user's own.
    QFile::setPermissions(runtime, QFile::permissions(runtime) | QFile::ReadOther | QFile::ExeOther);
    // The added bits turn 0700 into 0705, which is enough to reject the folder.
    EXPECT_EQ(LinkForwarder::socketPathFor(runtime, fallback), fallback + QStringLiteral("/zelmo-links"));
    // Neither this folder nor its parent existed before: socketPathFor made them.
    EXPECT_EQ(mode(fallback), 0700);
    EXPECT_EQ(LinkForwarder::socketPathFor(QString(), fallback), fallback + QStringLiteral("/zelmo-links"));

    // Nothing private to be had: no hand-over, and every start runs on its own.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    QFile::setPermissions(shared, QFile::permissions(shared) | QFile::WriteOther | QFile::ExeOther);
    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // As root, the folder changes owner but keeps mode 0700, so ownership alone must get it
    // refused.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
    }
    // For an ordinary user the target is a private folder of their own, so the refusal below is
    // due to the link itself.
    QFile::link(other, dir.filePath(QStringLiteral("linked")));
    for (const QString& bad : {shared, other, dir.filePath(QStringLiteral("linked"))}) {
        if (bad == other && ::getuid() != 0)
            continue;  // only root can hand a folder to another user
        EXPECT_FALSE(LinkForwarder::ensurePrivateFolder(bad)) << bad.toStdString();
        // The same folder is given as runtime and as fallback, which leaves no other place to
        // choose.
        EXPECT_TRUE(LinkForwarder::socketPathFor(bad, bad).isEmpty()) << bad.toStdString();
    }
    LinkForwarder none{QString()};
    EXPECT_FALSE(none.listen({}));
    EXPECT_FALSE(none.forwardToRunningClient(QStringLiteral("zelmo://42"), 200));
}
