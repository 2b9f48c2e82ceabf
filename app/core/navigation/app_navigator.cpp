/*
 * Carries out page navigation on two stacks, the router's and the right pane's. StandardNavigator
 * forwards each call to one of them: the router is addressed by location, while the pane is given
 * a page built from a page id and a state. Which stack closes a page depends on where its widget
 * sits in the parent chain. The router is held by plain pointer and must outlive the navigator,
 * whereas the panel controller is shared.
 */
#include "core/navigation/app_navigator.h"

#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/route_arguments.h"
#include "core/navigation/route_def.h"
#include "core/navigation/routes.h"

#include <QPointer>
#include <QWidget>

namespace zelmo {

namespace {

// Climbs the parent chain starting at the widget itself, so a pane counts as inside itself and a
// null widget gives null. The const_cast only serves the cast to a non-const RightPane.
RightPane* paneOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* pane = qobject_cast<RightPane*>(const_cast<QWidget*>(w)))
            return pane;
    return nullptr;
}

class StandardNavigator final : public AppNavigator {
public:
    StandardNavigator(AppRouter& router, std::function<const QWidget*()> context,
                      std::shared_ptr<RightPanelController> panel)
        : m_router(&router), m_context(std::move(context)), m_panel(std::move(panel))
    {
    }

    bool isWide() const override
    {
        const QWidget* context = m_context();
        return context && isWideWindow(context);
    }

    bool canPop() const override { return m_router->canPop(); }
    void pop() override { m_router->pop(); }
    bool popPane() override { return m_panel->popPage(); }
    void clear() override { m_panel->clearPanel(); }
    void clearSelection() override { m_panel->clearSelection(); }
    RightPanelController* rightPanel() const override { return m_panel.get(); }

protected:
    void closeWith(QWidget* page, std::any result) override
    {
        // The page only selects the stack. The router then pops its top entry, whichever page that
        // is, so a page there should close itself only while it is on top.
        if (RightPane* pane = paneOf(page))
            pane->pop(std::move(result));
        else
            m_router->pop(std::move(result));
    }

public:
    bool isInPane(const QWidget* widget) const override { return paneOf(widget) != nullptr; }

    std::optional<Destination> topPage() const override
    {
        // The empty check comes first because top() reads the last entry unconditionally. An entry
        // without a route is the error page, which has no destination to return to.
        if (m_router->stack().empty() || !m_router->top().route)
            return std::nullopt;
        return Destination{m_router->top().pageId, m_router->top().state};
    }
    std::vector<Destination> pagesOverTab() const override
    {
        std::vector<Destination> pages;
        const std::vector<StackEntry>& stack = m_router->stack();
        // Walks down from the top and stops at the first entry shown in a shell or lacking a
        // route. Inserting at the front restores the order: a tab page with A and then B above it
        // gives A, B.
        for (auto it = stack.rbegin(); it != stack.rend() && !it->shell && it->route; ++it) {
            RouteState state = it->state;
            // A page under the leaf of one go() holds the leaf's location: it gets its own.
            if (const std::optional<QString> own = m_router->namedLocation(state.name, state.pathParameters, {});
                own && *own != state.path) {
                state.location = *own;
                state.path = *own;
                state.queryParameters.clear();
                state.extra.reset();
            }
            pages.insert(pages.begin(), Destination{it->pageId, std::move(state)});
        }
        return pages;
    }
    void leaveTopPage() override
    {
        const std::vector<StackEntry>& stack = m_router->stack();
        // The size check comes first because the index is unsigned and would wrap with fewer than
        // two entries. pop() leaves the tab page's entry untouched, while go() rebuilds the whole
        // stack.
        if (stack.size() >= 2 && stack[stack.size() - 2].shell)
            m_router->pop();
        else
            m_router->go(routes::chats().location());
    }

protected:
    void go(QString location, std::any extra) override { m_router->go(std::move(location), std::move(extra)); }
    QCoro::Task<std::any> push(QString location, std::any extra) override
    {
        return m_router->push(std::move(location), std::move(extra));
    }
    void replaceWith(QString pageId, RouteState state, std::optional<QString> chatId,
                     std::optional<QString> pointId) override
    {
        m_panel->replaceWith(m_panel->buildPage(pageId, state), std::move(chatId), std::move(pointId));
    }
    QCoro::Task<std::any> pushOnTop(QString pageId, RouteState state) override
    {
        return m_panel->pushOnTop(m_panel->buildPage(pageId, state));
    }

private:
    AppRouter* m_router;
    std::function<const QWidget*()> m_context;
    std::shared_ptr<RightPanelController> m_panel;
};

}  // namespace

bool openChatBesideList(AppNavigator& nav, const Destination& chat)
{
    if (!nav.isWide())
        return false;
    const std::optional<Destination> top = nav.topPage();
    // The router returns to the chat list first so that the chat opens beside it. With the list
    // already on top this is skipped, since goTo() would replace the stack for nothing.
    if (top && top->pageId != Pages::chatsList)
        nav.goTo(routes::chats());
    nav.replacePane(chat, chatScreenArguments(chat.state).chatId);
    return true;
}

std::shared_ptr<AppNavigator> standardNavigator(AppRouter& router, const QWidget* context,
                                                std::shared_ptr<RightPanelController> panel)
{
    return standardNavigator(
        router, [context = QPointer<const QWidget>(context)] { return context.data(); }, std::move(panel));
}

std::shared_ptr<AppNavigator> standardNavigator(AppRouter& router, std::function<const QWidget*()> context,
                                                std::shared_ptr<RightPanelController> panel)
{
    // The navigator's methods use the panel without checking it, so one has to exist from here on.
    if (!panel)
        panel = std::make_shared<RightPanelController>();
    return std::make_shared<StandardNavigator>(router, std::move(context), std::move(panel));
}

}  // namespace zelmo
