/*
 * Keeps one widget per router entry and shows the top one. Each stackChanged signal runs sync,
 * which builds widgets for new entry ids, raises the top page and then drops widgets whose ids are
 * gone. Going back only asks the router to pop.
 */
#include "core/navigation/page_stack.h"

#include "core/navigation/app_router.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/page_registry.h"
#include "core/navigation/routes.h"

#include <QSet>

namespace zelmo {

PageStack::PageStack(AppRouter& router, const PageRegistry& registry, AuthGate* gate, QWidget* parent)
    : QStackedWidget(parent), m_router(router), m_registry(registry), m_gate(gate)
{
    setObjectName(QStringLiteral("pageStack"));
    connect(&router, &AppRouter::stackChanged, this, &PageStack::sync);
    // The signal only covers later changes, so entries already in the router are picked up here.
    sync();
}

QWidget* PageStack::topPage() const
{
    if (m_router.stack().empty())
        return nullptr;
    return m_pages.value(m_router.top().id);
}

bool PageStack::canGoBackFrom(const QWidget* page) const
{
    const std::vector<StackEntry>& stack = m_router.stack();
    // Starts at 1 because the bottom entry has nothing under it: of three entries, the second and
    // third can go back.
    for (size_t i = 1; i < stack.size(); ++i) {
        if (m_pages.value(stack[i].id) == page)
            return true;
    }
    return false;
}

bool PageStack::goBack()
{
    return m_router.pop();
}

QWidget* PageStack::buildEntry(const StackEntry& entry)
{
    // Copied because the guard's builder may run after the entry is gone; the registry is captured
    // by reference and must outlive it.
    const RouteState state = entry.state;
    const QString pageId = entry.pageId;
    const PageRegistry& registry = m_registry;
    QWidget* page = nullptr;
    if (entry.route && entry.route->guarded && m_gate) {
        page =
            new AuthGuard([&registry, pageId, state](QWidget* parent) { return registry.build(pageId, state, parent); },
                          *m_gate, m_router, routes::login().location(), this);
    } else {
        page = registry.build(pageId, state, this);
    }
    if (entry.shell)
        page = registry.wrapInShell(entry.shell->pageId, page, state, this);
    return page;
}

void PageStack::sync()
{
    QSet<quint64> live;
    for (const StackEntry& entry : m_router.stack()) {
        live.insert(entry.id);
        if (!m_pages.contains(entry.id)) {
            QWidget* page = buildEntry(entry);
            m_pages.insert(entry.id, page);
            addWidget(page);
        }
    }
    // Raised before old pages leave, so removal doesn't make the stack switch to some other page
    // first.
    if (QWidget* top = topPage())
        setCurrentWidget(top);
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!live.contains(it.key())) {
            removeWidget(it.value());
            // Deferred because the page being removed may itself have called goBack.
            it.value()->deleteLater();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace zelmo
