// Where the chat screen leads, with the pages at the end of each way built as the application
// builds them.
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "presentation/pages/chat/chat_routes.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/pages/chat_moderation/chat_moderation_page.h"
#include "support/event_loop.h"
#include "support/recording_navigator.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace zelmo;

TEST(ChatRoutes, ModeratingAMessagesAuthorHandsThePageTheAuthorAndTheOwnersRightsInBothWidths)
{
    ChatActions::Data owner;
    owner.role = ChatRole::owner;
    owner.userId = 1;
    owner.canBlockUsers = owner.canRemoveUsers = owner.canDeleteMessages = true;
    ChatSession session;
    session.args.chatId = QStringLiteral("5");
    session.chatId = QStringLiteral("5");
    session.actions = ChatActions(owner);
    auto nav = std::make_shared<test::RecordingNavigator>();
    ChatRoutes routes(session, nav);
    AppRouter router{appRoutes(), QStringLiteral("/chats")};

    for (const bool wide : {false, true}) {
        nav->wide = wide;
        nav->calls.clear();
        routes.openModeration(QStringLiteral("bob"));
        ASSERT_EQ(nav->calls.size(), 1u) << "wide " << wide;
        const test::RecordingNavigator::Call& call = nav->calls.front();
        EXPECT_EQ(call.kind, wide ? QStringLiteral("pushOnTop") : QStringLiteral("push"));
        // The page as its route builds it: on the router from the location and the extra object,
        // in the pane from the state handed over.
        const RouteState state = wide ? call.state : router.resolve(call.target, call.extra).state;
        ASSERT_EQ(router.resolve(state.location).chain.back()->pageId, Pages::chatModeration);
        auto page = std::make_unique<ChatModerationPage>(PageContext{nav}, ChatModerationPage::Dependencies{},
                                                         state.pathParameters.value(QStringLiteral("chatId")),
                                                         chatModerationArguments(state));
        page->resize(400, 800);
        page->show();
        test::drainEvents();
        EXPECT_EQ(page->field()->text(), QStringLiteral("bob")) << "wide " << wide;
        for (const char* tile : {"tempBlockTile", "deleteMessagesTile", "permanentBlockTile"})
            EXPECT_TRUE(page->tile(tile)->isVisible()) << tile << ", wide " << wide;
    }
    test::drainEvents();
}
