#pragma once

#include "core/navigation/back_navigation.h"

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

namespace zelmo {

class AppRouter;
class AuthGate;
class PageRegistry;
struct StackEntry;

// Shows the router's stack: one widget per entry, the top one visible. Pages below the top are
// kept alive (a pushed page returns to the same page state); removed entries are destroyed.
class PageStack : public QStackedWidget, public BackStack {
    Q_OBJECT
public:
    PageStack(AppRouter& router, const PageRegistry& registry, AuthGate* gate, QWidget* parent = nullptr);

    QWidget* pageFor(quint64 entryId) const { return m_pages.value(entryId); }
    QWidget* topPage() const;

    // A page can go back when the router holds a page under it.
    bool canGoBackFrom(const QWidget* page) const override;
    bool goBack() override;
    QWidget* backStackWidget() override { return this; }

private:
    void sync();
    QWidget* buildEntry(const StackEntry& entry);

    AppRouter& m_router;
    const PageRegistry& m_registry;
    QPointer<AuthGate> m_gate;
    QHash<quint64, QWidget*> m_pages;
};

}  // namespace zelmo
