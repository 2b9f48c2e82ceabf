#pragma once

#include "core/async/completer.h"
#include "core/navigation/route_def.h"
#include "core/navigation/route_state.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace zelmo {

// One page of the navigation stack.
struct StackEntry {
    quint64 id = 0;
    QString pageId;  // "error" for a location that matches no route
    const RouteDef* route = nullptr;
    const RouteDef* shell = nullptr;  // the shell route the page is shown in, if any
    RouteState state;
    std::shared_ptr<Completer<std::any>> result;  // completed by pop() (pushed pages)
};

// The outcome of resolving a location: the route chain after all redirects.
struct Resolution {
    bool matched = false;
    QString location;                    // final location after redirects
    std::vector<const RouteDef*> chain;  // outermost first (shell, parents, leaf)
    RouteState state;
    int redirects = 0;
};

// Location-based navigation over a route table: go replaces the stack with the pages of the
// matched chain, push adds the matched page on top and yields what pop() hands back.
class AppRouter : public QObject {
    Q_OBJECT
public:
    AppRouter(std::vector<RouteDef> routes, QString initialLocation, QObject* parent = nullptr);
    ~AppRouter() override;

    void go(QString location, std::any extra = {});
    QCoro::Task<std::any> push(QString location, std::any extra = {});
    void goNamed(QString name, QMap<QString, QString> pathParameters = {}, QMap<QString, QString> queryParameters = {},
                 std::any extra = {});
    QCoro::Task<std::any> pushNamed(QString name, QMap<QString, QString> pathParameters = {},
                                    QMap<QString, QString> queryParameters = {}, std::any extra = {});
    bool canPop() const { return m_stack.size() > 1; }
    // Removes the top page and completes its push with the result; false when only one page is left.
    bool pop(std::any result = {});

    const std::vector<StackEntry>& stack() const { return m_stack; }
    const StackEntry& top() const { return m_stack.back(); }
    QString location() const { return m_stack.empty() ? QString() : m_stack.back().state.location; }

    Resolution resolve(const QString& location, std::any extra = {}) const;
    // The location of a named route with its parameters filled in (percent-encoded).
    std::optional<QString> namedLocation(const QString& name, const QMap<QString, QString>& pathParameters,
                                         const QMap<QString, QString>& queryParameters) const;

    const std::vector<RouteDef>& routes() const { return m_routes; }

Q_SIGNALS:
    void stackChanged();

private:
    StackEntry entryFor(const Resolution& r, const RouteDef* route);
    std::vector<RouteDef> m_routes;
    std::vector<StackEntry> m_stack;
    quint64 m_nextId = 0;
};

// Resolves a location against a route table (what AppRouter::resolve does with its own).
Resolution resolveLocation(const std::vector<RouteDef>& routes, const QString& location, std::any extra = {});
// The location of a named route of a table (what AppRouter::namedLocation does with its own).
std::optional<QString> namedLocationIn(const std::vector<RouteDef>& routes, const QString& name,
                                       const QMap<QString, QString>& pathParameters,
                                       const QMap<QString, QString>& queryParameters = {});

// The process-wide router (initial location "/chats"), created on first use.
AppRouter& appRouter();

// Percent-encodes one path segment or query value.
QString encodeRouteValue(const QString& text);

}  // namespace zelmo
