#pragma once

#include "core/async/typed_result.h"
#include "core/navigation/destination.h"
#include "core/navigation/route_state.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace zelmo {

class AppRouter;
class RightPanelController;
template <typename Route>
class PageCloser;

// Where pages lead: the router's stack, the right pane's stack, and whether the window is wide
// enough for the pane. Pages hold one; tests give them a recording one. Every destination comes
// from a builder of routes.h.
class AppNavigator {
public:
    virtual ~AppNavigator() = default;

    // The window is at least 800 logical pixels wide right now.
    virtual bool isWide() const = 0;

    // The router's top page popped, without a result.
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    // The pane's top page popped (false when it had none to pop), or the pane emptied.
    virtual bool popPane() = 0;
    virtual void clear() = 0;
    // No chat or point selected in the list; the pane keeps its page.
    virtual void clearSelection() = 0;
    // The right pane this navigator drives, if it drives one.
    virtual RightPanelController* rightPanel() const { return nullptr; }

    // Closes `page` without a result through the stack that holds it: the right pane's own stack
    // when the page sits there, else the router's. A page closes with a result only through the
    // PageCloser of its route.
    void close(QWidget* page) { closeWith(page, {}); }
    // Whether `widget` is shown inside the right pane.
    virtual bool isInPane(const QWidget* widget) const = 0;

    // The router's top page with the state it was opened with; nothing when the top is no route.
    virtual std::optional<Destination> topPage() const { return std::nullopt; }
    // The router's pages over its tab page, the lowest first, with the states they were opened with.
    virtual std::vector<Destination> pagesOverTab() const { return {}; }
    // The router's top page goes: back to the tab page right under it, else to the chats tab.
    virtual void leaveTopPage() {}

    // The router: the stack replaced, or a page pushed; a push of a Routed<R> yields its R,
    // nothing when the page went back without one.
    void goTo(const Destination& to) { go(to.state.location, to.state.extra); }
    QCoro::Task<> pushTo(Destination to) { return closed(push(to.state.location, to.state.extra)); }
    template <typename R>
    QCoro::Task<std::optional<R>> pushTo(Routed<R> to)
    {
        return resultOf<R>(push(to.state.location, to.state.extra));
    }
    // The pane's page replaced, with the chat or point selected in the list.
    void replacePane(const Destination& to, std::optional<QString> chatId = std::nullopt,
                     std::optional<QString> pointId = std::nullopt)
    {
        replaceWith(to.pageId, to.state, std::move(chatId), std::move(pointId));
    }
    QCoro::Task<> pushOnPane(Destination to) { return closed(pushOnTop(to.pageId, to.state)); }
    template <typename R>
    QCoro::Task<std::optional<R>> pushOnPane(Routed<R> to)
    {
        return resultOf<R>(pushOnTop(to.pageId, to.state));
    }
    // A page over the current one: on top of the right pane when the window is wide, else pushed
    // on the router.
    QCoro::Task<> openOver(Destination to) { return isWide() ? pushOnPane(std::move(to)) : pushTo(std::move(to)); }
    template <typename R>
    QCoro::Task<std::optional<R>> openOver(Routed<R> to)
    {
        return isWide() ? pushOnPane(std::move(to)) : pushTo(std::move(to));
    }

    // A page over the one `page` is in: on the pane's stack when that page sits in the pane,
    // else pushed on the router.
    QCoro::Task<> pushOver(const QWidget* page, Destination to)
    {
        return isInPane(page) ? pushOnPane(std::move(to)) : pushTo(std::move(to));
    }
    template <typename R>
    QCoro::Task<std::optional<R>> pushOver(const QWidget* page, Routed<R> to)
    {
        return isInPane(page) ? pushOnPane(std::move(to)) : pushTo(std::move(to));
    }

    // What a page was closed with, as the type its route names.
    template <typename R>
    static QCoro::Task<std::optional<R>> resultOf(QCoro::Task<std::any> pushed)
    {
        return resultAs<R>(std::move(pushed));
    }

protected:
    template <typename Route>
    friend class PageCloser;

    // Closes `page` with `result` (empty: none); see close().
    virtual void closeWith(QWidget* page, std::any result) = 0;

    // What the calls above come down to: the router by location with the destination's extra,
    // the pane by page id and state. A push yields what the pushed page is popped with.
    virtual void go(QString location, std::any extra) = 0;
    virtual QCoro::Task<std::any> push(QString location, std::any extra) = 0;
    virtual void replaceWith(QString pageId, RouteState state, std::optional<QString> chatId,
                             std::optional<QString> pointId) = 0;
    virtual QCoro::Task<std::any> pushOnTop(QString pageId, RouteState state) = 0;

private:
    // An untyped page closes without a result; its caller only waits for it to go.
    static QCoro::Task<> closed(QCoro::Task<std::any> pushed) { co_await std::move(pushed); }
};

// How a page on a typed route (`Route` is its Routed<R>) closes: with an R and nothing else, so
// a page that closes with another type does not compile, or without a result. The page keeps
// one, made from its context's navigator and itself.
template <typename Route>
class PageCloser {
public:
    using Result = typename Route::ResultType;
    static_assert(std::derived_from<Route, Destination>);

    PageCloser(std::shared_ptr<AppNavigator> navigator, QWidget* page) : m_navigator(std::move(navigator)), m_page(page)
    {
    }

    // No conversions: a close with a value of another type is refused at compile time.
    template <typename V>
    requires std::same_as<std::remove_cvref_t<V>, Result>
    void close(V&& result) const { m_navigator->closeWith(m_page, std::any(Result(std::forward<V>(result)))); }
    void close() const { m_navigator->close(m_page); }

private:
    std::shared_ptr<AppNavigator> m_navigator;
    QWidget* m_page;
};

// Opens a chat destination (a link's, a search hit's) where a chat picked in the list opens: in a
// wide window in the right pane beside the chat list, its row selected (true). In a narrow window
// it does nothing (false) and the caller puts the chat on the router.
bool openChatBesideList(AppNavigator& nav, const Destination& chat);

// The router and a right pane, of its own unless navigators of one window share `panel`; "wide"
// is asked of the context's own window at the moment of each call (never wide once the context
// is gone).
std::shared_ptr<AppNavigator> standardNavigator(AppRouter& router, const QWidget* context,
                                                std::shared_ptr<RightPanelController> panel = nullptr);
// The same, with the widget asked for at each call (a window built after the navigator).
std::shared_ptr<AppNavigator> standardNavigator(AppRouter& router, std::function<const QWidget*()> context,
                                                std::shared_ptr<RightPanelController> panel = nullptr);

}  // namespace zelmo
