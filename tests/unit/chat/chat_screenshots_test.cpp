// Screenshots of the composer, the bars that stand in for it, the message options and the pinned
// banner in both looks, at the three window widths and in English, Russian and Arabic (right to
// left).
#include "core/theme/app_theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat/chat_composer.h"
#include "presentation/pages/chat/message_options.h"
#include "presentation/pages/chat/pinned_banner.h"
#include "support/event_loop.h"
#include "unit/store/store_fixture.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// The fixture's message is taken apart into its data, changed and rebuilt, so each field not set
// here keeps the fixture's value. Only the sender id varies: every message comes from "Anna" and
// carries one reaction. The test passes sender 3 while its moderator has `userId` 9, so the
// options are shown for somebody else's message.
Message messageFrom(qint64 sender, const QString& content)
{
    Message::Data d = test::makeMessage(QStringLiteral("m1"), QStringLiteral("5"), 1000, content).data();
    d.senderId = sender;
    MessageSender::Data s;
    s.id = sender;
    s.username = QStringLiteral("anna");
    s.name = QStringLiteral("Anna");
    d.sender = MessageSender(s);
    d.reactions = {
        MessageReaction({QStringLiteral("m1"), QStringLiteral("9"), QString::fromUtf8("👍"), DateTime::now()})};
    return Message(std::move(d));
}

// The widget as it looks on the window's colour (some parts are translucent).
void save(QWidget& w, const QString& name)
{
    const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat");
    // `mkpath` also succeeds when the directory is already there, so each call may repeat it.
    // `QImage::save` creates no directories and would fail without this.
    QDir().mkpath(dir);
    const QImage image = w.grab().toImage();
    QImage shown(image.size(), QImage::Format_ARGB32);
    // On a high-density screen the grab holds more pixels than the widget's logical size. Without
    // the same ratio here, a grab 800 pixels wide at ratio 2 would be painted only 400 wide, in a
    // corner of the picture.
    shown.setDevicePixelRatio(image.devicePixelRatio());
    // A new `QImage` starts with undefined pixels, so it must be filled before the translucent
    // grab is drawn over it. The colour is read on each call and follows the palette set at that
    // moment.
    shown.fill(qApp->palette().color(QPalette::Window));
    // The painter is a temporary and ends with this statement, which releases the image before it
    // is saved.
    QPainter(&shown).drawImage(0, 0, image);
    EXPECT_TRUE(shown.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

}  // namespace

// Runs 4 languages × 2 looks × 3 widths, 24 passes with six pictures each, 144 files in all. The
// one thing checked is that each picture could be written; how it looks is left to the eye.
TEST(ChatScreenshots, ComposerOptionsAndBannerInEveryLookWidthAndLanguage)
{
    ChatActions::Data a;
    a.role = ChatRole::moderator;
    a.canWrite = true;
    a.userId = 9;
    a.canDeleteMessages = true;
    a.canPinMessages = true;
    const ChatActions actions(a);
    const ChatActions guest;  // may join
    ChatActions::Data r;
    r.role = ChatRole::member;
    r.canJoin = false;
    const ChatActions readOnly(r);
    // Starts from the read-only data, so the two bars differ by nothing but the ban fields.
    ChatActions::Data b = r;
    b.isBanned = true;
    b.banReason = QStringLiteral("Spam in the morning market thread");
    b.banExpires = QStringLiteral("2030-05-01T10:00:00Z");
    const ChatActions banned(b);
    for (const char* language : {"en", "ru", "ar", "hi"}) {
        const QString lang = QString::fromLatin1(language);
        // Language, direction and look are set before the widgets of a pass are built, and the
        // widgets live only for that pass, so none carries over texts or colours from the one
        // before.
        AppLocalizations::load(LocaleId(lang));
        const Qt::LayoutDirection direction = lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
        // As the application does for a right-to-left language: widgets are built in that direction.
        QGuiApplication::setLayoutDirection(direction);
        for (const bool dark : {false, true}) {
            AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
            for (const int width : {400, 800, 1280}) {
                // Gives for example "dark-400-ar", and so the file "composer-dark-400-ar.png". All
                // three parts are needed to keep the passes from overwriting each other's
                // pictures.
                const QString suffix = QStringLiteral("%1-%2-%3").arg(dark ? "dark" : "light").arg(width).arg(lang);

                ChatComposer composer;
                composer.setLayoutDirection(direction);
                composer.setReply(messageFrom(3, QStringLiteral("Who is coming to the square later? We meet at the "
                                                                "fountain at seven, bring the flags.")));
                // The phrase has 25 units, so 44 of them make 1100: past the 1000 of one message,
                // which brings out the counter's part about pieces.
                composer.field()->setTextSilently(QStringLiteral("On my way, see you there ").repeated(44));
                composer.setEmojiPickerShown(true);
                composer.resize(width, composer.sizeHint().height());
                composer.show();
                test::drainEvents();
                // The first hint was taken before the composer was shown and laid out at this
                // width. Once the events have run, the hint is asked for again so that the picture
                // has the settled height.
                composer.resize(width, composer.sizeHint().height());
                test::drainEvents();
                save(composer, QStringLiteral("composer-") + suffix);

                for (const auto& [name, bar] :
                     {std::pair{"join-", guest}, std::pair{"readonly-", readOnly}, std::pair{"banned-", banned}}) {
                    ChatBottomBar bottom;
                    bottom.setLayoutDirection(direction);
                    bottom.setActions(bar, false);
                    bottom.resize(width, bottom.sizeHint().height());
                    bottom.show();
                    test::drainEvents();
                    save(bottom, QLatin1String(name) + suffix);
                }

                MessageOptionsSheet sheet(messageFrom(3, QStringLiteral("hello")), actions);
                sheet.setLayoutDirection(direction);
                // The sheet is never wider than 640, so the 800 and 1280 passes both draw it at
                // 640 and only the 400 pass is narrower.
                sheet.resize(std::min(width, 640), sheet.sizeHint().height());
                sheet.show();
                test::drainEvents();
                save(sheet, QStringLiteral("options-") + suffix);

                PinnedBanner banner;
                banner.setLayoutDirection(direction);
                banner.setPins({QStringLiteral("Market opens at nine tomorrow, the stalls go up at eight; everybody "
                                               "who helps gets a coffee"),
                                QStringLiteral("Rules"), QStringLiteral("Meeting point")},
                               0);
                banner.resize(width, banner.sizeHint().height());
                banner.show();
                test::drainEvents();
                save(banner, QStringLiteral("banner-") + suffix);
            }
        }
    }
    // Direction, language and look belong to the whole application. The last pass leaves Hindi and
    // the dark look behind, which later tests in the same process would inherit.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    AppTheme::apply(*qApp, AppTheme::light());
}
