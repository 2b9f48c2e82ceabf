/*
 * Puts a ChatScreen over its working repositories and lets a test drive it. SetUp leaves user 1
 * signed in with three chats in the local store. deps() then wires repositories, bloc factories
 * and presence over a store, and open() or openInWindow() hands them to a new screen. The static
 * helpers read the screen's message model or press keys on its list. Screens borrow the store, the
 * socket and the sync, so a test must drop its screens before those go.
 */
#pragma once

// The chat screen against the stand-in server: alice signed in and synced, screens opened over
// the real store and the real REST client and socket.
#include "data/repositories/chat_actions_repository_impl.h"
#include "data/repositories/chat_repository_impl.h"
#include "data/datasources/signal/signal_service.h"
#include "data/repositories/dm_repository.h"
#include "data/repositories/message_repository_impl.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "domain/usecases/get_chat_messages_usecase.h"
#include "domain/usecases/send_message_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/pages/chat/chat_presence.h"
#include "presentation/pages/chat/chat_screen.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/pages/chat/message_list_model.h"
#include "support/await_task.h"
#include "support/recording_navigator.h"
#include "support/request_settle.h"
#include "core/layout/right_panel_controller.h"
#include "presentation/widgets/overlay_host.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelmo::test {

// A chat screen in a window with an overlay host, in the right pane or full-window, leading
// through a recording navigator.
struct ChatWindow {
    // Parent of the widgets the raw pointers below refer to. Assigning an empty ChatWindow deletes
    // them and leaves those pointers null.
    std::unique_ptr<QWidget> root;
    OverlayHost* overlay = nullptr;
    ChatScreen* screen = nullptr;
    // The screen's PageContext gets this same object, so a test can look here at what the screen
    // asked of it.
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    RightPane* pane = nullptr;  // in the pane only
};

// The fixture's object, shared without being owned.
template <typename T>
std::shared_ptr<T> unowned(const std::unique_ptr<T>& object)
{
    // Aliasing an empty shared_ptr gives a pointer with no control block: copies count nothing and
    // delete nothing. The unique_ptr must therefore outlive every copy.
    return std::shared_ptr<T>(std::shared_ptr<T>(), object.get());
}

