#pragma once
// The chat info pages against the stand-in server: a real store, the REST client, overlays in a
// root window and a navigator that records where the pages lead.

#include "core/layout/right_panel_controller.h"
#include "core/locale/locale_service.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "data/repositories/chat_repository_impl.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "generated/l10n/app_localizations.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "presentation/pages/chat_info/page_navigator.h"
#include "presentation/widgets/overlay_host.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelmo::test {

struct NavCall {
    QString kind;  // "push", "go", "pane", "clear"
    QString target;
    std::any extra;
};

class ChatInfoPagesTest : public RealtimeTest {
protected:
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    bool wide = false;
    std::vector<NavCall> calls;
    std::unique_ptr<QWidget> root;
    OverlayHost* overlay = nullptr;

    void SetUp() override
    {
        RealtimeTest::SetUp();
        awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
        signIn(1);  // alice: owns Old Town, member of Riverside
    }
    void TearDown() override
    {
        drainEvents();  // dialogs closed by the last step finish closing first
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root.reset();
        AppTheme::apply(*qApp, AppTheme::light());
        awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
        drainEvents();
        RealtimeTest::TearDown();
    }

    PageNavigator recorder()
    {
        PageNavigator nav;
        nav.isWide = [this] { return wide; };
        nav.push = [this](QString location, std::any extra) -> QCoro::Task<std::any> {
            calls.push_back({QStringLiteral("push"), location, extra});
            return answer();
        };
        nav.go = [this](QString location, std::any extra) { calls.push_back({QStringLiteral("go"), location, extra}); };
        nav.pushPane = [this](QString pageId, RouteState state) -> QCoro::Task<std::any> {
            calls.push_back({QStringLiteral("pane"), pageId + QLatin1Char(' ') + state.location, state.extra});
            return answer();
        };
        nav.clearPanel = [this] { calls.push_back({QStringLiteral("clear"), QString(), {}}); };
        nav.replacePane = [this](QString pageId, RouteState state, QString chatId) {
            calls.push_back({QStringLiteral("replace"), pageId + QLatin1Char(' ') + state.location + QLatin1Char(' ') + chatId,
                             state.extra});
        };
        nav.closePage = [this](QWidget*, std::any result) { calls.push_back({QStringLiteral("close"), QString(), result}); };
        return nav;
    }
    // What a pushed page yields when it is popped.
    std::any pushResult;
    static QCoro::Task<std::any> ready(std::any value) { co_return value; }
    QCoro::Task<std::any> answer() { return ready(pushResult); }

    std::shared_ptr<ChatInfoBloc> makeBloc()
    {
        auto repo = std::make_shared<ChatRepositoryImpl>(api);
        return std::make_shared<ChatInfoBloc>(std::make_shared<GetChatInfoUsecase>(repo),
                                              std::make_shared<GetChatByUsernameUsecase>(repo), db);
    }

    // Shows a page inside a root window with an overlay host.
    template <typename Page>
    Page* show(Page* page, int width, int height = 900)
    {
        root = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page->setParent(root.get());
        layout->addWidget(page);
        overlay = new OverlayHost(root.get());
        root->resize(width, height);
        root->show();
        drainEvents();
        return page;
    }

    void save(const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR) + QStringLiteral("/artifacts/chat_info");
        QDir().mkpath(dir);
        drainEvents();
        EXPECT_TRUE(root->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

}  // namespace zelmo::test
