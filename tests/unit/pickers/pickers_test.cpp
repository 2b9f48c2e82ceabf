#include "core/constants/avatar_constants.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/look_editor_section.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::waitUntil;

TEST(EmojiPickerRules, PerRowAndCollapsedCount)
{
    struct Case {
        int width;
        int perRow;
        int collapsed;  // of the full list
    };
    const Case cases[] = {
        {300, 5, 15},                                    // floor(308 / 52)
        {20, 1, 3},   {0, 1, 3},           {-50, 1, 3},  // never fewer than one per row
        {95, 1, 3},   {96, 2, 6},                        // 96 + 8 = 104 = 2 × 52 exactly
        {400, 7, 21}, {100000, 999, 1082},               // capped at 999 per row and at the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(EmojiPicker::perRow(c.width), c.perRow);
        EXPECT_EQ(EmojiPicker::collapsedCount(c.width, 1082), c.collapsed);
    }
    EXPECT_EQ(EmojiPicker::collapsedCount(300, 7), 7);
    // The creation dialog's grid: 40 px cells 4 apart in 276 px give 6 columns.
    EXPECT_EQ(EmojiPicker::perRow(276, 40, 4), 6);
}

namespace {

// A list as long as the pickers' design list.
QStringList designSizedList()
{
    QStringList list;
    for (int i = 0; i < 1082; ++i)
        list << avatarEmojis().at(i % avatarEmojis().size());
    return list;
}

struct EmojiPickerWidget : ::testing::Test {
    QWidget window;
    EmojiPicker* picker = nullptr;

    void SetUp() override
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        picker = new EmojiPicker(&window);
        picker->setEmojis(designSizedList());
        column->addWidget(picker);
        column->addStretch();
        window.resize(300, 2000);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void click(const QPoint& pos) { QTest::mouseClick(picker, Qt::LeftButton, {}, pos); }
};

}  // namespace

TEST_F(EmojiPickerWidget, ShowsThreeRowsThenOpensAllWithTheToggle)
{
    ASSERT_EQ(picker->width(), 300);
    EXPECT_EQ(picker->columns(), 5);
    EXPECT_EQ(picker->shownCount(), 15);
    const int collapsedHeight = picker->height();
    // Three rows of 44 with two gaps of 8, then the toggle row.
    EXPECT_GT(collapsedHeight, 3 * 44 + 2 * 8);
    EXPECT_LT(collapsedHeight, 3 * 44 + 2 * 8 + 60);
    // A click where the sixteenth emoji will be hits the toggle row instead, or nothing.
    QSignalSpy picked(picker, &EmojiPicker::emojiPicked);
    QSignalSpy toggled(picker, &EmojiPicker::expandedChanged);

    const QRect toggle = picker->toggleRect();
    ASSERT_FALSE(toggle.isEmpty());
    click(toggle.center());
    EXPECT_TRUE(picker->isExpanded());
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(picker->shownCount(), 1082);
    // The block opens over time, not at once.
    EXPECT_LT(picker->openFactor(), 1.0);
    // Steps the animation to its end rather than waiting for the clock.
    auto* opening = picker->findChild<QVariantAnimation*>();
    ASSERT_NE(opening, nullptr);
    ASSERT_EQ(opening->state(), QAbstractAnimation::Running);
    opening->setCurrentTime(opening->totalDuration());
    ASSERT_GE(picker->openFactor(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return picker->height() > collapsedHeight + 1000; }));
    const int rows = (1082 + 4) / 5;
    // The 8 above the opened block stands where a row gap would; then 8 and the toggle row.
    EXPECT_EQ(picker->heightForWidth(300), rows * 44 + (rows - 1) * 8 + 8 + 28);

    // An emoji of the opened block can now be picked.
    const QRect cell = picker->cellRect(20);
    ASSERT_TRUE(picker->rect().contains(cell));
    EXPECT_EQ(picker->indexAt(cell.center()), 20);
    click(cell.center());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), avatarEmojis().at(20));
    EXPECT_EQ(picker->selectedEmoji(), avatarEmojis().at(20));
    EXPECT_TRUE(picked.count() == 1 && toggled.count() == 1);

    // Collapsing closes the block again.
    click(picker->toggleRect().center());
    EXPECT_FALSE(picker->isExpanded());
    ASSERT_EQ(opening->state(), QAbstractAnimation::Running);
    opening->setCurrentTime(opening->totalDuration());
    ASSERT_LE(picker->openFactor(), 0.0);
    EXPECT_EQ(picker->shownCount(), 15);
}