class ChatScreenDevserverTest : public RealtimeTest {
protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        // Tests compare against the app's texts, so the language is fixed rather than left to
        // whatever was loaded before.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        signIn(1);  // alice
        test::awaitTask(sync->initialize(1));
        // The store itself is polled, for up to 10 s, instead of relying on the sync's return. A
        // fatal failure here keeps the test body from running.
        ASSERT_TRUE(waitUntil([&] { return test::awaitTask(db.getChats()).size() == 3; }, 10000));
    }
    void TearDown() override
    {
        // A closed chat container still finishes the requests it started (into the store), so the
        // store and the server stay until those answers are in.
        settleRequests();
        RealtimeTest::TearDown();
    }

    // Over the fixture's store, or another store object (the next run over the same file).
    ChatScreenDeps deps() { return deps(db); }
    // Each call builds new repositories. The bloc factories keep `store` by reference, so a store
    // passed in must outlive the screen and whatever the factories made.
    ChatScreenDeps deps(LocalDatabase& store)
    {
        ChatScreenDeps d;
        d.store = &store;
        auto chats = std::make_shared<ChatRepositoryImpl>(api);
        auto messages = std::make_shared<MessageRepositoryImpl>(api);
        // The last argument answers with the current user's id. It is fixed at 1 to match
        // signIn(1) in SetUp, so the two must change together.
        auto dm = std::make_shared<DmRepository>(api, store, store,
                                                 std::make_shared<SignalServiceSource>(platform.signalStorage()),
                                                 [] { return std::optional<qint64>(1); });
        // `chats` is captured by value, which keeps the repository alive for as long as the
        // factory can be called.
        d.makeChatInfoBloc = [&store, chats] {
            return std::make_shared<ChatInfoBloc>(std::make_shared<GetChatInfoUsecase>(chats),
                                                  std::make_shared<GetChatByUsernameUsecase>(chats), store);
        };
        d.makeChatBloc = [&store, messages, dm](QString id, bool isDirect) {
            return std::make_shared<ChatBloc>(id, std::make_shared<GetChatMessagesUsecase>(messages),
                                              std::make_shared<SendMessageUsecase>(messages), store, dm, isDirect);
        };
        d.socketEvents = &socket->stream();
        d.connections = &socket->connections();
        // Presence gets the fixture's own socket and sync without a share in them: it follows the
        // same connection the test drives, and must not be used after TearDown.
        d.presence = std::make_shared<SocketChatPresence>(unowned(socket), unowned(sync),
                                                          std::make_shared<GetChatMessagesUsecase>(messages));
        d.actions = std::make_shared<ChatActionsRepositoryImpl>(api);
        d.chats = chats;
        d.directMessages = dm;
        // The init-capture copies `api`; naming the member plainly would capture `this` and tie
        // the callback to the fixture.
        d.signedInUser = [api = api] { return api->getCachedUser(); };
        return d;
    }
    // `scheduler`: the screen's timers (Qt's when none).
    static PageContext context(std::shared_ptr<AppNavigator> nav = std::make_shared<test::RecordingNavigator>(),
                               std::shared_ptr<Scheduler> scheduler = nullptr)
    {
        PageContext c{std::move(nav)};
        c.scheduler = std::move(scheduler);
        return c;
    }

    std::unique_ptr<ChatScreen> open(ChatScreenArgs args) { return open(std::move(args), db); }
    std::unique_ptr<ChatScreen> open(ChatScreenArgs args, LocalDatabase& store)
    {
        // Returned without waiting for anything to load, unlike openInWindow(). The screen has no
        // parent, so the caller's unique_ptr is its only owner.
        auto screen = std::make_unique<ChatScreen>(context(), deps(store), std::move(args));
        screen->resize(420, 700);
        screen->show();
        return screen;
    }

    ChatWindow openInWindow(ChatScreenArgs args, bool inPane) { return openInWindow(std::move(args), inPane, db); }
    ChatWindow openInWindow(ChatScreenArgs args, bool inPane, LocalDatabase& store,
                            std::shared_ptr<Scheduler> scheduler = nullptr)
    {
        ChatWindow w;
        // Set before the screen is built, so that the navigator already reports the right layout
        // if asked during construction.
        w.nav->wide = inPane;
        w.root = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(w.root.get());
        column->setContentsMargins(0, 0, 0, 0);
        w.screen = new ChatScreen(context(w.nav, std::move(scheduler)), deps(store), std::move(args));
        if (inPane) {
            w.pane = new RightPane(w.root.get());
            w.pane->replaceAll(w.screen);
            column->addWidget(w.pane);
        } else {
            column->addWidget(w.screen);
        }
        // Created after the column's content, which stacks it above as the later sibling. It stays
        // out of the layout, where it would take a slot beside the screen instead of covering it.
        w.overlay = new OverlayHost(w.root.get());
        w.root->resize(inPane ? 880 : 420, 700);
        w.root->show();
        // EXPECT, because gtest's ASSERT cannot be used in a function that returns a value. After
        // a timeout the window is still returned and the test goes on with a recorded failure.
        EXPECT_TRUE(waitUntil(
            [&] {
                const ChatScreenController& c = w.screen->controller();
                return c.phase() == ChatScreenController::Phase::loaded && c.hasDetails();
            },
            10000));
        return w;
    }

    // Gives "user:emoji" entries, sorted so that comparisons don't depend on the order reactions
    // came in. An id that isn't in the list gives an empty result, just like a message without
    // reactions.
    static QStringList reactionsOf(const QList<Message>& list, const QString& id)
    {
        QStringList out;
        for (const Message& m : list) {
            if (m.id() == id) {
                for (const MessageReaction& r : m.reactions())
                    out << r.userId() + QLatin1Char(':') + r.emoji();
            }
        }
        out.sort();
        return out;
    }

    // Picks the message with Up and Down and opens its sheet with Enter.
    static bool openSheetByKeys(const ChatWindow& w, const QString& id)
    {
        MessageListView* list = w.screen->messageList();
        MessageListModel* model = w.screen->messageModel();
        list->setFocus(Qt::TabFocusReason);
        // At most ten key presses, so the message must lie within ten steps of where the selection
        // starts.
        for (int i = 0; i < 10 && list->currentId() != id; ++i) {
            // Lower rows are newer. From row 4 to a target in row 1, 1 < 4 picks Down; from row 1
            // to row 4 it picks Up. With nothing selected yet, Up comes first.
            const bool newer = !list->currentId().isEmpty() && model->rowOf(id) < model->rowOf(list->currentId());
            QTest::keyClick(list, newer ? Qt::Key_Down : Qt::Key_Up);
        }
        EXPECT_EQ(list->currentId(), id);
        QTest::keyClick(list, Qt::Key_Return);
        // Expects exactly one modal, so no other may be open when this is called.
        return waitUntil([&] { return w.overlay->modalCount() == 1; });
    }

    // Counts exact matches, for tests where a message shown twice would be the failure.
    static int copiesOf(ChatScreen& s, const QString& content)
    {
        int n = 0;
        for (const Message& m : s.messageModel()->messages())
            n += m.content() == content ? 1 : 0;
        return n;
    }

    // Tells presence only: a duplicated message passes too, so use copiesOf() where the number
    // matters.
    static bool lists(ChatScreen& s, const QString& content)
    {
        for (const Message& m : s.messageModel()->messages()) {
            if (m.content() == content)
                return true;
        }
        return false;
    }
};

}  // namespace zelmo::test
