/*
 * Turns location strings into a stack of pages by matching them against a tree of route
 * definitions. Resolving splits a location into segments, searches the tree depth first and
 * follows redirects; go() and push() then make stack entries from the outcome and emit
 * stackChanged. Entries point into the route table, so the table must not change while they exist.
 * Each entry also carries a completer, through which pop() hands a result to whoever awaits the
 * push. Named routes work the other way round, from a name and parameters to a location.
 */
#include "core/navigation/app_router.h"

#include "core/errors/app_exception.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"

#include <QUrl>
#include <QUrlQuery>

namespace zelmo {

namespace {

constexpr int kRedirectLimit = 5;

QStringList patternSegments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// A path with a leading slash ignores the base. Otherwise exactly one slash joins them: "/" and
// "chats" give "/chats", "/chats" and ":id" give "/chats/:id".
QString joinPattern(const QString& base, const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    if (base.endsWith(QLatin1Char('/')))
        return base + path;
    return base + QLatin1Char('/') + path;
}

// Depth-first search with backtracking over the route tree. The first match in table order wins,
// so a literal path must stand before a parameter sibling that would also accept it. The chain,
// params and pattern describe the branch being tried and form a result only once matchList()
// returns true. The segments are held by reference and must outlive the matcher.
struct Matcher {
    const QStringList& segments;
    std::vector<const RouteDef*> chain;
    QMap<QString, QString> params;
    QString pattern;

    bool matchList(const std::vector<RouteDef>& routes, int pos, const QString& base)
    {
        for (const RouteDef& route : routes) {
            // A shell consumes no segments and adds nothing to the pattern, but stays in the chain
            // so that entryFor() can find it. It is taken out again when none of its children
            // match.
            if (route.shell) {
                chain.push_back(&route);
                if (matchList(route.children, pos, base))
                    return true;
                chain.pop_back();
                continue;
            }
            if (matchRoute(route, pos, base))
                return true;
        }
        return false;
    }

