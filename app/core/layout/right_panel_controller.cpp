/*
 * Keeps a stack of pages for the right half of a wide window, along with the chat and point ids
 * selected with it. The controller builds a page by id, remembers its route, and hands it to the
 * pane, which owns it from then on. Each push gives a task that completes when the page is popped,
 * replaced or destroyed with the pane. The pane itself comes and goes with the wide layout through
 * acquirePane, releasePane and discardPane, so operations check for it first.
 */
#include "core/layout/right_panel_controller.h"

#include "core/layout/breakpoints.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/page_registry.h"
#include "core/navigation/routes.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Shared by all empty pages; while it is null they show an empty text.
EmptyPanePage::TextSource s_emptyPaneText = nullptr;

QString emptyPaneText()
{
    return s_emptyPaneText ? s_emptyPaneText() : QString();
}

QCoro::Task<std::any> nothingPushed()
{
    co_return std::any{};
}

}  // namespace

// Measures the top-level window, not the widget: a 300-pixel pane inside a 1000-pixel window
// counts as wide.
bool isWideWindow(const QWidget* widget)
{
    return widget && isWideWidth(widget->window()->width());
}

// ---------------------------------------------------------------------------------------------

void EmptyPanePage::setTextSource(TextSource source)
{
    // Pages already built keep their old text until their next LanguageChange event.
    s_emptyPaneText = source;
}

EmptyPanePage::EmptyPanePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyPanePage"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    // Muted, in the colours of the theme of the moment.
    auto* icon = new QLabel(this);
    MaterialIcons::showOn(icon, MaterialIcons::chatBubbleOutline, 72, QPalette::PlaceholderText);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(16);
    auto* text = m_text = new QLabel(emptyPaneText(), this);
    text->setObjectName(QStringLiteral("emptyPaneText"));
    text->setAlignment(Qt::AlignCenter);
    QFont font = text->font();
    font.setPixelSize(16);
    text->setFont(font);
    Theme::setColorRole(text, Theme::ColorRole::onSurfaceVariant);
    column->addWidget(text);
    column->addStretch(1);
}

void EmptyPanePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_text->setText(emptyPaneText());
}

// ---------------------------------------------------------------------------------------------

RightPane::RightPane(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("rightPane"));
    replaceAll(new EmptyPanePage);
}

RightPane::~RightPane()
{
    // Pushes still waiting complete with nothing.
    for (auto& completer : m_results)
        completer->complete(std::any{});
}

void RightPane::replaceAll(QWidget* page)
{
    // The first page was never pushed, so take() gives a null completer for it. Taking the entry
    // out also keeps a push from being completed twice.
    while (count() > 0) {
        QWidget* old = widget(count() - 1);
        removeWidget(old);
        if (auto completer = m_results.take(old))
            completer->complete(std::any{});
        old->deleteLater();
    }
    addWidget(page);
    setCurrentWidget(page);
}

QCoro::Task<std::any> RightPane::push(QWidget* page)
{
    auto completer = std::make_shared<Completer<std::any>>();
    m_results.insert(page, completer);
    addWidget(page);
    setCurrentWidget(page);
    return completer->future();
}

bool RightPane::pop(std::any result)
{
    // The bottom page always stays; the result is dropped and false tells the caller that nothing
    // was popped.
    if (count() <= 1)
        return false;
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    setCurrentWidget(widget(count() - 1));
    if (auto completer = m_results.take(top))
        completer->complete(std::move(result));
    top->deleteLater();
    return true;
}

// ---------------------------------------------------------------------------------------------

QWidget* RightPanelController::buildPage(const QString& pageId, const RouteState& state)
{
    QWidget* page = m_pageBuilder ? m_pageBuilder(pageId, state, nullptr) : nullptr;
    if (!page)
        page = new PlaceholderPage(pageId, state);
    m_routes.insert(page, {pageId, state});
    // Entries are keyed by address, so one left behind could match a later page allocated at the
    // same place.
    connect(page, &QObject::destroyed, this, [this, page] { m_routes.remove(page); });
    return page;
}

std::optional<RightPanelController::PageRoute> RightPanelController::routeOf(const QWidget* page) const
{
    const auto it = m_routes.constFind(page);
    if (it == m_routes.cend())
        return std::nullopt;
    return *it;
}

void RightPanelController::setSelection(std::optional<QString> chatId, std::optional<QString> pointId)
{
    // Both ids change before the signal, so listeners never see a mixed pair. The signal goes out
    // even when the values are the same.
    m_selectedChatId = std::move(chatId);
    m_selectedPointId = std::move(pointId);
    Q_EMIT selectionChanged();
}

// The selection changes even when there is no pane and the page is deleted at once.
void RightPanelController::replaceWith(QWidget* page, std::optional<QString> chatId, std::optional<QString> pointId)
{
    setSelection(std::move(chatId), std::move(pointId));
    if (m_pane)
        m_pane->replaceAll(page);
    else
        delete page;
}

QCoro::Task<std::any> RightPanelController::pushOnTop(QWidget* page)
{
    // The caller still gets a task that finishes with an empty result, so awaiting it does not
    // hang.
    if (!m_pane) {
        delete page;
        return nothingPushed();
    }
    return m_pane->push(page);
}

void RightPanelController::clearSelection()
{
    setSelection(std::nullopt, std::nullopt);
}

void RightPanelController::clearPanel()
{
    setSelection(std::nullopt, std::nullopt);
    if (m_pane)
        m_pane->replaceAll(new EmptyPanePage);
}

bool RightPanelController::popPage(std::any result)
{
    return m_pane && m_pane->pop(std::move(result));
}

void RightPanelController::showMap(std::optional<QString> initialTag)
{
    MapPageArguments at;
    at.tag = std::move(initialTag);
    const Destination map = routes::map(std::move(at));
    // The omitted ids default to none, so showing the map also clears the selection.
    replaceWith(buildPage(map.pageId, map.state));
}

RightPane* RightPanelController::acquirePane(QWidget* parent)
{
    if (!m_pane)
        m_pane = new RightPane;
    m_pane->setParent(parent);
    // setParent() hides a widget, so show() has to come after it.
    m_pane->show();
    return m_pane;
}

void RightPanelController::releasePane(RightPane* pane)
{
    // A layout that goes away late may hold a pane already replaced; that one must not touch the
    // current pane.
    if (!pane || pane != m_pane)
        return;
    pane->hide();
    // Detached so that destroying the old layout's widget does not delete the pane with it.
    pane->setParent(nullptr);
    QPointer<RightPane> weak = pane;
    QTimer::singleShot(0, this, [this, weak] {
        // On a tab switch the next layout calls acquirePane before this runs; the pane then has a
        // parent again and is kept with its pages.
        if (weak && !weak->parent() && weak == m_pane)
            discardPane();
    });
}

void RightPanelController::discardPane()
{
    // The next pane starts empty: no row may stay highlighted for a page that is gone.
    if (m_selectedChatId || m_selectedPointId)
        clearSelection();
    if (RightPane* pane = m_pane) {
        // Cleared first, so hasPane() is false at once although the pane lives until the event
        // loop deletes it; its waiting pushes complete then.
        m_pane = nullptr;
        pane->hide();
        pane->setParent(nullptr);
        pane->deleteLater();
    }
}

}  // namespace zelmo
