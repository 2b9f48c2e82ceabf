#include "presentation/pages/chat/pinned_banner.h"
#include "presentation/pages/chat/reaction_burst.h"
#include "support/event_loop.h"

#include <QImage>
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
        {0.0, 0.0, 0.0, 0.0},   {0.06, -1, 0.5, 0.0},    // opacity rises linearly over the first 12 %
        {0.12, -1, 1.0, 0.0},   {0.30, 1.25, 1.0, 0.0},  // the overshoot
        {0.45, 1.0, 1.0, 0.0},                           // settled back
        {0.62, 1.0, 1.0, 0.0},                           // still in place before leaving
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

namespace {

// The pin's text as the banner paints it: what differs from the fill inside the text's room, cut
// to its bounds.
QImage pinInk(Qt::LayoutDirection direction, const QString& text)
{
    PinnedBanner banner;
    banner.setLayoutDirection(direction);
    banner.resize(400, banner.sizeHint().height());
    banner.setPins({text}, 0);
    banner.show();
    const QImage shot = banner.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The pin and its bar take the row's first 44 px; one pin has no next control.
    const int roomWidth = shot.width() - 44 - 12;
    const QRect room(direction == Qt::LeftToRight ? 44 : 12, 0, roomWidth, shot.height() - 2);
    const QRgb fill = shot.pixel(room.left(), 2);
    const auto inked = [&](int x, int y) {
        const QRgb c = shot.pixel(x, y);
        return std::abs(qRed(c) - qRed(fill)) + std::abs(qGreen(c) - qGreen(fill)) + std::abs(qBlue(c) - qBlue(fill)) >
               60;
    };
    QRect bounds;
    for (int y = room.top(); y <= room.bottom(); ++y) {
        for (int x = room.left(); x <= room.right(); ++x) {
            if (inked(x, y))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return shot.copy(bounds);
}

// The share of pixels of `a` that differ clearly from `b` laid over it (both cut to their ink),
// at the best of three placements a pixel apart: the two may be placed a fraction apart.
double inkDifference(const QImage& a, const QImage& b)
{
    double best = 1;
    for (int shift = -1; shift <= 1; ++shift) {
        int differing = 0;
        int compared = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
            for (int x = std::max(0, -shift); x < std::min(a.width(), b.width() - shift); ++x) {
                differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x + shift, y))) > 64 ? 1 : 0;
                ++compared;
            }
        }
        best = std::min(best, double(differing) / std::max(1, compared));
    }
    return best;
}

}  // namespace

// A pin reads in its own text's direction, not the window's: English in an Arabic window is
// painted as in an English one, "Welcome to Old Town!" and not "!Welcome to Old Town".
TEST(PinnedBanner, AnEnglishPinReadsLeftToRightInAnArabicWindow)
{
    const QImage english = pinInk(Qt::LeftToRight, QStringLiteral("Welcome to Old Town!"));
    const QImage inArabic = pinInk(Qt::RightToLeft, QStringLiteral("Welcome to Old Town!"));
    ASSERT_GT(english.width(), 40);
    EXPECT_LE(std::abs(english.width() - inArabic.width()), 1);
    EXPECT_LT(inkDifference(english, inArabic), 0.05);
    // The measure tells the two readings apart.
    const QImage turned = pinInk(Qt::LeftToRight, QStringLiteral("!Welcome to Old Town"));
    EXPECT_GT(inkDifference(turned, inArabic), 0.2);
}