    bool matchRoute(const RouteDef& route, int pos, const QString& base)
    {
        const QStringList pat = patternSegments(route.path);
        // Also keeps the segment index in the loop below within bounds.
        if (pos + pat.size() > segments.size())
            return false;
        // Parameters are collected apart, so a route that fails at a later segment leaves params
        // untouched.
        QMap<QString, QString> added;
        for (int i = 0; i < pat.size(); ++i) {
            const QString& p = pat[i];
            const QString& s = segments[pos + i];
            if (p.startsWith(QLatin1Char(':'))) {
                if (s.isEmpty())
                    return false;
                added.insert(p.mid(1), s);
            } else if (p != s) {
                return false;
            }
        }
        // Whole copies are kept because a nested route may reuse a parameter name: restoring
        // brings back the parent's value, which removing the added keys would lose.
        const auto savedParams = params;
        const QString savedPattern = pattern;
        for (auto it = added.begin(); it != added.end(); ++it)
            params.insert(it.key(), it.value());
        pattern = joinPattern(base, route.path);
        chain.push_back(&route);
        const int next = pos + int(pat.size());
        // A route that uses up the last segment matches by itself, without a look at its children.
        // The path "/" has no segments, so it matches an empty location and otherwise passes
        // everything on to its children.
        if (next == segments.size())
            return true;
        if (matchList(route.children, next, pattern))
            return true;
        chain.pop_back();
        params = savedParams;
        pattern = savedPattern;
        return false;
    }
};

}  // namespace

// Slashes are encoded too, so a value stays a single segment: "a/b" becomes "a%2Fb".
QString encodeRouteValue(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

AppRouter::AppRouter(std::vector<RouteDef> routes, QString initialLocation, QObject* parent)
    : QObject(parent), m_routes(std::move(routes))
{
    // Nobody can be connected to stackChanged yet, so the first pages have to be read from
    // stack().
    go(std::move(initialLocation));
}

AppRouter::~AppRouter() = default;

Resolution AppRouter::resolve(const QString& location, std::any extra) const
{
    return resolveLocation(m_routes, location, std::move(extra));
}

Resolution resolveLocation(const std::vector<RouteDef>& routes, const QString& location, std::any extra)
{
    Resolution r;
    QString current = location;
    for (;;) {
        // Each pass starts from a blank resolution; only the redirect count carries over, as it
        // has to bound the loop.
        const int redirects = r.redirects;
        r = Resolution{};
        r.redirects = redirects;
        r.location = current;
        const QUrl url(current);
        const QString rawPath = url.path(QUrl::FullyEncoded);
        QStringList segments;
        // Splitting comes before decoding, so an encoded slash does not start a new segment:
        // "/chats/a%2Fb" yields "chats" and "a/b".
        for (const QString& raw : rawPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            segments << QUrl::fromPercentEncoding(raw.toUtf8());
        Matcher m{segments, {}, {}, {}};
        r.state.location = current;
        r.state.path = url.path(QUrl::FullyDecoded);
        if (r.state.path.isEmpty())
            r.state.path = QStringLiteral("/");
        const QUrlQuery query(url);
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
            // The first value wins for a repeated key: "?a=1&a=2" keeps "1".
            if (!r.state.queryParameters.contains(key))
                r.state.queryParameters.insert(key, value);
        }
        // Copied rather than moved, because a redirect starts another pass that needs the extra
        // again.
        r.state.extra = extra;
        if (!m.matchList(routes, 0, QStringLiteral("/")))
            return r;
        r.chain = std::move(m.chain);
        r.state.pathParameters = m.params;
        r.state.fullPattern = m.pattern;
        r.state.name = r.chain.back()->name;
        // Route-level redirects, outermost first.
        QString target;
        for (const RouteDef* route : r.chain) {
            if (route->redirect) {
                target = route->redirect(r.state);
                break;
            }
        }
        // A redirect to the current location counts as none, otherwise it would loop until the
        // limit.
        if (target.isEmpty() || target == current) {
            r.matched = true;
            return r;
        }
        // Five redirects are followed. A sixth raises the count above the limit and the location
        // is returned as unmatched, which ends redirect cycles.
        if (++r.redirects > kRedirectLimit) {
            r.chain.clear();
            return r;
        }
        current = target;
    }
}

std::optional<QString> AppRouter::namedLocation(const QString& name, const QMap<QString, QString>& pathParameters,
                                                const QMap<QString, QString>& queryParameters) const
{
    return namedLocationIn(m_routes, name, pathParameters, queryParameters);
}

std::optional<QString> namedLocationIn(const std::vector<RouteDef>& routes, const QString& name,
                                       const QMap<QString, QString>& pathParameters,
                                       const QMap<QString, QString>& queryParameters)
{
    // Found by a walk in table order, parents before children, so the first route wins when a name
    // occurs twice. The check inside the loop ends the outer levels of the walk as well.
    std::optional<QString> found;
    std::function<void(const std::vector<RouteDef>&, const QString&)> walk = [&](const std::vector<RouteDef>& routes,
                                                                                 const QString& base) {
        for (const RouteDef& r : routes) {
            if (found)
                return;
            const QString full = r.shell ? base : joinPattern(base, r.path);
            if (!r.shell && r.name == name) {
                found = full;
                return;
            }
            walk(r.children, full);
        }
    };
    walk(routes, QStringLiteral("/"));
    if (!found)
        return std::nullopt;
    QStringList out;
    for (const QString& seg : patternSegments(*found)) {
        if (seg.startsWith(QLatin1Char(':'))) {
            const QString key = seg.mid(1);
            // A missing parameter gives no location at all rather than one with ":id" left in it.
            // Parameters the pattern doesn't use are ignored.
            if (!pathParameters.contains(key))
                return std::nullopt;
            out << encodeRouteValue(pathParameters.value(key));
        } else {
            out << seg;
        }
    }
    QString location = QLatin1Char('/') + out.join(QLatin1Char('/'));
    if (!queryParameters.isEmpty()) {
        QStringList pairs;
        // QMap iterates in key order, so equal parameters give the same string each time.
        for (auto it = queryParameters.begin(); it != queryParameters.end(); ++it)
            pairs << encodeRouteValue(it.key()) + QLatin1Char('=') + encodeRouteValue(it.value());
        location += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }
    return location;
}

StackEntry AppRouter::entryFor(const Resolution& r, const RouteDef* route)
{
    StackEntry e;
    // Counting starts at 1, which keeps 0 for an entry that was never given an id.
    e.id = ++m_nextId;
    e.route = route;
    e.state = r.state;
    if (route) {
        e.pageId = route->pageId;
        // The resolution carries the leaf's name; each page needs its own so that its location can
        // be looked up by name. The rest of the state remains the leaf's.
        e.state.name = route->name;
        // There is no early exit, so the innermost of nested shells is the one kept.
        for (const RouteDef* c : r.chain)
            if (c->shell)
                e.shell = c;
    } else {
        e.pageId = QStringLiteral("error");
    }
    e.result = std::make_shared<Completer<std::any>>();
    return e;
}

void AppRouter::go(QString location, std::any extra)
{
    const Resolution r = resolve(location, std::move(extra));
    std::vector<StackEntry> stack;
    if (!r.matched) {
        stack.push_back(entryFor(r, nullptr));
    } else {
        for (const RouteDef* route : r.chain) {
            // Shells and routes without a page id add no entry of their own; the others stack up
            // from parent to leaf, all with the same resolved state.
            if (!route->shell && !route->pageId.isEmpty())
                stack.push_back(entryFor(r, route));
        }
    }
    // Pages replaced by go() complete their pending pushes with no result.
    auto old = std::move(m_stack);
    // The new stack is in place before the old entries are released, so anything their release
    // sets off already sees the new pages.
    m_stack = std::move(stack);
    old.clear();
    Q_EMIT stackChanged();
}

QCoro::Task<std::any> AppRouter::push(QString location, std::any extra)
{
    const Resolution r = resolve(location, std::move(extra));
    // Only the leaf is pushed, without its parents; an unmatched location pushes an error page.
    StackEntry entry = entryFor(r, r.matched ? r.chain.back() : nullptr);
    // Kept separately because the entry is moved into the stack, and a slot on stackChanged may
    // pop it before the future is taken.
    auto result = entry.result;
    m_stack.push_back(std::move(entry));
    Q_EMIT stackChanged();
    return result->future();
}

void AppRouter::goNamed(QString name, QMap<QString, QString> pathParameters, QMap<QString, QString> queryParameters,
                        std::any extra)
{
    auto location = namedLocation(name, pathParameters, queryParameters);
    // Reached for an unknown name or a missing path parameter; the stack is still unchanged then.
    if (!location)
        throw AppException(QStringLiteral("No route named ") + name + QStringLiteral(" with these parameters"));
    go(*location, std::move(extra));
}

QCoro::Task<std::any> AppRouter::pushNamed(QString name, QMap<QString, QString> pathParameters,
                                           QMap<QString, QString> queryParameters, std::any extra)
{
    auto location = namedLocation(name, pathParameters, queryParameters);
    // This is a plain function returning a task, not a coroutine, so the exception leaves the call
    // itself and not a later co_await.
    if (!location)
        throw AppException(QStringLiteral("No route named ") + name + QStringLiteral(" with these parameters"));
    return push(*location, std::move(extra));
}

bool AppRouter::pop(std::any result)
{
    // The last page stays, and a result passed in is then discarded.
    if (!canPop())
        return false;
    // The entry is taken out and the change announced before the push completes, so code resumed
    // by the result finds the page already gone from the stack.
    StackEntry top = std::move(m_stack.back());
    m_stack.pop_back();
    Q_EMIT stackChanged();
    top.result->complete(std::move(result));
    return true;
}

AppRouter& appRouter()
{
    // Allocated once and not deleted, so references to the router remain valid until the process
    // ends.
    static AppRouter* router = new AppRouter(appRoutes(), routes::chats().location());
    return *router;
}

}  // namespace zelmo
