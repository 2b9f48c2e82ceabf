#include "presentation/pages/chat/pinned_banner.h"
#include "presentation/pages/chat/reaction_burst.h"
#include "support/event_loop.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::waitUntil;

TEST(ReactionBurst, FramesFollowTheWeightedCurves)
{
    struct Case {
        qreal t;
        qreal scale, opacity, shift;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.0},
        {0.06, -1, 0.5, 0.0},   // opacity rises linearly over the first 12 %
        {0.12, -1, 1.0, 0.0},
        {0.30, 1.25, 1.0, 0.0},  // the overshoot
        {0.45, 1.0, 1.0, 0.0},   // settled back
        {0.62, 1.0, 1.0, 0.0},   // still in place before leaving
        {1.0, 1.0, 0.0, -70.0},
    };
    for (const Case& c : cases) {
        const BurstFrame f = reactionBurstFrame(c.t);
        if (c.scale >= 0) {
            EXPECT_NEAR(f.scale, c.scale, 1e-6) << c.t;
        }
        EXPECT_NEAR(f.opacity, c.opacity, 1e-6) << c.t;
        EXPECT_NEAR(f.shift, c.shift, 1e-6) << c.t;
    }
    // Ease-out grows fast at first; ease-in leaves slowly at first.
    EXPECT_GT(reactionBurstFrame(0.15).scale, 0.625 + 0.1);
    EXPECT_GT(reactionBurstFrame(0.81).opacity, 0.5 + 0.1);
    EXPECT_GT(reactionBurstFrame(0.81).shift, -35.0 + 5);
    EXPECT_LT(reactionBurstFrame(0.375).scale, 1.25);
}

TEST(ReactionBurst, PlaysOverTheWindowWithoutTakingClicksAndRemovesItself)
{
    QWidget window;
    window.resize(400, 600);
    window.show();
    QPointer<ReactionBurst> burst = ReactionBurst::play(&window, QStringLiteral("🔥"));
    ASSERT_TRUE(burst);
    EXPECT_EQ(burst->geometry(), window.rect());
    EXPECT_TRUE(burst->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(waitUntil([&] { return burst && burst->progress() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return burst.isNull(); }, 5000)) << "gone after its 850 ms";
}

TEST(PinnedBanner, NextControlOnlyWithSeveralPinsAndTheNewTextSlidesIn)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        PinnedBanner banner;
        banner.setLayoutDirection(direction);
        banner.resize(400, banner.sizeHint().height());
        banner.show();
        QSignalSpy next(&banner, &PinnedBanner::nextRequested);
        QSignalSpy activated(&banner, &PinnedBanner::activated);

        banner.setPins({QStringLiteral("only pin")}, 0);
        EXPECT_FALSE(banner.hasNext());
        EXPECT_TRUE(banner.nextRect().isNull());
        QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(200, 20));
        EXPECT_EQ(activated.count(), 1);

        banner.setPins({QStringLiteral("newest"), QStringLiteral("middle"), QStringLiteral("oldest")}, 0);
        ASSERT_TRUE(banner.hasNext());
        const QRect nextArea = banner.nextRect();
        EXPECT_EQ(nextArea.center().x() < 200, direction == Qt::RightToLeft) << "at the end of the row";
        QTest::mouseClick(&banner, Qt::LeftButton, {}, nextArea.center());
        EXPECT_EQ(next.count(), 1);
        EXPECT_EQ(activated.count(), 1) << "the next control does not open the pin";

        EXPECT_EQ(banner.slideProgress(), 1.0) << "no slide without a change of index";
        banner.setPins({QStringLiteral("newest"), QStringLiteral("middle"), QStringLiteral("oldest")}, 1);
        EXPECT_EQ(banner.shownText(), QStringLiteral("middle"));
        EXPECT_LT(banner.slideProgress(), 1.0);
        EXPECT_TRUE(waitUntil([&] { return banner.slideProgress() == 1.0; }, 2000));
        // An index past the end shows the last pin.
        banner.setPins({QStringLiteral("newest"), QStringLiteral("middle")}, 7);
        EXPECT_EQ(banner.index(), 1);
    }
}
