/*
 * Offers the choice between creating a chat and creating a point, and provides the buttons that
 * lead to it. A press starts showCreateBottomSheet(), a coroutine that shows the sheet from
 * buildSheet(), waits for the closer to deliver a choice and then hands a destination to the
 * navigator. The app-bar buttons share WideOnlyButton, which follows the width of its window
 * through an event filter and leaves the press itself to the subclass. Buttons start the coroutine
 * detached, so no click handler waits for the user's answer.
 */
#include "presentation/layout/create_bottom_sheet.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/navigation/app_routes.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/icon_badge.h"
#include "presentation/widgets/overlay_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The result the sheet closes with; closing without a choice gives an empty optional instead of a
// third value.
enum class CreateChoice { chat, point };

// The grip at the top of the sheet.
class SheetHandle : public QWidget {
public:
    explicit SheetHandle(QWidget* parent) : QWidget(parent) { setFixedSize(40, 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::greyLight);
        p.drawRoundedRect(rect(), 2, 2);
    }
};

// Builds one row of the sheet as a flat button with a layout inside it. The badge and label are
// children of the button, and a plain QLabel ignores mouse presses, so a click on the text still
// reaches the button.
QPushButton* sheetEntry(QWidget* parent, const QString& objectName, const QString& text, uint icon, const QColor& badge)
{
    auto* entry = new QPushButton(parent);
    entry->setObjectName(objectName);
    entry->setFlat(true);
    entry->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
    row->setSpacing(Spacing::lg);
    auto* lead = new IconBadge(icon, 22, Qt::white, badge, 40, entry);
    auto* label = new QLabel(text, entry);
    row->addWidget(lead);
    row->addWidget(label, 1);
    // QPushButton takes its size hint from its own text and icon, both unset here, and not from
    // the layout inside it. Without this height the 40-pixel badge could be squeezed.
    entry->setMinimumHeight(56);
    return entry;
}

// The sheet is created without a parent and leaves this function only through the closer, which
// the caller has to pass on to the overlay host.
OverlayCloser<CreateChoice> buildSheet()
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* sheet = new QWidget;
    OverlayCloser<CreateChoice> closer(sheet);
    sheet->setObjectName(QStringLiteral("createSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, Spacing::sm, 0, Spacing::sm);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(sheet), 0, Qt::AlignHCenter);
    column->addSpacing(Spacing::md);
    auto* chat =
        sheetEntry(sheet, QStringLiteral("createChatEntry"), l10n.createChat(), MaterialIcons::forum, AppColors::seed);
    auto* point = sheetEntry(sheet, QStringLiteral("createPointEntry"), l10n.createPoint(), MaterialIcons::place,
                             AppColors::warning);
    // The closer is captured by value, so each handler keeps a copy that outlives this function.
    // The sheet is the connection's context, which ends the connection when the sheet is
    // destroyed.
    QObject::connect(chat, &QPushButton::clicked, sheet, [closer] { closer.close(CreateChoice::chat); });
    QObject::connect(point, &QPushButton::clicked, sheet, [closer] { closer.close(CreateChoice::point); });
    column->addWidget(chat);
    column->addWidget(point);
    return closer;
}

}  // namespace

QCoro::Task<> showCreateBottomSheet(QWidget* context, std::shared_ptr<AppNavigator> navigator)
{
    // Without an overlay host above the context there is nowhere to show the sheet, so nothing is
    // built and the request ends quietly.
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return;
    // Read before the wait: the window may be resized, or the context destroyed, while the sheet
    // is open. After the co_await the context is not touched, and the navigator lives on in the
    // coroutine's own shared pointer.
    const bool wide = isWideWindow(context);
    const OverlayCloser<CreateChoice> sheet = buildSheet();
    QCoro::Task<std::optional<CreateChoice>> shown = host->showBottomSheet(sheet);
    const std::optional<CreateChoice> choice = co_await std::move(shown);
    if (!choice)
        co_return;
    const Destination to = *choice == CreateChoice::chat ? routes::chatCreate() : routes::pointCreateMap();
    if (wide)
        navigator->replacePane(to);
    else  // pushed over the tab page, so the form has a page to go back to
        detached(navigator->pushTo(to), QStringLiteral("push ") + to.location());
}