TEST_F(EmojiPickerWidget, HitTestingFollowsCellsGapsAndDirection)
{
    QSignalSpy picked(picker, &EmojiPicker::emojiPicked);
    // The gap between two cells picks nothing.
    const QRect first = picker->cellRect(0);
    EXPECT_EQ(first, QRect(0, 0, 44, 44));
    click(QPoint(46, 10));
    EXPECT_EQ(picked.count(), 0);
    // A cell of the closed block under the toggle cannot be hit.
    EXPECT_EQ(picker->indexAt(picker->cellRect(15).center()), -1);
    click(picker->cellRect(4).center());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), avatarEmojis().at(4));

    // Right to left, the first emoji sits at the right edge and is hit there.
    window.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(picker->cellRect(0), QRect(300 - 44, 0, 44, 44));
    EXPECT_EQ(picker->indexAt(QPoint(300 - 22, 22)), 0);
    // Five cells fill 252 of the 300 pixels: the fifth ends 48 pixels from the left edge.
    EXPECT_EQ(picker->cellRect(4), QRect(48, 0, 44, 44));
    EXPECT_EQ(picker->indexAt(QPoint(70, 22)), 4);
    EXPECT_EQ(picker->indexAt(QPoint(22, 22)), -1);
}

TEST_F(EmojiPickerWidget, KeyboardMovesAndPicks)
{
    QSignalSpy picked(picker, &EmojiPicker::emojiPicked);
    picker->setFocus();
    picker->setSelectedEmoji(avatarEmojis().at(2));
    QTest::keyClick(picker, Qt::Key_Right);  // the ring starts on the selection
    QTest::keyClick(picker, Qt::Key_Down);
    QTest::keyClick(picker, Qt::Key_Return);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), avatarEmojis().at(7));
    // Down past the last shown row reaches the toggle; Enter opens the rest.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(picker, Qt::Key_Down);
    QTest::keyClick(picker, Qt::Key_Space);
    EXPECT_TRUE(picker->isExpanded());
    EXPECT_EQ(picked.count(), 1);
}

TEST_F(EmojiPickerWidget, ListAndNonCollapsibleGrid)
{
    picker->setEmojis({QStringLiteral("😀"), QStringLiteral("🐶"), QStringLiteral("🍕")});
    // Fewer emoji than three rows: no toggle row.
    EXPECT_TRUE(picker->toggleRect().isEmpty());
    EXPECT_EQ(picker->heightForWidth(300), 44);

    picker->setEmojis(designSizedList());
    picker->setCollapsible(false);
    picker->setCellMetrics(40, 4);
    EXPECT_TRUE(picker->toggleRect().isEmpty());
    EXPECT_EQ(picker->shownCount(), 1082);
    const int cols = EmojiPicker::perRow(300, 40, 4);
    const int rows = (1082 + cols - 1) / cols;
    EXPECT_EQ(picker->heightForWidth(300), rows * 40 + (rows - 1) * 4);
    EXPECT_EQ(picker->indexAt(picker->cellRect(500).center()), 500);
}

TEST(ColorPickerWidget, SelectionByColourValueAndPick)
{
    ColorPicker picker;
    picker.resize(400, picker.heightForWidth(400));
    picker.show();
    ASSERT_EQ(picker.colors().size(), 22);
    EXPECT_EQ(picker.selectedIndex(), -1);
    picker.setSelectedColor(QColor(0x1E, 0x88, 0xE5));
    EXPECT_EQ(picker.selectedIndex(), 7);
    // A colour outside the palette marks nothing; a translucent twin of a palette colour neither.
    picker.setSelectedColor(QColor(0x21, 0x96, 0xF3));
    EXPECT_EQ(picker.selectedIndex(), -1);
    picker.setSelectedColor(QColor(0xE5, 0x39, 0x35, 0x80));
    EXPECT_EQ(picker.selectedIndex(), -1);

    QSignalSpy picked(&picker, &ColorPicker::colorPicked);
    // The corner of a swatch's box is outside the circle.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.swatchRect(3).topLeft() + QPoint(1, 1));
    EXPECT_EQ(picked.count(), 0);
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.swatchRect(3).center());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).value<QColor>(), QColor(0x8E, 0x24, 0xAA));
    EXPECT_EQ(picked.at(0).at(1).toInt(), 3);
    EXPECT_EQ(picker.selectedIndex(), 3);

    picker.setFocus();
    QTest::keyClick(&picker, Qt::Key_Right);
    QTest::keyClick(&picker, Qt::Key_Enter);
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(1).at(1).toInt(), 4);
}

