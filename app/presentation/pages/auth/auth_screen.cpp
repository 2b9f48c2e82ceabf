#include "presentation/pages/auth/auth_screen.h"

#include "core/navigation/app_router.h"
#include "core/navigation/auth_guard.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/overlay_host.h"

#include <QEvent>
#include <QStackedLayout>

namespace zelmo {

AuthScreen::AuthScreen(std::shared_ptr<AuthBloc> bloc, AppRouter& router, QWidget* parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_router(&router)
{
    setObjectName(QStringLiteral("pageSurface"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_stack = new QStackedLayout(this);
    m_form = new AuthFormLayout(this);
    m_loading = makeLoadingPage(this);
    m_stack->addWidget(m_form);
    m_stack->addWidget(m_loading);
}

void AuthScreen::start()
{
    retranslate();
    onState(m_bloc->state());
    m_subscription = m_bloc->listen([this](const AuthState& state) {
        onState(state);
        react(state);
    });
}

bool AuthScreen::showsLoading() const
{
    return m_stack->currentWidget() == m_loading;
}

void AuthScreen::onState(const AuthState& state)
{
    m_stack->setCurrentWidget(std::holds_alternative<AuthLoading>(state) ? m_loading : m_form);
}

void AuthScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void AuthScreen::snackBar(const QString& text, std::chrono::milliseconds duration)
{
    if (OverlayHost* host = OverlayHost::of(this)) {
        SnackBar bar;
        bar.text = text;
        bar.duration = duration;
        host->showSnackBar(std::move(bar));
    }
}

void AuthScreen::goBack()
{
    if (m_router && m_router->canPop())
        m_router->pop();
    else if (m_router)
        m_router->go(QStringLiteral("/login"));
}

}  // namespace zelmo
