/*
 * Holds the state behind a point's page and changes it through coroutines that ask the repository.
 * A point is loaded first and its events after it, by the numeric id the point brought. Store
 * events, the clock and the user's own actions then alter that state, and changed() tells the page
 * to read it again. Each coroutine that touches the controller after a wait first tests a guard or
 * a load turn, because the page may have closed or a newer load begun meanwhile.
 */
#include "presentation/pages/points/point_details_controller.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/platform/location_service.h"
#include "core/time/clock.h"
#include "core/theme/tokens.h"
#include "domain/repositories/point_details_repository.h"
#include "data/local/point_store.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/failure_text.h"
#include "presentation/pages/points/event_rules.h"
#include "presentation/widgets/map/device_position.h"
#include "presentation/widgets/shared_dialogs.h"

#include <algorithm>

namespace zelmo {

namespace {

AppLocalizations texts()
{
    // Fetched at each use and not kept, so a message takes the texts current when it is shown.
    return AppLocalizations::current();
}

// Where the device is; a failed read counts as no position.
QCoro::Task<std::optional<Position>> checkinPosition(std::shared_ptr<LocationService> location)
{
    try {
        // The task is both made and awaited inside the try, so a failure at either step ends as no
        // position.
        auto located = permittedPosition(std::move(location), false);
        co_return co_await std::move(located);
    } catch (...) {
        qCWarning(lcMap).noquote() << "No position for the check-in at a point:" << currentExceptionText();
        co_return std::nullopt;
    }
}

// A call about the events that has nothing to tell when it succeeds.
QCoro::Task<QString> quietly(QCoro::Task<> call)
{
    co_await std::move(call);
    // The empty text is what makes reloadEventsAfter() skip its success snack bar.
    co_return QString();
}

// The owner's scan of a participant's code: what the participant was rewarded.
QCoro::Task<QString> redeemed(std::shared_ptr<PointDetailsRepository> points, QString token)
{
    // The repository and the token are parameters taken by value, so they live in this coroutine's
    // frame until the answer is in, whatever becomes of the caller.
    auto redeeming = points->redeemEventQr(std::move(token));
    const EventQrScan scan = co_await std::move(redeeming);
    // A reward of 10 is named in the message; a reward of 0 gives the text without an amount.
    co_return scan.reward > 0 ? texts().eventScanSuccess(scan.reward) : texts().eventScanFree();
}

}  // namespace

PointDetailsController::PointDetailsController(QString pointId, Dependencies deps, Effects effects, QObject* parent)
    : QObject(parent), m_pointId(std::move(pointId)), m_deps(std::move(deps)), m_effects(std::move(effects))
{
}

// Subscribes before loading, so no store event falls between the two. It is meant to run once,
// after construction; the constructor itself starts nothing.
void PointDetailsController::start()
{
    if (PointStore* store = m_deps.store) {
        // The listeners reach the controller through the guard, so an event that arrives after it
        // is gone does nothing.
        auto alive = guard(this);
        m_changes = store->changedPointsStream().listen([alive](const Point& point) {
            if (alive)
                alive.get()->onStoredChange(point);
        });
        m_deletions = store->deletedPointsStream().listen([alive](qint64 pointId) {
            if (alive)
                alive.get()->onStoredDeletion(pointId);
        });
    }
    // Neither load waits for the other, so the viewer's id may come before or after the point.
    // controls() and isOwner() therefore take m_viewerId as an optional and are worked out anew on
    // each call.
    detached(loadPoint(), QStringLiteral("point details: load"));
    detached(loadViewer(), QStringLiteral("point details: viewer"));
}

void PointDetailsController::onStoredChange(const Point& point)
{
    // The store tells of all changed points, so others are passed over. A change heard before the
    // first load has answered is dropped as well, since there is no id to compare with yet.
    if (!m_point || point.id() != m_point->id())
        return;
    // The viewer's favourite stays as this page knows it: the event carries the owner's.
    m_point = point.copyWith(m_point->isFavorited(), m_point->favoritesCount());
    Q_EMIT changed();
    // The server tells of the point's events through the point: one may have come or gone.
    detached(loadEvents(), QStringLiteral("point events"));
}

void PointDetailsController::onStoredDeletion(qint64 pointId)
{
    if (!m_point || pointId != m_point->id())
        return;
    // Both subscriptions end before the effect runs, so whatever leaving the page sets off in the
    // store is no longer followed here.
    m_changes.cancel();
    m_deletions.cancel();
    if (m_effects.pointDeleted)
        m_effects.pointDeleted();
}

// With no id the viewer stays unknown and changed() is not sent. A failure is not caught here; it
// passes to the detached() call in start().
QCoro::Task<> PointDetailsController::loadViewer()
{
    auto alive = guard(this);
    // A shared pointer of the coroutine's own keeps the repository alive through the wait even if
    // the controller goes. The other methods copy it for the same reason.
    auto points = m_deps.points;
    const std::optional<qint64> id = co_await points->currentUserId();
    if (!alive || !id)
        co_return;
    m_viewerId = id;
    Q_EMIT changed();
}

QCoro::Task<> PointDetailsController::loadPoint()
{
    // The turn is tested after the wait and before any member is written. A load that has lost its
    // turn leaves the loading flag, the error and the point to the one that holds it.
    const LoadTurn turn = m_loads.begin(this);
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    auto points = m_deps.points;
    try {
        // The reference goes into the path as one percent-encoded segment, whatever it holds.
        // (Awaited in separate statements: an await inside ?: is miscompiled by g++ 12.)
        std::optional<Point> loaded;
        if (isPointIdReference(m_pointId))
            loaded = co_await points->pointById(m_pointId);
        else
            loaded = co_await points->pointByUsername(m_pointId);
        const Point point = *loaded;
        if (!turn)
            co_return;
        m_point = point;
        // The favourite is kept beside the point because toggleFavorite() updates only m_favorite.
        // A load sets both from the same answer.
        m_favorite = {point.isFavorited(), point.favoritesCount()};
        m_loading = false;
        Q_EMIT changed();
    } catch (...) {
        const QString text = currentFailureText();
        if (!turn)
            co_return;
        // The point is not cleared on failure, so a failed reload, such as the one after a
        // check-in, leaves the earlier point in place next to the error.
        m_error = text;
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    // The events come after the point because they are asked for by its numeric id, while
    // m_pointId may hold a username. The loading flag is already down, so the point can be shown
    // while they are on their way.
    co_await loadEvents();
}

QCoro::Task<> PointDetailsController::loadEvents()
{
    if (!m_point)
        co_return;
    const LoadTurn turn = m_eventLoads.begin(this);
    m_eventsLoading = true;
    Q_EMIT changed();
    auto points = m_deps.points;
    // No value means the request failed, an empty list means the point has no events. Only the
    // second replaces what the section showed.
    std::optional<QList<Event>> events;
    try {
        events = co_await points->eventsForPoint(QString::number(m_point->id()));
    } catch (...) {
        // The section keeps what it showed.
        qCWarning(lcMap).noquote() << "Loading a point section failed:" << currentExceptionText();
    }
    if (!turn)
        co_return;
    if (events)
        m_loadedEvents = *events;
    m_eventsLoading = false;
    // Runs after a failed request too: the kept events get their statuses as of now, and its
    // changed() also announces that loading has ended.
    showEventsAsOfNow();
}

DateTime PointDetailsController::now() const
{
    const Clock& clock = m_deps.clock ? *m_deps.clock : Clock::current();
    return DateTime::fromMicrosecondsSinceEpoch(clock.nowMicroseconds());
}

// Works out m_events afresh from m_loadedEvents, never from its own earlier result, then sets one
// timer for the next start or end. The timer calls this method again, which keeps the chain going
// until no change lies ahead.
void PointDetailsController::showEventsAsOfNow()
{
    const DateTime at = now();
    m_events = eventsAsOf(m_loadedEvents, at);
    // The earlier wait is let go first, as this method is reached from loadEvents() as well as
    // from its own timer and the new list may have another next change.
    m_nextStatusChange.reset();
    if (const std::optional<DateTime> next = nextEventStatusChange(m_loadedEvents, at)) {
        // Made on first need and then kept in m_deps for the later waits.
        if (!m_deps.timers)
            m_deps.timers = Scheduler::qtTimers();
        // Timers take no waits of weeks: a far change is waited for a day at a time, and a timer
        // that fires early finds nothing passed yet and waits again.
        constexpr qint64 kLongestWaitMs = qint64{24} * 60 * 60 * 1000;
        // Microseconds are rounded up to whole milliseconds, so that the timer does not run out
        // just before the change: 1500 becomes 2 ms, where plain division would give 1. A change
        // three days off, 259200000 ms, is cut to 86400000.
        const qint64 ms = std::min((next->differenceMicroseconds(at) + 999) / 1000, kLongestWaitMs);
        m_nextStatusChange = m_deps.timers->singleShot(std::chrono::milliseconds(ms), [this] { showEventsAsOfNow(); });
    }
    Q_EMIT changed();
}

// Looks at m_events and not at m_loadedEvents, so an event counts as active by the clock and not
// by the status the server last sent.
std::optional<Event> PointDetailsController::activeEvent() const
{
    for (const Event& e : m_events)
        if (e.status() == QLatin1String("active"))
            return e;
    return std::nullopt;
}

PointControls PointDetailsController::controls() const
{
    if (!m_point)
        return {};
    return pointControls(m_viewerId, *m_point, activeEvent().has_value());
}

// Empty while no point is loaded or when the point has no username; share() and copyLink() then do
// nothing.
QString PointDetailsController::shareLink() const
{
    if (!m_point || !m_point->username())
        return {};
    return pointShareLink(m_deps.serverOrigin, *m_point->username());
}

DateTime PointDetailsController::renewalPaidUntil() const
{
    // Without a point there is no expiry to pass on, the same as for a point that has none.
    return renewedPaidUntil(m_point ? m_point->expiresAt() : std::nullopt, DateTime::now());
}

qint64 PointDetailsController::renewalPrice() const
{
    return m_point ? pointRenewalPrice(*m_point) : 0;
}

// Picks the way a failure is told from its text. With fundsDialog false, as report() calls it, a
// lack of funds is not singled out and goes on to the other branches. A recognised failure whose
// effect is not set shows nothing: it does not fall back to the snack bar.
void PointDetailsController::showFailure(const QString& text, bool fundsDialog)
{
    if (fundsDialog && isInsufficientFundsError(text)) {
        if (m_effects.insufficientFunds)
            m_effects.insufficientFunds();
    } else if (isEmailNotVerifiedError(text)) {
        if (m_effects.emailNotVerified)
            m_effects.emailNotVerified();
    } else if (m_effects.snackBar) {
        m_effects.snackBar(SnackBar::failure(text));
    }
}

QCoro::Task<> PointDetailsController::toggleFavorite()
{
    // One toggle at a time: a second press during the request would otherwise send another toggle
    // and undo the first.
    if (!m_point || m_favoriteBusy)
        co_return;
    auto alive = guard(this);
    m_favoriteBusy = true;
    Q_EMIT changed();
    auto points = m_deps.points;
    // A copy, because a store event or a reload may replace m_point while the request runs.
    const Point point = *m_point;
    // Read before the request, so the later write to the store is tied to the generation in which
    // the toggle began.
    const StoreGeneration generation = m_deps.store ? m_deps.store->generation() : StoreGeneration{};
    try {
        const FavoriteToggle answer = co_await points->toggleFavorite(QString::number(point.id()));
        if (alive) {
            // The favourite changes only once the server has answered, so a failed request has
            // nothing to roll back.
            m_favorite = favoriteAfterToggle(answer, m_favorite);
            Q_EMIT changed();
            // The stored copy feeds the chats page's favourites.
            if (m_deps.store)
                co_await m_deps.store->storeFavoriteToggle(point.copyWith(m_favorite.favorite, m_favorite.count),
                                                           generation);
        }
    } catch (...) {
        const QString text = currentFailureText();
        if (alive && m_effects.snackBar)
            m_effects.snackBar(SnackBar::failure(text));
    }
    if (!alive)
        co_return;
    m_favoriteBusy = false;
    Q_EMIT changed();
}

// Goes from the position to the distance, the request and a reload, and each step that fails ends
// the check-in with its own message. m_checkingIn stays set from the first wait until finish().
QCoro::Task<> PointDetailsController::checkin()
{
    if (!m_point || m_checkingIn)
        co_return;
    auto alive = guard(this);
    m_checkingIn = true;
    Q_EMIT changed();
    // Copied so that the distance and the ids sent come from the same point, even if m_point is
    // replaced during the waits.
    const Point point = *m_point;
    // Both helpers capture by reference, which holds because they are used only within this
    // coroutine, whose frame keeps the locals. They test the guard themselves.
    auto finish = [&] {
        if (!alive)
            return;
        m_checkingIn = false;
        Q_EMIT changed();
    };
    auto snack = [&](SnackBar bar) {
        if (alive && m_effects.snackBar)
            m_effects.snackBar(std::move(bar));
    };

    auto located = checkinPosition(m_deps.location);
    const std::optional<Position> position = co_await std::move(located);
    if (!alive)
        co_return;
    if (!position) {
        snack(SnackBar{texts().checkinLocationError()});
        finish();
        co_return;
    }
    const double distance =
        distanceBetween(position->latitude, position->longitude, point.latitude(), point.longitude());
    // The distance is checked before anything is sent, so a check-in from too far away costs no
    // request.
    if (!isWithinCheckinRadius(distance)) {
        SnackBar bar{texts().checkinTooFar()};
        bar.background = AppColors::warning;
        snack(std::move(bar));
        finish();
        co_return;
    }
    auto points = m_deps.points;
    // Carries the outcome out of the try, so the reload runs outside it. A failed reload then sets
    // m_error and is not told as a failed check-in.
    bool done = false;
    try {
        co_await points->checkinAt(QString::number(point.chatId()), QString::number(point.id()), position->latitude,
                                   position->longitude);
        done = true;
    } catch (...) {
        const QString text = currentFailureText();
        if (alive)
            showFailure(text, true);
    }
    if (!alive)
        co_return;
    // Cleared before the reload, so checkingIn() does not stay true while the point is fetched
    // again.
    finish();
    if (done) {
        snack(SnackBar::success(texts().checkinSuccessful()));
        co_await loadPoint();  // the count changed
    }
}

QCoro::Task<> PointDetailsController::report(QString reasonCode)
{
    if (!m_point)
        co_return;
    auto alive = guard(this);
    auto points = m_deps.points;
    try {
        co_await points->reportPoint(QString::number(m_point->id()), reasonCode);
        if (alive && m_effects.snackBar)
            m_effects.snackBar(SnackBar::success(texts().reportPointSent()));
    } catch (...) {
        const QString text = currentFailureText();
        if (alive)
            showFailure(text, false);
    }
}

QCoro::Task<> PointDetailsController::renew()
{
    if (!m_point)
        co_return;
    auto alive = guard(this);
    auto points = m_deps.points;
    try {
        Point renewed = co_await points->renewPoint(QString::number(m_point->id()));
        if (!alive)
            co_return;
        // The server's answer replaces the point as a whole, with its new expiry; m_favorite is
        // left alone, so the favourite shown does not move.
        m_point = renewed;
        Q_EMIT changed();
        if (m_effects.snackBar)
            m_effects.snackBar(SnackBar::success(texts().pointRenewed()));
    } catch (...) {
        const QString text = currentFailureText();
        if (alive)
            showFailure(text, true);
    }
}

// A missing link, a missing handler, a handler that answers false and one that throws all end in
// the same message, which names the text passed as shown.
QCoro::Task<> PointDetailsController::launch(std::optional<QUrl> url, QString shown)
{
    auto alive = guard(this);
    bool opened = false;
    if (url && m_effects.openUrl) {
        try {
            opened = co_await m_effects.openUrl(*url);
        } catch (...) {
            opened = false;
        }
    }
    if (alive && !opened && m_effects.snackBar)
        m_effects.snackBar(SnackBar{texts().failedToOpen(shown)});
}

QCoro::Task<> PointDetailsController::openWebsite()
{
    if (!m_point || !m_point->website())
        co_return;
    const QString site = *m_point->website();
    // The link may be empty if none can be made of the text; the text itself goes along for the
    // message.
    co_await launch(websiteLink(site), site);
}

QCoro::Task<> PointDetailsController::openPhone()
{
    if (!m_point || !m_point->phone())
        co_return;
    const QString phone = *m_point->phone();
    co_await launch(phoneLink(phone), QStringLiteral("tel:") + phone);
}

QCoro::Task<> PointDetailsController::buildRoute()
{
    if (!m_point || !m_effects.openUrl)
        co_return;
    // Nothing to tell when no handler takes it.
    co_await m_effects.openUrl(directionsLink(m_point->latitude(), m_point->longitude(), m_point->name()));
}

QCoro::Task<> PointDetailsController::share()
{
    const QString link = shareLink();
    if (link.isEmpty())
        co_return;
    // The effect is awaited before the message, so nothing is said of the link until sharing has
    // ended; an exception from it skips the message.
    auto alive = guard(this);
    if (m_effects.share)
        co_await m_effects.share(link);
    // The desktop shares through the clipboard: say where the link went.
    if (alive && m_effects.snackBar)
        m_effects.snackBar(SnackBar{texts().linkCopied()});
}

void PointDetailsController::copyLink()
{
    const QString link = shareLink();
    if (link.isEmpty())
        return;
    if (m_effects.copyText)
        m_effects.copyText(link);
    if (m_effects.snackBar)
        m_effects.snackBar(SnackBar{link});
}

void PointDetailsController::showEditedPoint(const Point& point)
{
    // Needs a loaded point, as m_point is read without a test; openEdit() makes sure of one before
    // it opens the edit page.
    m_point = point.copyWith(m_point->isFavorited(), m_point->favoritesCount());
    m_favorite = {point.isFavorited(), point.favoritesCount()};
    Q_EMIT changed();
}

QCoro::Task<> PointDetailsController::joinChat()
{
    if (!m_point)
        co_return;
    // The request is packed as a function and not started here, so reloadEventsAfter() starts it
    // inside its try. The lambda holds its own copies of the repository and the id.
    std::function<QCoro::Task<QString>()> join = [points = m_deps.points, chatId = QString::number(m_point->chatId())] {
        return quietly(points->joinChat(chatId));
    };
    co_await reloadEventsAfter(std::move(join));  // the cards now offer the code
}

QCoro::Task<> PointDetailsController::deleteEvent(qint64 eventId)
{
    std::function<QCoro::Task<QString>()> remove = [points = m_deps.points, id = QString::number(eventId)] {
        return quietly(points->deleteEvent(id));
    };
    co_await reloadEventsAfter(std::move(remove));
}

QCoro::Task<> PointDetailsController::redeemCode(QString token)
{
    std::function<QCoro::Task<QString>()> redeem = [points = m_deps.points, token] { return redeemed(points, token); };
    co_await reloadEventsAfter(std::move(redeem));
}

// The function is a parameter by value, so it and its captures stay in this frame until the call
// has ended.
QCoro::Task<> PointDetailsController::reloadEventsAfter(std::function<QCoro::Task<QString>()> call)
{
    auto alive = guard(this);
    QString done;
    try {
        auto running = call();
        done = co_await std::move(running);
    } catch (...) {
        const QString text = currentFailureText();
        if (alive && m_effects.snackBar)
            m_effects.snackBar(SnackBar::failure(text));
        // A failed call leaves the events as they are, without a reload.
        co_return;
    }
    if (!alive)
        co_return;
    if (!done.isEmpty() && m_effects.snackBar)
        m_effects.snackBar(SnackBar::success(done));
    co_await loadEvents();
}

// Sends no request about the code itself: it only tells the participant and fetches the events
// again. A reward of 0 gets the text without an amount.
void PointDetailsController::participationConfirmed(qint64 reward)
{
    if (m_effects.snackBar)
        m_effects.snackBar(
            SnackBar::success(reward > 0 ? texts().eventQRActivatedReward(reward) : texts().eventQRActivatedFree()));
    detached(loadEvents(), QStringLiteral("point events"));
}

}  // namespace zelmo
