/*
 * Moves the user away from the point page and opens the dialogs, sheets and pages that belong to
 * it. Each opener waits for an answer, checks that the screen still exists and hands the result to
 * the controller, which makes the request. The edit and event pages are counted in m_opened while
 * they lie over this one. Together with m_leaving and m_left, that count lets a deletion close the
 * pages in order and leave the point just once.
 */
#include "presentation/pages/points/point_details_screen.h"

#include "core/async/guard.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/theme.h"
#include "data/local/point_store.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/points/event_create_page.h"
#include "presentation/pages/points/point_details_parts.h"
#include "presentation/pages/points/point_rules.h"
#include "presentation/pages/points/qr_scanner_page.h"
#include "presentation/pages/points/qr_sheet.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QPushButton>

namespace zelmo {

namespace {

// Cancel, then the confirming button (given back for its name and look); the dialog closes with
// whether it was confirmed.
QPushButton* addCancelAndConfirm(AlertDialogContent* dialog, const QString& confirmText)
{
    // The second argument is the value the dialog's answers() yields, so the callers read true as
    // confirmed.
    dialog->addAnswer(AppLocalizations::current().cancel(), false, false);
    return dialog->addAnswer(confirmText, true, true);
}

}  // namespace

void PointDetailsScreen::openChat(const QString& reference, const QString& name)
{
    // In the wide layout only the pane changes; otherwise the navigator goes to the chat as a page
    // of its own.
    if (m_nav->isWide())
        m_nav->replacePane(routes::chat(reference, name), reference);
    else
        m_nav->goTo(routes::chat(reference, name));
}

void PointDetailsScreen::showTag(const QString& tag)
{
    const Destination map = routes::map(MapPageArguments{.tag = tag});
    if (m_nav->isWide())
        m_nav->replacePane(map);
    else
        m_nav->goTo(map);
}

// May take two rounds. With the edit page on top, m_opened is 1 and this page is hidden, so
// leave() removes the edit page and m_left stays false. openEdit() then resumes, lowers the count
// to 0 and calls followDeletion(), which comes back here and leaves the point itself.
void PointDetailsScreen::leaveDeletedPoint()
{
    // A page this one opened over itself (its edit or event page) hides it in their stack while
    // open: that page goes first.
    const bool covered = m_opened > 0 && !isVisibleTo(window());
    // Visibility is asked relative to the window, so a window that is itself hidden does not make
    // the page count as covered.
    if (!covered)
        m_left = true;
    leave();
}

// Called by the openers once their page has closed; true tells them to stop, because the point is
// being left and its result no longer matters.
bool PointDetailsScreen::followDeletion()
{
    if (!m_leaving)
        return false;
    // Once the point itself has been left, a second leave() would take away a page that has
    // nothing to do with it.
    if (!m_left)
        leaveDeletedPoint();
    return true;
}

// In the pane, it goes one page back or, with none to go back to, empties the pane. Outside it,
// the page is popped, and if it is the only one the chats take its place, so the user is not left
// without a page.
void PointDetailsScreen::leave()
{
    if (m_nav->isInPane(this)) {
        if (!m_nav->popPane())
            m_nav->clear();
    } else if (m_nav->canPop()) {
        m_nav->pop();
    } else {
        m_nav->goTo(routes::chats());
    }
}

bool PointDetailsScreen::hasPageBelow() const
{
    QWidget* page = nullptr;
    BackStack* stack = BackStack::of(this, &page);
    // Asked for the page that holds this screen and not for the top of the stack, so a page lying
    // over it does not change the answer.
    return stack && page && stack->canGoBackFrom(page);
}

// ---- dialogs

QCoro::Task<> PointDetailsScreen::openReport()
{
    auto alive = guard(this);
    OverlayHost* host = m_context.overlay(this);
    if (!host || !m_controller->point())
        co_return;
    // Created without a parent, so the returns for a missing host or point have to come before it.
    auto* dialog = new PointReportDialog;
    QCoro::Task<std::optional<QString>> shown = host->showDialog(dialog->closer());
    const std::optional<QString> code = co_await std::move(shown);
    // No code means the dialog was closed without an answer; an empty one is treated alike, and
    // nothing is sent.
    if (!alive || !code || code->isEmpty())
        co_return;
    co_await m_controller->report(*code);
}

QCoro::Task<> PointDetailsScreen::openRenew()
{
    auto alive = guard(this);
    OverlayHost* host = m_context.overlay(this);
    if (!host || !m_controller->point())
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    // The date and the price are read once, as the dialog is built. They do not follow changes
    // while it is open, and renew() takes the new expiry from the server's answer.
    auto* dialog = new AlertDialogContent(l10n.pointRenew(), l10n.pointPaidUntil() + QStringLiteral(": ") +
                                                                 formatPointDateTime(m_controller->renewalPaidUntil()) +
                                                                 QStringLiteral("\n\n") +
                                                                 l10n.pointRenewCost(m_controller->renewalPrice()));
    dialog->setObjectName(QStringLiteral("renewDialog"));
    QPushButton* confirm = addCancelAndConfirm(dialog, l10n.pointRenew());
    confirm->setObjectName(QStringLiteral("confirmRenew"));
    Theme::setVariant(confirm, Theme::ButtonVariant::filled);
    confirm->setDefault(true);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> result = co_await std::move(shown);
    // A dialog closed without an answer gives no value, which counts as not confirmed.
    if (alive && result.value_or(false))
        co_await m_controller->renew();
}

QCoro::Task<> PointDetailsScreen::openEdit()
{
    auto alive = guard(this);
    if (!m_controller->point())
        co_return;
    const Point point = *m_controller->point();
    // Taken before the edit page opens, so a removal after a long edit still carries the
    // generation in which the edit began.
    const StoreGeneration generation = m_deps.data.store ? m_deps.data.store->generation() : StoreGeneration{};
    // Bound before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto edit = m_nav->pushOver(this, routes::pointEdit(QString::number(point.id()), point));
    m_editing = true;
    // Raised for as long as the edit page is open, since leaveDeletedPoint() needs to know whether
    // a page of ours may be on top.
    ++m_opened;
    const std::optional<PointEditResult> result = co_await std::move(edit);
    // Comes before the flag and the count are put back, as both are members of a screen that may
    // be gone.
    if (!alive)
        co_return;
    m_editing = false;
    // Lowered before followDeletion(), so that the edit page, now closed, is not taken for one
    // still covering the point.
    --m_opened;
    // The point's deletion may be heard before the edit page's answer.
    if (followDeletion() || !result)
        co_return;
    // The result holds either the changed point or the news that it was deleted, which the other
    // branch deals with.
    if (const Point* changed = std::get_if<Point>(&*result)) {
        m_controller->showEditedPoint(*changed);
    } else {
        // Out of the store (and so off the open maps and their cached areas) before leaving.
        m_leaving = true;
        // m_leaving is already set here, because the removal may be heard as a deletion by the
        // store's listeners while it is awaited. Without a store the page is left at once.
        if (PointStore* store = m_deps.data.store) {
            auto removal = store->deletePointById(m_controller->point()->id(), generation);
            co_await std::move(removal);
            if (!alive)
                co_return;
        }
        // Set before leaving, so that a followDeletion() that comes later does not leave a second
        // time.
        m_left = true;
        leave();
    }
}

QCoro::Task<> PointDetailsScreen::openCreateEvent()
{
    auto alive = guard(this);
    if (!m_controller->point())
        co_return;
    const Point point = *m_controller->point();
    auto create = m_nav->pushOver(
        this, routes::eventCreate(QString::number(point.id()), EventCreateArgs{point.id(), point.name()}));
    // Counted like the edit page, so a deletion heard meanwhile closes the event page first.
    ++m_opened;
    const std::optional<Event> created = co_await std::move(create);
    if (!alive)
        co_return;
    --m_opened;
    if (followDeletion())
        co_return;
    // Closing the page without creating an event brings no value, and the list is not fetched
    // again.
    if (created)
        co_await m_controller->loadEvents();
}

QCoro::Task<> PointDetailsScreen::openQrSheet(Event event)
{
    auto alive = guard(this);
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    // The function holds the repository and not the screen, so the sheet can ask for a token
    // without reaching back into either the screen or the controller.
    auto fetch = [points = m_controller->points()](QString eventId) {
        return points->eventQrToken(std::move(eventId));
    };
    auto* sheet = new QrSheet(event.id(), fetch, m_deps.socket, host);
    QCoro::Task<std::optional<qint64>> shown = host->showBottomSheet(sheet->closer());
    const std::optional<qint64> reward = co_await std::move(shown);
    // Tests whether there is a reward value, not its size: a reward of 0 is still a confirmed
    // participation, while a sheet that was just closed gives none.
    if (reward && alive)
        m_controller->participationConfirmed(*reward);
}

// The event is taken by value, because the controller's list may be replaced while the dialog is
// open.
QCoro::Task<> PointDetailsScreen::confirmDeleteEvent(Event event)
{
    auto alive = guard(this);
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(event.title(), l10n.eventDeleteConfirm());
    dialog->setObjectName(QStringLiteral("deleteEventDialog"));
    // The event's own wording: the point is not what is deleted.
    QPushButton* remove = addCancelAndConfirm(dialog, l10n.delete_());
    remove->setObjectName(QStringLiteral("confirmDeleteEvent"));
    Theme::setVariant(remove, Theme::ButtonVariant::destructive);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> result = co_await std::move(shown);
    // As with the renewal, closing the dialog without an answer deletes nothing.
    if (alive && result.value_or(false))
        co_await m_controller->deleteEvent(event.id());
}

QCoro::Task<> PointDetailsScreen::openScanner()
{
    auto alive = guard(this);
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    auto* scanner = new QrScannerPage(AppLocalizations::current().eventScanTitle(), m_deps.scanner, m_deps.files);
    QCoro::Task<std::optional<QString>> shown = host->showDialog(scanner->closer());
    const std::optional<QString> token = co_await std::move(shown);
    // A scanner closed without a code, or one that gives an empty text, ends here and no request
    // is made.
    if (alive && token && !token->isEmpty())
        co_await m_controller->redeemCode(*token);
}

}  // namespace zelmo
