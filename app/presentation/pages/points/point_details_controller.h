#pragma once

#include "core/async/load_turn.h"
#include "core/async/scheduler.h"
#include "core/stream/subscription.h"
#include "domain/entities/event.h"
#include "domain/entities/point.h"
#include "presentation/pages/points/point_rules.h"
#include "presentation/widgets/overlay_host.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

class Clock;
class PointDetailsRepository;
class PointStore;
class LocationService;
class Scheduler;

// What the point details page does, without widgets: loading by id or username, the viewer's
// id, favourite, check-in, report, renewal, links and sharing, and the point's events. Effects
// that reach the user (snack bars, shared dialogs, the desktop, the clipboard) go through
// replaceable functions; the page binds them to its overlay host and the platform plug-ins.
class PointDetailsController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<PointDetailsRepository> points;
        std::shared_ptr<LocationService> location;  // none: the position cannot be had
        PointStore* store = nullptr;                // none: favourites are not stored
        QString serverOrigin;                       // the web address links are made of
        std::shared_ptr<const Clock> clock;         // none: the installed clock
        std::shared_ptr<Scheduler> timers;          // none: Qt timers
    };
    struct Effects {
        std::function<void(SnackBar)> snackBar;
        std::function<void()> insufficientFunds;
        std::function<void()> emailNotVerified;
        std::function<QCoro::Task<bool>(QUrl)> openUrl;  // true when the desktop took it
        std::function<void(QString)> copyText;
        std::function<QCoro::Task<>(QString)> share;
        // The point was deleted on the server while shown.
        std::function<void()> pointDeleted;
    };

    PointDetailsController(QString pointId, Dependencies deps, Effects effects, QObject* parent = nullptr);

    // Loads the point and asks for the viewer's id; from then on the point follows the changes
    // the store hears (a rename, a deletion).
    void start();
    QCoro::Task<> loadPoint();
    QCoro::Task<> loadEvents();
    QCoro::Task<> toggleFavorite();
    QCoro::Task<> checkin();
    QCoro::Task<> report(QString reasonCode);
    // After the user confirmed the renewal.
    QCoro::Task<> renew();
    QCoro::Task<> openWebsite();
    QCoro::Task<> openPhone();
    QCoro::Task<> buildRoute();
    QCoro::Task<> share();
    // The username line: the link goes to the clipboard and shows in a snack bar.
    void copyLink();
    // The edit page handed back a changed point.
    void showEditedPoint(const Point& point);

    // Events: joining the point's chat, deleting one (after the user confirmed), the owner's
    // scanned code, and the participant's code having been scanned.
    QCoro::Task<> joinChat();
    QCoro::Task<> deleteEvent(qint64 eventId);
    QCoro::Task<> redeemCode(QString token);
    void participationConfirmed(qint64 reward);
    const std::shared_ptr<PointDetailsRepository>& points() const { return m_deps.points; }

    const QString& pointId() const { return m_pointId; }
    const std::optional<Point>& point() const { return m_point; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    bool checkingIn() const { return m_checkingIn; }
    const std::optional<qint64>& viewerId() const { return m_viewerId; }
    bool favorite() const { return m_favorite.favorite; }
    qint64 favoritesCount() const { return m_favorite.count; }
    bool favoriteBusy() const { return m_favoriteBusy; }
    // The events with their statuses as the clock reads them: a start or an end passing while
    // the page is open moves a status on without a reload.
    const QList<Event>& events() const { return m_events; }
    bool eventsLoading() const { return m_eventsLoading; }

    bool isOwner() const { return m_point && isPointOwner(m_viewerId, *m_point); }
    // The first active event in list order.
    std::optional<Event> activeEvent() const;
    PointControls controls() const;
    QString shareLink() const;
    // The renewal dialog's figures.
    DateTime renewalPaidUntil() const;
    qint64 renewalPrice() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadViewer();
    void onStoredChange(const Point& point);
    void onStoredDeletion(qint64 pointId);
    DateTime now() const;
    // Reads the loaded events' statuses at the clock and waits for the next start or end.
    void showEventsAsOfNow();
    void showFailure(const QString& text, bool fundsDialog);
    QCoro::Task<> launch(std::optional<QUrl> url, QString shown);
    // Awaits a call about the events: a failure is told in a snack bar; a success shows the text
    // the call gives (if any) and reloads the events.
    QCoro::Task<> reloadEventsAfter(std::function<QCoro::Task<QString>()> call);

    QString m_pointId;
    Dependencies m_deps;
    Effects m_effects;
    std::optional<Point> m_point;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_checkingIn = false;
    std::optional<qint64> m_viewerId;
    FavoriteState m_favorite;
    bool m_favoriteBusy = false;
    QList<Event> m_loadedEvents;  // as the server gave them
    QList<Event> m_events;
    std::unique_ptr<Scheduler::Handle> m_nextStatusChange;
    bool m_eventsLoading = false;
    LatestLoad m_loads;
    Subscription m_changes;
    Subscription m_deletions;
    LatestLoad m_eventLoads;
};

}  // namespace zelmo
