#include "presentation/layout/width_carrier.h"

#include "core/async/detached.h"
#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"

#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace zelmo {

namespace {

// Pages that show one thing on their own, full-window or in the pane alike.
bool isCarriedToPane(const QString& pageId)
{
    return pageId == Pages::chat || pageId == Pages::pointDetails;
}

// Pages that show over such a page, in the pane as full-window, and hold nothing typed: they go
// along with the page under them. A form is not among them (what it holds would be lost).
bool goesAlong(const QString& pageId)
{
    static const QStringList pages{Pages::chatInfo, Pages::userProfile,     Pages::chatMap, Pages::chatRoles,
                                   Pages::chatBans, Pages::chatLeaderboard, Pages::invite};
    return isCarriedToPane(pageId) || pages.contains(pageId);
}

// Of pages listed lowest first: where the run that moves starts, the lowest chat or point with
// only pages that go along over it up to the top; -1 when the top page does not go along.
template <typename Page, typename IdOf>
qsizetype carriedRunStart(const std::vector<Page>& pages, IdOf idOf)
{
    qsizetype start = -1;
    for (qsizetype i = qsizetype(pages.size()) - 1; i >= 0 && goesAlong(idOf(pages[size_t(i)])); --i) {
        if (isCarriedToPane(idOf(pages[size_t(i)])))
            start = i;
    }
    return start;
}

}  // namespace

WidthCarrier::WidthCarrier(std::shared_ptr<AppNavigator> navigator, QWidget* window)
    : QObject(window), m_navigator(std::move(navigator)), m_window(window), m_wide(isWideWindow(window))
{
    window->installEventFilter(this);
}

bool WidthCarrier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        const bool wide = isWideWindow(m_window);
        // After the resize: the layouts rebuild for the new width first.
        if (wide && !m_wide)
            QTimer::singleShot(0, this, &WidthCarrier::carryWindowToPane);
        m_wide = wide;
    }
    return QObject::eventFilter(watched, event);
}

void WidthCarrier::carryPaneToWindow(std::shared_ptr<AppNavigator> navigator, const RightPane* pane, QObject* layout)
{
    if (!pane || !navigator)
        return;
    // The pane's pages, lowest first (the empty page, built by no route, with no id).
    std::vector<RightPanelController::PageRoute> pages;
    for (int i = 0; i < pane->count(); ++i) {
        if (std::optional<RightPanelController::PageRoute> route = navigator->rightPanel()->routeOf(pane->widget(i)))
            pages.push_back(std::move(*route));
        else
            pages.push_back({});
    }
    const auto idOf = [](const RightPanelController::PageRoute& page) { return page.pageId; };
    // The chat or point with the pages over it (its information, a profile, the territory) go, so
    // Back leads through them as in the pane. Under a page that does not go along, the top chat or
    // point goes alone. A map under them comes along, so Back from them leads to the map again.
    std::vector<RightPanelController::PageRoute> open;
    qsizetype start = carriedRunStart(pages, idOf);
    if (start >= 0) {
        open.assign(pages.begin() + start, pages.end());
    } else {
        for (qsizetype i = qsizetype(pages.size()) - 1; i >= 0 && start < 0; --i) {
            if (pages[size_t(i)].pageId == Pages::map)
                break;
            if (isCarriedToPane(pages[size_t(i)].pageId)) {
                start = i;
                open.push_back(pages[size_t(i)]);
            }
        }
    }
    std::optional<RightPanelController::PageRoute> map;
    for (qsizetype i = (start >= 0 ? start : qsizetype(pages.size())) - 1; i >= 0 && !map; --i) {
        if (pages[size_t(i)].pageId == Pages::map)
            map = pages[size_t(i)];
    }
    if (open.empty() && !map)
        return;
    QTimer::singleShot(0, layout, [navigator = std::move(navigator), open = std::move(open), map] {
        // The map is a tab of the narrow layout; the others open over the page the user was on.
        if (map) {
            Destination tab = routes::map();
            tab.state.extra = map->state.extra;
            navigator->goTo(tab);
        }
        for (const RightPanelController::PageRoute& page : open)
            detached(navigator->pushTo(Destination{page.pageId, page.state}), QStringLiteral("carried page"));
    });
}

void WidthCarrier::carryWindowToPane()
{
    if (!m_window || !isWideWindow(m_window))
        return;
    const std::optional<Destination> top = m_navigator->topPage();
    if (!top)
        return;
    RightPanelController& panel = *m_navigator->rightPanel();
    if (top->pageId == Pages::map) {
        // The wide layout has no map tab: the map moves into the pane beside the chat list.
        const RouteState state = top->state;
        m_navigator->goTo(routes::chats());
        panel.replaceWith(panel.buildPage(Pages::map, state));
        return;
    }
    // The chat or point with the pages open over it (its information, a profile, the territory).
    const std::vector<Destination> over = m_navigator->pagesOverTab();
    const qsizetype start = carriedRunStart(over, [](const Destination& page) { return page.pageId; });
    if (start < 0)
        return;
    const std::vector<Destination> pages(over.begin() + start, over.end());
    // Back to the list under them, where the pane stands beside the list.
    for (size_t i = 1; i < pages.size(); ++i)
        m_navigator->pop();
    m_navigator->leaveTopPage();
    const auto build = [&panel](const Destination& page) { return panel.buildPage(page.pageId, page.state); };
    if (const std::optional<Destination> under = m_navigator->topPage(); under && under->pageId == Pages::map) {
        // Opened over the map: all go into the pane over the map, so Back leads there.
        m_navigator->goTo(routes::chats());
        panel.replaceWith(panel.buildPage(Pages::map, under->state));
        for (const Destination& page : pages)
            detached(panel.pushOnTop(build(page)), QStringLiteral("carried page"));
        return;
    }
    const Destination& base = pages.front();
    std::optional<QString> chatId;
    std::optional<QString> pointId;
    if (base.pageId == Pages::chat)
        chatId = base.state.param(QStringLiteral("chatId"));
    else
        pointId = base.state.param(QStringLiteral("pointId"));
    panel.replaceWith(build(base), std::move(chatId), std::move(pointId));
    for (size_t i = 1; i < pages.size(); ++i)
        detached(panel.pushOnTop(build(pages[i])), QStringLiteral("carried page"));
}

}  // namespace zelmo
