#pragma once

#include "core/navigation/route_state.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

namespace zelmo {

class AppRouter;

// Builds the widget of each page id. Pages not registered (yet) show a placeholder page.
class PageRegistry {
public:
    using PageBuilder = std::function<QWidget*(const RouteState&, QWidget* parent)>;
    // Wraps a page shown inside a shell route (the tab layout).
    using ShellBuilder = std::function<QWidget*(QWidget* page, const RouteState&, QWidget* parent)>;

    void add(const QString& pageId, PageBuilder builder) { m_pages.emplace(pageId, std::move(builder)); }
    void addShell(const QString& pageId, ShellBuilder builder) { m_shells.emplace(pageId, std::move(builder)); }
    bool contains(const QString& pageId) const { return m_pages.contains(pageId); }

    QWidget* build(const QString& pageId, const RouteState& state, QWidget* parent) const;
    QWidget* wrapInShell(const QString& shellId, QWidget* page, const RouteState& state, QWidget* parent) const;

private:
    QHash<QString, PageBuilder> m_pages;
    QHash<QString, ShellBuilder> m_shells;
};

// The stand-in for a page that is not built yet; shows the page's name and location.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(QString pageId, const RouteState& state, QWidget* parent = nullptr);
    const QString& pageId() const { return m_pageId; }

private:
    QString m_pageId;
};

// Shown for a location that matches no route.
QWidget* makeErrorPage(const RouteState& state, QWidget* parent);

}  // namespace zelmo
