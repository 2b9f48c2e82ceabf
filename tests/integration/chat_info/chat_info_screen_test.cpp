// The chat info page against the stand-in server, as owner, member and guest.
#include "core/intl/locale_id.h"
#include "core/utils/text_direction.h"
#include "core/navigation/route_arguments.h"
#include "data/repositories/chat_actions_repository_impl.h"
#include "integration/chat_info/chat_info_fixture.h"
#include "presentation/pages/chat_info/chat_info_map.h"
#include "presentation/pages/chat_info/chat_info_screen.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/toggle_switch.h"
#include "support/await_task.h"
#include "support/request_settle.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::NavCall;
using zelmo::test::waitUntil;

namespace {

// Opens ChatInfoScreen against the server as the signed-in user 1, with one dependency swapped:
// the lifetime picker is a lambda that notes its arguments and answers at once, so no picker has
// to be operated. Tests use open() when they need the loaded page and showLoading() when they must
// act while the answer is still on its way.
class ChatInfoScreenTest : public test::ChatInfoPagesTest {
protected:
    // Chat id and current days of each picker call, in order.
    std::vector<std::pair<qint64, qint64>> ttlCalls;
    // What the picker yields. It is read when the picker is called, so a test sets it before
    // clicking the lifetime tile; until then it is empty.
    std::optional<qint64> ttlAnswer;

    void SetUp() override
    {
        // The base signs in as user 1, so a test's role follows from the chat it opens: owner in
        // chat 1, plain member in chat 2.
        ChatInfoPagesTest::SetUp();
        serveTiles();
    }

    // The lambda given to the page is no coroutine itself; it calls this one. The value is taken
    // by copy and so lives in the coroutine's own frame, independent of the lambda and its
    // captures.
    static QCoro::Task<std::optional<qint64>> readyDays(std::optional<qint64> days) { co_return days; }

    // Returns once the body mode is no longer "loading". That may be "content" or "error", so
    // callers check which one they got. The wait uses EXPECT because gtest's ASSERT macros only
    // work in functions returning void; after a timeout the page is still returned, with its mode
    // in the failure text.
    ChatInfoScreen* open(const QString& reference, int width = 400)
    {
        ChatInfoScreen* page = showLoading(reference, width);
        EXPECT_TRUE(waitUntil([&] { return page->bodyMode() != QLatin1String("loading"); }))
            << page->bodyMode().toStdString();
        // Handles what the mode change has queued before a test looks at the widgets.
        drainEvents();
        return page;
    }

    // The page as it starts its load.
    ChatInfoScreen* showLoading(const QString& reference, int width = 400)
    {
        ChatInfoScreen::Dependencies d;
        d.bloc = makeBloc();
        d.actions = std::make_shared<ChatActionsRepositoryImpl>(api);
        d.store = &db;
        // Captures the fixture, which outlives the page: TearDown resets the root window, and the
        // page with it, while the fixture's members still exist.
        d.ttlPicker = [this](QWidget*, qint64 chatId, qint64 days) {
            ttlCalls.emplace_back(chatId, days);
            return readyDays(ttlAnswer);
        };
        // show() puts the page into a new root window and drops the previous one, so a second
        // open() in a test destroys the first page and its overlay; earlier page pointers must not
        // be used after it. The navigator is shared by all pages of a test, so calls() keeps
        // adding up.
        return show(new ChatInfoScreen(PageContext{recorder()}, std::move(d), reference), width);
    }

