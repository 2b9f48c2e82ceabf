#pragma once

#include "core/navigation/route_state.h"

#include <QString>

#include <functional>
#include <vector>

namespace zelmo {

// One entry of the route table. A route either shows a page (identified by pageId; the page
// registry builds it) or redirects. Child paths are relative to the parent's. A shell route has
// no path of its own: its children are absolute and their pages are shown inside the shell.
struct RouteDef {
    using Redirect = std::function<QString(const RouteState&)>;

    QString path;
    QString name;
    QString pageId;
    Redirect redirect;
    bool guarded = false;
    bool shell = false;
    std::vector<RouteDef> children;

    static RouteDef page(QString path, QString name, QString pageId, bool guarded, std::vector<RouteDef> children = {})
    {
        RouteDef r;
        r.path = std::move(path);
        r.name = std::move(name);
        r.pageId = std::move(pageId);
        r.guarded = guarded;
        r.children = std::move(children);
        return r;
    }
    static RouteDef redirectTo(QString path, Redirect redirect)
    {
        RouteDef r;
        r.path = std::move(path);
        r.redirect = std::move(redirect);
        return r;
    }
    static RouteDef shellRoute(QString pageId, std::vector<RouteDef> children)
    {
        RouteDef r;
        r.shell = true;
        r.pageId = std::move(pageId);
        r.children = std::move(children);
        return r;
    }
};

}  // namespace zelmo
