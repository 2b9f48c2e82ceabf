/*
 * Swaps between a guarded page and a loading page as the gate's state changes. The constructor
 * connects to the gate, and apply does the rest: it builds the page when the gate opens, drops it
 * in other states, and sends the user to sign in unless the state is loading.
 */
#include "core/navigation/auth_guard.h"

#include "core/navigation/app_router.h"

#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmo {

QWidget* makeLoadingPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("loadingPage"));
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QProgressBar(page);
    bar->setRange(0, 0);  // busy indicator
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    layout->addStretch();
    layout->addWidget(bar, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

AuthGuard::AuthGuard(Builder child, AuthGate& gate, AppRouter& router, QString signInLocation, QWidget* parent)
    : QWidget(parent), m_build(std::move(child)), m_router(&router), m_signInLocation(std::move(signInLocation))
{
    setObjectName(QStringLiteral("authGuard"));
    m_layout = new QStackedLayout(this);
    m_loading = makeLoadingPage(this);
    m_layout->addWidget(m_loading);
    connect(&gate, &AuthGate::changed, this, &AuthGuard::apply);
    // The gate signals only on setState, so the state it already holds has to be read once here.
    apply(gate.state());
}

bool AuthGuard::showsLoading() const
{
    return m_layout->currentWidget() == m_loading;
}

void AuthGuard::apply(AuthGate::State state)
{
    if (state == AuthGate::State::open) {
        if (!m_child) {
            m_child = m_build(this);
            m_layout->addWidget(m_child);
        }
        m_layout->setCurrentWidget(m_child);
        return;
    }
    // The guarded page (and what it owns) goes away while nobody is signed in.
    m_layout->setCurrentWidget(m_loading);
    // Clearing the pointer makes the next open state build a new page.
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->deleteLater();
        m_child = nullptr;
    }
    if (state == AuthGate::State::signedOut || state == AuthGate::State::initial) {
        QPointer<AppRouter> router = m_router;
        const QString target = m_signInLocation;
        // Deferred because apply also runs in the constructor, while this widget is still being
        // built. With this as context, the call is dropped if the guard dies first.
        QTimer::singleShot(0, this, [router, target] {
            if (router)
                router->go(target);
        });
    }
}

}  // namespace zelmo
