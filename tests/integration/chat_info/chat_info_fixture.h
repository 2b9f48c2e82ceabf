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
#include "texts/l10n/app_localizations.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "core/navigation/app_navigator.h"
#include "presentation/widgets/overlay_host.h"
#include "support/await_task.h"
#include "support/recording_navigator.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelmo::test {

struct NavCall {
    QString kind;  // "push", "go", "pane", "replace", "clear", "close"
    QString target;
    std::any extra;
};

class ChatInfoPagesTest : public RealtimeTest {
protected:
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::shared_ptr<RecordingNavigator> nav = std::make_shared<RecordingNavigator>();
    bool& wide = nav->wide;

    // The navigator's calls; a pane page as "pageId location", a replaced pane's also with its chat.
    std::vector<NavCall> calls() const
    {
        std::vector<NavCall> out;
        for (const auto& c : nav->calls) {
            if (c.kind == QLatin1String("pushOnTop"))
                out.push_back({QStringLiteral("pane"), c.target + QLatin1Char(' ') + c.state.location, c.state.extra});
            else if (c.kind == QLatin1String("replace"))
                out.push_back(
                    {c.kind,
                     c.target + QLatin1Char(' ') + c.state.location + QLatin1Char(' ') + c.chatId.value_or(QString()),
                     c.state.extra});
            else
                out.push_back({c.kind, c.target, c.extra});
        }
        return out;
    }
    std::unique_ptr<QWidget> root;
    OverlayHost* overlay = nullptr;

    void SetUp() override
    {
        RealtimeTest::SetUp();
        // Pages are drawn by the application's theme, as in the running app, whatever ran before.
        AppTheme::apply(*qApp, AppTheme::light());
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

    // The recording navigator; its pushes yield `pushResult`.
    std::shared_ptr<RecordingNavigator> recorder()
    {
        nav->answer = [this](const RecordingNavigator::Call&) { return answer(); };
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