    // Looks a child up by object name and by type: a widget of the right name but another class
    // counts as missing. A miss is recorded as a failure and yields null.
    template <typename W = QWidget>
    W* find(ChatInfoScreen* page, const char* name)
    {
        W* w = page->findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // isVisibleTo() asks whether the widget would be visible if the page were, so a hidden parent
    // between the two counts as hidden, while the state of the window itself does not matter.
    bool shown(ChatInfoScreen* page, const char* name) { return find(page, name)->isVisibleTo(page); }

    // Answers the open confirmation dialog with its confirming button.
    void confirmDialog()
    {
        // The dialog opens some time after the click, hence the wait. A failing ASSERT here leaves
        // only this helper, not the test that called it; the test's own next wait then fails.
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
        auto* confirm = overlay->topContent()->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        ASSERT_TRUE(confirm);
        confirm->click();
    }
};

}  // namespace

TEST_F(ChatInfoScreenTest, OwnerSeesEditClearAndLifetimeButNoLeaveAndCopiesTheLink)
{
    ChatInfoScreen* page = open(QStringLiteral("1"));
    ASSERT_EQ(page->bodyMode(), QStringLiteral("content"));
    EXPECT_EQ(find<QLabel>(page, "chatName")->text(), QStringLiteral("Old Town"));
    EXPECT_EQ(find<QLabel>(page, "chatUsernameText")->text(), usernameHandle(QStringLiteral("oldtown")));
    EXPECT_TRUE(shown(page, "editChatButton"));
    EXPECT_TRUE(shown(page, "notificationsRow"));
    EXPECT_FALSE(shown(page, "leaveChatButton"));
    EXPECT_TRUE(shown(page, "territoryButton"));
    EXPECT_TRUE(shown(page, "clearHistoryButton"));
    EXPECT_TRUE(shown(page, "messageLifetimeTile"));
    // Live and cached are both accepted, as the tiles may or may not have arrived by now.
    EXPECT_EQ(page->mapPreview()->mode() == ChatInfoMapPreview::Mode::placeholder, false) << "Old Town has squares";

    find<QPushButton>(page, "chatUsernameLink")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), server.origin() + QStringLiteral("/oldtown"));
    // The options are dereferenced below, so their absence has to end the test here.
    ASSERT_TRUE(overlay->currentSnackBarOptions());
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Link copied"));
    EXPECT_EQ(overlay->currentSnackBarOptions()->duration, std::chrono::milliseconds(2000));

    // The map preview is stored once its tiles arrived; it then shows the stored picture.
    EXPECT_TRUE(waitUntil([&] { return page->mapPreview()->mode() == ChatInfoMapPreview::Mode::cached; }, 15000));
    // A new colour is a new picture, not the stored one of the old colour.
    const QString oldPicture = page->mapPreview()->cachedFile();
    // Only a local copy gets the new colour and is handed straight to the preview; the chat on the
    // server keeps its own. Nothing is stored for this colour yet, so the mode must be live as
    // soon as setChat() returns, and the picture stored later must have another file name.
    Chat::Data recoloured = awaitTask(api->getChatById(QStringLiteral("1"))).chat.data();
    recoloured.color = QStringLiteral("#43A047");
    page->mapPreview()->setChat(Chat(recoloured));
    EXPECT_EQ(page->mapPreview()->mode(), ChatInfoMapPreview::Mode::live);
    EXPECT_TRUE(waitUntil([&] { return page->mapPreview()->mode() == ChatInfoMapPreview::Mode::cached; }, 15000));
    EXPECT_NE(page->mapPreview()->cachedFile(), oldPicture);
    // A box widened or narrowed past the picture's shape shows a picture of its own shape: the
    // old one would be cropped or left with bare sides.
    const auto pictureFitsTheBox = [&] {
        // Reads the stored file afresh on each call. A file that cannot be read gives a null image
        // and counts as not fitting, which also keeps its zero height out of the division. The
        // tolerance is 5 percent of the box's shape: for a 400x200 box (2.0) a 600x300 picture
        // fits, while 600x280 (about 2.14) is off by more than 0.1 and does not.
        const QImage picture(page->mapPreview()->cachedFile());
        const QSize box = page->mapPreview()->size();
        const double shape = double(box.width()) / box.height();
        return !picture.isNull() && std::abs(double(picture.width()) / picture.height() - shape) < 0.05 * shape;
    };
    // The page was opened 400 wide, so the first step widens the box and the second narrows it
    // again.
    for (int width : {1280, 400}) {
        SCOPED_TRACE(width);
        root->resize(width, 1000);
        drainEvents();
        // Both conditions belong in one wait: right after the resize the mode can still be cached
        // with the picture of the former shape.
        EXPECT_TRUE(waitUntil(
            [&] { return page->mapPreview()->mode() == ChatInfoMapPreview::Mode::cached && pictureFitsTheBox(); },
            15000))
            << "a " << QImage(page->mapPreview()->cachedFile()).width() << "-pixel picture in a "
            << page->mapPreview()->width() << "-pixel box";
    }

    // Writes six pictures, such as info_owner_en_dark_800, for looking at. Nothing compares them;
    // save() fails only when a file cannot be written.
    for (const char* theme : {"light", "dark"}) {
        AppTheme::apply(*qApp, QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
        for (int width : {400, 800, 1280}) {
            root->resize(width, 1000);
            save(QStringLiteral("info_owner_en_%1_%2").arg(QLatin1String(theme)).arg(width));
        }
    }
    AppTheme::apply(*qApp, AppTheme::light());
    for (const char* code : {"ru", "ar"}) {
        // The page stays open while the language changes, so its labels have to be retranslated in
        // place. TearDown returns to English.
        test::awaitTask(LocaleService::instance().setLocale(QString::fromLatin1(code)));
        drainEvents();
        for (int width : {400, 800}) {
            root->resize(width, 1000);
            drainEvents();
            save(QStringLiteral("info_owner_%1_%2").arg(QLatin1String(code)).arg(width));
            // The lifetime tile holds its title and its subtitle, one under the other, uncut.
            auto* tile = find<QPushButton>(page, "messageLifetimeTile");
            auto* title = find<QLabel>(page, "messageLifetimeTitle");
            auto* subtitle = find<QLabel>(page, "messageLifetimeSubtitle");
            // Both labels are mapped into the tile's coordinates, so their boxes can be compared
            // with the tile and with each other however deep they are nested.
            const QRect titleBox(title->mapTo(tile, QPoint(0, 0)), title->size());
            const QRect subtitleBox(subtitle->mapTo(tile, QPoint(0, 0)), subtitle->size());
            EXPECT_TRUE(tile->rect().contains(titleBox) && tile->rect().contains(subtitleBox)) << code << width;
            // QRect::bottom() is the last row inside the box, top + height - 1. A title at 10 with
            // height 20 ends at 29, and a subtitle directly below starts at 30.
            EXPECT_GE(subtitleBox.top(), titleBox.bottom()) << code << width;
            // heightForWidth() is the height the wrapped text needs at the width the label really
            // got; a lower label would cut off a line.
            EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << code << width;
            EXPECT_GE(title->height(), title->heightForWidth(title->width())) << code << width;
        }
    }
}

