#pragma once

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
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    PageStack(AppRouter& router, const PageRegistry& registry, AuthGate* gate, QWidget* parent = nullptr);

    QWidget* pageFor(quint64 entryId) const { return m_pages.value(entryId); }
    QWidget* topPage() const;

private:
    void sync();
    QWidget* buildEntry(const StackEntry& entry);

    AppRouter& m_router;
    const PageRegistry& m_registry;
    QPointer<AuthGate> m_gate;
    QHash<quint64, QWidget*> m_pages;
};

}  // namespace zelmo
