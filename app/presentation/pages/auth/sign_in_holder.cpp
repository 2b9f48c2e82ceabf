/*
 * Shows a loading page until the bloc's state settles, then either builds the sign-in form or
 * navigates to the chats. apply() makes that choice, first for the present state and then for each
 * one the subscription delivers.
 */
#include "presentation/pages/auth/sign_in_holder.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/routes.h"

#include <QStackedLayout>

namespace zelmo {

SignInHolder::SignInHolder(PageContext context, std::shared_ptr<AuthBloc> bloc, Builder form, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_bloc(std::move(bloc)), m_build(std::move(form))
{
    setObjectName(QStringLiteral("signInHolder"));
    m_layout = new QStackedLayout(this);
    m_layout->addWidget(makeLoadingPage(this));
    apply(m_bloc->state());
    // If the first apply() already built the form, no later state matters and nothing is
    // subscribed.
    if (!m_form)
        m_subscription = m_bloc->listen([this](const AuthState& state) { apply(state); });
}

SignInHolder::~SignInHolder()
{
    m_subscription.cancel();
}

void SignInHolder::apply(const AuthState& state)
{
    if (m_form)
        return;
    // The start-up check is still reading the kept sign-in.
    if (std::holds_alternative<AuthInitial>(state) || std::holds_alternative<AuthLoading>(state))
        return;
    if (std::holds_alternative<Authenticated>(state)) {
        // What the form would do on a restored sign-in, after this turn as it does it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_form && std::holds_alternative<Authenticated>(m_bloc->state()))
                    m_context.nav().goTo(routes::chats());
            },
            Qt::QueuedConnection);
        // The subscription stays active here, so if the sign-in is lost before the queued call
        // runs, the next settled state still builds the form.
        return;
    }
    m_subscription.cancel();
    m_form = m_build(this);
    m_layout->addWidget(m_form);
    m_layout->setCurrentWidget(m_form);
    setFocusProxy(m_form);
    if (isVisible())
        m_form->setFocus();
}

}  // namespace zelmo