TEST_F(ChatInfoScreenTest, MemberOpenedByUsernameLeavesByUsernameAndTheChatLeavesTheStore)
{
    // Starts the live sync, which fills the store with the chat and later brings the updates this
    // test is about.
    awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return chat(2).has_value(); }));
    // The message must be in the store before the page opens; otherwise finding no messages at the
    // end would prove nothing.
    const QString message = postAs(2, QStringLiteral("2"), QStringLiteral("see you at the pier"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("2"), message); }));
    // The sync has sent requests of its own. From here on, the counts below cover only what the
    // page and the leaving cause.
    server.clearRequests();
    ChatInfoScreen* page = open(QStringLiteral("riverside"));
    ASSERT_EQ(page->bodyMode(), QStringLiteral("content"));
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/routing/chat/riverside")), 1);
    EXPECT_FALSE(shown(page, "editChatButton"));
    EXPECT_TRUE(shown(page, "leaveChatButton"));
    EXPECT_FALSE(shown(page, "chatInfoColumn") && shown(page, "clearHistoryButton"));
    EXPECT_FALSE(shown(page, "messageLifetimeTile")) << "a member of a group chat";
    save(QStringLiteral("info_member_en_light_400"));
    AppTheme::apply(*qApp, AppTheme::dark());
    // Only the picture needs this width. The navigator's wide flag is set separately and stays as
    // it was, so the pushes below still count as narrow.
    root->resize(800, 900);
    save(QStringLiteral("info_member_en_dark_800"));
    AppTheme::apply(*qApp, AppTheme::light());
    root->resize(400, 900);

    // Narrow windows name the chat by its id in pushed locations.
    find<QPushButton>(page, "inviteButton")->click();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].kind + QLatin1Char(' ') + calls()[0].target, QStringLiteral("push /chats/2/invite"));
    // any_cast by value throws if the extra holds another type, which also fails the test.
    EXPECT_EQ(std::any_cast<InviteArguments>(calls()[0].extra).chatName, QStringLiteral("Riverside"));

    find<QPushButton>(page, "leaveChatButton")->click();
    confirmDialog();
    ASSERT_TRUE(waitUntil([&] { return calls().size() == 2; }));
    EXPECT_EQ(calls()[1].kind + QLatin1Char(' ') + calls()[1].target, QStringLiteral("go /chats"));
    // The request uses the reference the page was opened with, while the invite location above
    // used the id.
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/chats/riverside/leave")), 1);
    EXPECT_TRUE(page->isLeaving()) << "the page is on its way out";
    // The server's "chat_updated" after the leave does not bring the chat back.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/2")) >= 1; }));
    drainEvents();
    EXPECT_FALSE(chat(2).has_value()) << "stored under its id although opened by username";
    EXPECT_TRUE(messages(QStringLiteral("2")).isEmpty()) << "nothing left for the local search";
}