TEST(ColorPickerWidget, WrapsWithRoomForTheGlow)
{
    ColorPicker picker;
    picker.setColors({QColor("#FF6B6B"), QColor("#4ECDC4"), QColor("#45B7D1"), QColor("#96CEB4"), QColor("#FFEAA7"),
                      QColor("#DDA0DD"), QColor("#98D8C8"), QColor("#F7DC6F"), QColor("#BB8FCE"), QColor("#85C1E9"),
                      QColor("#F8C471"), QColor("#82E0AA")});
    // 200 px less the glow's 6 on each side: four 36 px swatches 8 apart; three rows.
    picker.resize(200, picker.heightForWidth(200));
    EXPECT_EQ(picker.columns(), 4);
    EXPECT_EQ(picker.swatchRect(0), QRect(6, 6, 36, 36));
    EXPECT_EQ(picker.swatchRect(5), QRect(6 + 44, 6 + 44, 36, 36));
    EXPECT_EQ(picker.heightForWidth(200), 12 + 3 * 36 + 2 * 8);
    picker.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(picker.swatchRect(0), QRect(200 - 6 - 36, 6, 36, 36));
}

TEST(PickerScreenshots, LightAndDarkAtThreeWidths)
{
    const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/pickers");
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        for (const int width : {400, 800, 1280}) {
            AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            auto* emoji = new EmojiPicker(&window);
            emoji->setSelectedEmoji(avatarEmojis().at(1));
            auto* colors = new ColorPicker(&window);
            colors->setSelectedColor(avatarColors().at(7));
            column->addWidget(emoji);
            column->addWidget(colors);
            column->addStretch();
            window.resize(width, 420);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            EXPECT_EQ(emoji->shownCount(), 3 * EmojiPicker::perRow(emoji->width()));
            const QString name =
                QStringLiteral("%1/pickers_%2_%3.png").arg(dir).arg(dark ? "dark" : "light").arg(width);
            EXPECT_TRUE(window.grab().save(name));
        }
    }
    AppTheme::apply(*qApp, AppTheme::light());
}

TEST(LookEditorSection, ReportsPicksNotItsOwnSettingAndPutsThePreviewFirst)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* section = new LookEditorSection(&window);
    column->addWidget(section);
    auto* preview = new QLabel(QStringLiteral("preview"));
    section->setPreview(preview, 16);
    section->setHeaders(QStringLiteral("Emoji"), QStringLiteral("Colour"));
    section->colorPicker()->setColors({QColor("#FF6B6B"), QColor("#4ECDC4"), QColor("#45B7D1")});
    section->emojiPicker()->setEmojis({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    section->emojiPicker()->setCollapsible(false);

    QSignalSpy changed(section, &LookEditorSection::lookChanged);
    QSignalSpy emoji(section, &LookEditorSection::emojiPicked);
    QSignalSpy color(section, &LookEditorSection::colorPicked);
    section->setEmoji(QStringLiteral("B"));
    section->setColor(QColor("#4ECDC4"));
    EXPECT_EQ(changed.count(), 0) << "setting the values is not a pick";
    EXPECT_EQ(section->emoji(), QStringLiteral("B"));
    EXPECT_EQ(section->colorPicker()->selectedIndex(), 1);

    window.resize(400, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(section->emojiHeader()->text(), QStringLiteral("Emoji"));
    EXPECT_LT(preview->geometry().bottom() + 16, section->emojiHeader()->geometry().top());
    EXPECT_LT(section->emojiPicker()->geometry().bottom(), section->colorHeader()->geometry().top());

    EmojiPicker* emojis = section->emojiPicker();
    QTest::mouseClick(emojis, Qt::LeftButton, {}, emojis->cellRect(2).center());
    ColorPicker* colors = section->colorPicker();
    QTest::mouseClick(colors, Qt::LeftButton, {}, colors->swatchRect(0).center());
    ASSERT_EQ(changed.count(), 2);
    ASSERT_EQ(emoji.count(), 1);
    ASSERT_EQ(color.count(), 1);
    EXPECT_EQ(section->emoji(), QStringLiteral("C"));
    EXPECT_EQ(section->color(), QColor("#FF6B6B"));
}

// The pickers sit 16 pixels further apart than the column's spacing unless a page sets another
// gap (point creation keeps its form's spacing there).
TEST(LookEditorSection, TheGapBetweenThePickersIsSettable)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* section = new LookEditorSection(&window);
    column->addWidget(section);
    section->setHeaders(QStringLiteral("Emoji"), QStringLiteral("Colour"));
    window.resize(400, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto gap = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return section->colorHeader()->geometry().top() - section->emojiPicker()->geometry().bottom() - 1;
    };
    EXPECT_EQ(gap(), 8 + 16);
    section->setSectionGap(0);
    EXPECT_EQ(gap(), 8);
    section->setSectionGap(4);
    EXPECT_EQ(gap(), 8 + 4);
}