// The button has no parent yet, so the caller must give it one; MainLayout does so in its
// constructor.
QWidget* makeCreateFloatingButton(std::shared_ptr<AppNavigator> navigator)
{
    auto* fab = new QToolButton;
    fab->setObjectName(QStringLiteral("createFab"));
    fab->setFixedSize(56, 56);
    fab->setIconSize(QSize(24, 24));
    fab->setIcon(MaterialIcons::icon(MaterialIcons::add, 24, Qt::white));
    Theme::setVariant(fab, Theme::ButtonVariant::fab);
    fab->setCursor(Qt::PointingHandCursor);
    QObject::connect(fab, &QToolButton::clicked, fab, [fab, navigator] {
        detached(showCreateBottomSheet(fab, navigator), QStringLiteral("create sheet"));
    });
    return fab;
}

// ---------------------------------------------------------------------------------------------

WideOnlyButton::WideOnlyButton(uint icon, std::function<QString()> tooltip, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_tooltip(std::move(tooltip))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    m_button->setIconSize(QSize(24, 24));
    m_button->setIcon(MaterialIcons::icon(icon, 24, QPalette::WindowText));
    m_button->setToolTip(m_tooltip());
    row->addWidget(m_button);
    // The lambda puts off the virtual call until a click. Calling onPressed() directly in this
    // constructor would reach the pure virtual, as the subclass does not exist yet.
    connect(m_button, &QToolButton::clicked, this, [this] { onPressed(); });
    // A first guess only: the button may not be in its final window yet, so showEvent() decides
    // again.
    sync();
}

bool WideOnlyButton::isShown() const
{
    // Asks for the button's own hidden flag, not isVisible(), which would be false for as long as
    // a parent is not on screen.
    return !m_button->isHidden();
}

// The window is settled only once the widget is shown, and it may differ at the next showing. The
// filter then moves from the old window to the new one; m_watched turns null by itself if the old
// window was destroyed.
void WideOnlyButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = window();
        m_watched->installEventFilter(this);
    }
    sync();
}

// Tooltip and icon are computed once and stored in the button, so each has to be made again when
// the language or the palette it came from changes.
void WideOnlyButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_button->setToolTip(m_tooltip());
    else if (event->type() == QEvent::PaletteChange)
        m_button->setIcon(MaterialIcons::icon(m_icon, 24, QPalette::WindowText));
}

// The window is watched because this small widget need not change size when the window does. The
// event is only observed: the base result is passed on, so the window still handles its own
// resize.
bool WideOnlyButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        sync();
    return QWidget::eventFilter(watched, event);
}

void WideOnlyButton::sync()
{
    // Hides the inner button and not this widget; with zero margins, the wrapper around a hidden
    // button asks for no room.
    m_button->setVisible(isWideWindow(this));
}

DesktopCreateButton::DesktopCreateButton(std::shared_ptr<AppNavigator> navigator, QWidget* parent)
    : WideOnlyButton(
          MaterialIcons::add, [] { return AppLocalizations::current().createTooltip(); }, parent),
      m_navigator(std::move(navigator))
{
    setObjectName(QStringLiteral("desktopCreateButton"));
}

void DesktopCreateButton::onPressed()
{
    detached(showCreateBottomSheet(this, m_navigator), QStringLiteral("create sheet"));
}

DesktopMapButton::DesktopMapButton(std::shared_ptr<AppNavigator> navigator, QWidget* parent)
    : WideOnlyButton(
          MaterialIcons::map, [] { return AppLocalizations::current().navMap(); }, parent),
      m_navigator(std::move(navigator))
{
    setObjectName(QStringLiteral("desktopMapButton"));
}

void DesktopMapButton::onPressed()
{
    // With no navigator or no right panel the press does nothing.
    if (RightPanelController* panel = m_navigator ? m_navigator->rightPanel() : nullptr)
        panel->showMap();
}

}  // namespace zelmo