TEST_F(ChatInfoScreenTest, AChangeStoredWhileThePageLoadsIsShownRatherThanTheOlderAnswer)
{
    awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return chat(2).has_value(); }));
    const QString path = QStringLiteral("/api/routing/chat/riverside");
    // Holds back the answer to the page's load, so the order of events is fixed: page asks, rename
    // is stored, older answer arrives.
    server.holdAnswers(path);
    // open() would wait for the very answer that is being held.
    ChatInfoScreen* page = showLoading(QStringLiteral("riverside"));
    // The request must have reached the server before the rename, so that the held answer is the
    // older one.
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(path) == 1; }));
    // Bob renames the chat a millisecond later at least (copies carry their update time): the
    // live refresh stores the new name before the page's answer comes.
    const qint64 asked = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > asked; }));
    ASSERT_EQ(callAs(2, "PUT", QStringLiteral("/api/chats/2"), Json{{"name", "Riverside Pier"}, {"color", "#4CAF50"}}),
              200);
    // Only when the store has the new name may the old answer go out; released earlier, the two
    // would race and the test would not show which one wins.
    ASSERT_TRUE(waitUntil([&] { return chat(2) && chat(2)->name() == QStringLiteral("Riverside Pier"); }));
    server.releaseAnswers(path);
    ASSERT_TRUE(waitUntil([&] { return page->bodyMode() == QLatin1String("content"); }));
    drainEvents();
    EXPECT_EQ(find<QLabel>(page, "chatName")->text(), QStringLiteral("Riverside Pier"));
}

TEST_F(ChatInfoScreenTest, LeavingByIdOnAWideWindowDeletesTheStoredChatAndClearsThePane)
{
    // No sync runs in this test, so the chat is put into the store by hand. Its absence at the end
    // is then the result of leaving.
    awaitTask(db.upsertChat(test::awaitTask(api->getChatById(QStringLiteral("2"))).chat));
    // Refers to the navigator's own flag, which decides between pane and full-page navigation; the
    // 800-pixel window alone does not set it.
    wide = true;
    ChatInfoScreen* page = open(QStringLiteral("2"), 800);
    find<QPushButton>(page, "leaveChatButton")->click();
    // Cancel first: nothing happens.
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    // Closes the dialog without an answer. The second click must then open a new one, and
    // confirmDialog() expects exactly one to be open.
    overlay->dismissTop();
    drainEvents();
    EXPECT_TRUE(calls().empty());
    find<QPushButton>(page, "leaveChatButton")->click();
    confirmDialog();
    ASSERT_TRUE(waitUntil([&] { return !calls().empty(); }));
    // In a wide window the pane is cleared, where the narrow case above goes to /chats.
    EXPECT_EQ(calls()[0].kind, QStringLiteral("clear"));
    EXPECT_FALSE(test::awaitTask(db.getChatById(2)).has_value());
}

TEST_F(ChatInfoScreenTest, TheNotificationsSwitchRevertsSilentlyWhenTheServerRefuses)
{
    ChatInfoScreen* page = open(QStringLiteral("2"));
    auto* toggle = find<ToggleSwitch>(page, "notificationsSwitch");
    ASSERT_TRUE(toggle->isChecked()) << "the stored value";
    // Applies to one PUT only; the next click gets the server's regular answer.
    server.respondOnce(QStringLiteral("/api/chats/2/member-settings"), 500, R"({"error":"nope"})", "application/json",
                       QStringLiteral("PUT"));
    toggle->click();
    EXPECT_FALSE(toggle->isChecked()) << "moves at once";
    ASSERT_TRUE(waitUntil([&] { return toggle->isChecked(); })) << "and back after the refusal";
    EXPECT_FALSE(overlay->currentSnackBarOptions()) << "silently";

    toggle->click();
    // Two requests: the refused one and this one. The count tells that the request arrived, not
    // that its answer was handled, hence the drain before the switch is checked.
    ASSERT_TRUE(waitUntil(
        [&] { return requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/chats/2/member-settings")) == 2; }));
    drainEvents();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(page->notificationsOverride(), std::optional<bool>(false));
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"notifications_enabled":false})"));

    // On, off, on before any answer; the first is refused: the last change stands.
    server.respondOnce(QStringLiteral("/api/chats/2/member-settings"), 500, R"({"error":"nope"})", "application/json",
                       QStringLiteral("PUT"));
    // The switch is off here, so the three clicks send true, false, true and bring the count from
    // 2 to 5. The refusal belongs to the first of them; undoing it must not touch the state set by
    // the later two.
    toggle->click();
    toggle->click();
    toggle->click();
    ASSERT_TRUE(waitUntil(
        [&] { return requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/chats/2/member-settings")) == 5; }));
    ASSERT_TRUE(test::settleRequests());  // every answer handled
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"notifications_enabled":true})"));
}

TEST_F(ChatInfoScreenTest, NotFoundAndAnswersWithoutActions)
{
    // A reference that is no id path is looked up like a username, through the routing address.
    ChatInfoScreen* missing = open(QStringLiteral("-5"));
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/routing/chat/-5")), 1) << "-5 is no id path";
    ASSERT_EQ(missing->bodyMode(), QStringLiteral("error"));
    // std::get throws if the state is of another kind, so the body mode is asserted first.
    const auto& error = std::get<ChatInfoError>(missing->bloc().state());
    EXPECT_TRUE(error.isNotFound);
    EXPECT_EQ(error.message, QStringLiteral("Chat not found"));
    // The server's English text stays in the state; the page says it in the interface's language.
    EXPECT_EQ(find<QLabel>(missing, "chatInfoErrorText")->text(), AppLocalizations::current().chatNotFound());
    save(QStringLiteral("info_not_found_400"));

    // The answer carries no actions, no squares and a colour that cannot be parsed, and the page
    // must still reach its content. It names user 1 as owner, yet the edit button stays hidden
    // below: rights come from the actions alone, and their absence means a guest.
    server.respondOnce(
        QStringLiteral("/api/chats/1"), 200,
        R"({"data":{"chat":{"id":1,"name":"Old Town","owner_id":1,"color":"#not-a-colour","type":0,"level":2,"squares":[]}}})");
    // Replaces the root window; the page in `missing` is gone from here on.
    ChatInfoScreen* guest = open(QStringLiteral("1"));
    // gtest evaluates the streamed text only when the assertion fails, so reading the error state
    // does no harm when the content is shown.
    ASSERT_EQ(guest->bodyMode(), QStringLiteral("content"))
        << std::get<ChatInfoError>(guest->bloc().state()).message.toStdString();
    EXPECT_EQ(guest->bloc().loaded()->actions, ChatActions::guest());
    EXPECT_FALSE(shown(guest, "notificationsRow"));
    EXPECT_FALSE(shown(guest, "leaveChatButton"));
    EXPECT_TRUE(shown(guest, "inviteButton"));
    EXPECT_FALSE(shown(guest, "editChatButton"));
    EXPECT_EQ(guest->mapPreview()->mode(), ChatInfoMapPreview::Mode::placeholder);
    save(QStringLiteral("info_guest_placeholder_400"));
}

TEST_F(ChatInfoScreenTest, PagesOpenByWidthAndReloadAfterAnEditOrANewLifetime)
{
    ChatInfoScreen* page = open(QStringLiteral("oldtown"));
    // The same button is clicked once narrow and once wide. The narrow push names the chat by its
    // id, 1, while the pane location keeps the reference the page was opened with, oldtown.
    find<QPushButton>(page, "rolesButton")->click();
    wide = true;
    find<QPushButton>(page, "rolesButton")->click();
    find<QPushButton>(page, "bansButton")->click();
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[0].kind + QLatin1Char(' ') + calls()[0].target, QStringLiteral("push /chats/1/info/roles"));
    EXPECT_EQ(calls()[1].kind + QLatin1Char(' ') + calls()[1].target,
              QStringLiteral("pane ChatRolesPage /chats/oldtown/info/roles"));
    EXPECT_EQ(calls()[2].kind + QLatin1Char(' ') + calls()[2].target,
              QStringLiteral("pane ChatBansPage /chats/oldtown/info/bans"));

    // The baseline for the loads below: a cancelled edit adds none, a saved edit one, a new
    // lifetime another. If it is 1, the counts go 1, 2, 3.
    const int loadsBefore = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/routing/chat/oldtown"));
    // What the edit page yields when it closes. It has to be set before the click, since the
    // recording navigator answers right away.
    pushResult = false;
    find<QToolButton>(page, "editChatButton")->click();
    drainEvents();
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/routing/chat/oldtown")), loadsBefore);
    pushResult = true;
    find<QToolButton>(page, "editChatButton")->click();
    ASSERT_TRUE(waitUntil([&] {
        return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/routing/chat/oldtown")) == loadsBefore + 1;
    }));
    EXPECT_TRUE(calls().back().target.startsWith(QStringLiteral("EditChatPage /chats/oldtown/info/edit")));
    // The pointer form of any_cast gives null for another type instead of throwing, so it can
    // serve as the check itself.
    EXPECT_TRUE(std::any_cast<Chat>(&calls().back().extra)) << "the loaded chat travels along";
    // The reload has to finish before the lifetime tile is used.
    ASSERT_TRUE(waitUntil([&] { return page->bodyMode() == QLatin1String("content"); }));

    ttlAnswer = 7;
    find<QPushButton>(page, "messageLifetimeTile")->click();
    ASSERT_TRUE(waitUntil([&] {
        return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/routing/chat/oldtown")) == loadsBefore + 2;
    }));
    ASSERT_EQ(ttlCalls.size(), 1u);
    // The picker gets the chat's id even though the page was opened by username, and 0 as the
    // current number of days.
    EXPECT_EQ(ttlCalls[0], (std::pair<qint64, qint64>(1, 0)));
}

// The level beside the chat's name keeps its text inside the pill in both directions: in Arabic,
// a leading alignment put the text against the pill's far edge, clipped.
TEST_F(ChatInfoScreenTest, TheLevelBadgeKeepsItsTextInsideThePillInBothDirections)
{
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const QString lang = QString::fromLatin1(language);
        AppLocalizations::load(LocaleId(lang));
        // As the application does for a right-to-left language: widgets are built in that direction.
        QGuiApplication::setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // A new page for each language, so that every widget is built under the direction set
        // above; this also destroys the page of the previous round.
        ChatInfoScreen* page = open(QStringLiteral("1"));
        ASSERT_EQ(page->bodyMode(), QStringLiteral("content"));
        auto* badge = find<QLabel>(page, "levelBadge");
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text(), AppLocalizations::current().levelShort(2));
        const QImage image = badge->grab().toImage();
        // The text is the white on the blue fill; the rounded ends are left out.
        int first = image.width();
        int last = -1;
        for (int y = 4; y < image.height() - 4; ++y) {
            for (int x = 4; x < image.width() - 4; ++x) {
                const QColor c = image.pixelColor(x, y);
                // All three channels must be high. White passes, a blue fill fails on its red, and
                // the faint edge pixels of the letters are mostly left out.
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        ASSERT_GE(last, first) << "no text drawn";
        EXPECT_GE(first, 8) << "width " << image.width();
        // Counts the columns to the right of the text. In a 60-pixel image the last column is 59,
        // so text ending at 51 leaves exactly 8, the same margin as asked on the left.
        EXPECT_GE(image.width() - 1 - last, 8) << "width " << image.width();
    }
    // Language and layout direction hold for the whole application, so they are put back for the
    // tests that follow.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A 30-character name without a space fits a 400-pixel window: the name breaks inside its word,
// and the level, the member count and the notifications switch stay inside the page.
TEST_F(ChatInfoScreenTest, ALongUnbrokenNameFitsTheNarrowWindow)
{
    const QString name = QStringLiteral("Supercalifragilisticexpialidoc");
    // Guards the test's own data: with a shorter name the checks below would show less.
    ASSERT_EQ(name.size(), 30);
    const Chat chat = awaitTask(api->getChatById(QStringLiteral("1"))).chat;
    // Description and colour are sent back as just read, so that the name is what changes. The
    // change is made on the server, so both rounds of the loop load it.
    awaitTask(api->updateChatProfile(QStringLiteral("1"), name, chat.description(), chat.color(), std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        test::awaitTask(LocaleService::instance().setLocale(QString::fromLatin1(language)));
        ChatInfoScreen* page = open(QStringLiteral("1"));
        ASSERT_EQ(page->bodyMode(), QStringLiteral("content"));
        EXPECT_EQ(find<QLabel>(page, "chatName")->text(), name);
        // The layout does not let a top-level window get smaller than its contents' minimum. A
        // name that cannot break would widen window and page together, and the check against the
        // page's rectangle below would still pass, so the minimum widths are checked on their own.
        EXPECT_LE(find(page, "chatInfoColumn")->minimumSizeHint().width(), 400);
        EXPECT_LE(root->minimumSizeHint().width(), 400);
        const QRect inside = page->rect();
        for (const char* part : {"chatName", "levelBadge", "membersText", "notificationsRow"}) {
            QWidget* w = find(page, part);
            EXPECT_TRUE(inside.contains(QRect(w->mapTo(page, QPoint(0, 0)), w->size()))) << part;
        }
        save(QStringLiteral("info_long_name_%1_400").arg(QLatin1String(language)));
    }
}
