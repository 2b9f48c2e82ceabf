#pragma once

#include "core/stream/broadcast.h"
#include "presentation/pages/points/point_details_controller.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelmo {

class AppRouter;
class BusySpinner;
class CodeScanner;
class EventsSection;
struct SocketEvent;
class EqualButtonRow;
class PageTopBar;
class PointMapPreview;
class PointMapStack;

// Where the details page leads. Wide windows open the chat and the map in the right pane;
// narrow ones navigate the router. Tests record the calls instead.
struct PointDetailsNavigator {
    std::function<bool()> isWide;
    std::function<void(const QString& chatReference, const QString& chatName)> openChat;
    std::function<void(const QString& tag)> showTag;
    // The edit page over this one; yields the changed Point, the text "deleted" or nothing.
    std::function<QCoro::Task<std::any>(Point)> openEdit;
    // The event creation page; yields the created Event or nothing.
    std::function<QCoro::Task<std::any>(qint64 pointId, QString pointName)> openCreateEvent;
    // Leaves the page (after its point was deleted).
    std::function<void()> close;
    // A narrow window with nothing under the page goes back to the chats.
    std::function<bool()> hasPageBelow;
    std::function<void()> goHome;

    static PointDetailsNavigator standard(AppRouter& router, const QWidget* context);
};

// One business point: map preview, header, chat, tags, description, hours, phone, website,
// contacts, route / check-in / share, dates, and the owner's renewal; favourite and report for
// visitors, edit for the owner. Reached as "/point/:pointId" (an id or a username).
class PointDetailsScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        PointDetailsController::Dependencies data;
        AppRouter* router = nullptr;                        // shared dialogs (top-up)
        std::optional<PointDetailsNavigator> navigator;     // default: router and right pane
        std::optional<PointDetailsController::Effects> effects;  // default: overlay and plug-ins
        Broadcast<SocketEvent>* socket = nullptr;           // "qr_activated" for the QR sheet
        std::shared_ptr<CodeScanner> scanner;               // the owner's code scanner
    };
    // A REST client of the page's own, the location plug-in, the store and the server's address.
    static Dependencies standardDependencies(AppRouter& router);

    PointDetailsScreen(QString pointId, Dependencies deps, QWidget* parent = nullptr);
    ~PointDetailsScreen() override;

    PointDetailsController* controller() const { return m_controller; }
    // "loading", "error" or "point".
    QString mode() const;
    PageTopBar* topBar() const { return m_topBar; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* favoriteButton() const { return m_favorite; }
    QToolButton* reportButton() const { return m_report; }
    QToolButton* scanButton() const { return m_scan; }
    QToolButton* homeButton() const { return m_home; }
    QPushButton* checkinButton() const { return m_checkin; }
    QPushButton* renewButton() const { return m_renew; }
    QPushButton* retryButton() const { return m_retry; }
    QWidget* content() const { return m_content; }
    PointMapStack* mapStack() const { return m_mapStack; }
    // Where the events section goes, under the divider.
    QVBoxLayout* eventsHost() const { return m_eventsHost; }

    // The dialogs, opened as the buttons open them (tests drive them through the overlay).
    QCoro::Task<> openReport();
    QCoro::Task<> openRenew();
    QCoro::Task<> openEdit();
    QCoro::Task<> openCreateEvent();
    QCoro::Task<> openQrSheet(Event event);
    QCoro::Task<> confirmDeleteEvent(Event event);
    QCoro::Task<> openScanner();
    EventsSection* eventsSection() const { return m_events; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onChanged();
    void buildContent();
    void updateTopBar();
    void updateDynamic();
    void updateHomeButton();
    QToolButton* barButton(uint icon, const QString& objectName);

    Dependencies m_deps;
    PointDetailsNavigator m_nav;
    PointDetailsController* m_controller = nullptr;
    std::optional<Point> m_shownPoint;
    bool m_shownOwner = false;

    PageTopBar* m_topBar = nullptr;
    QToolButton* m_home = nullptr;
    QToolButton* m_scan = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_favorite = nullptr;
    BusySpinner* m_favoriteBusy = nullptr;
    QToolButton* m_report = nullptr;
    PointMapStack* m_mapStack = nullptr;
    QStackedWidget* m_states = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_favoritesLine = nullptr;
    QWidget* m_favoritesRow = nullptr;
    QPushButton* m_checkin = nullptr;
    BusySpinner* m_checkinBusy = nullptr;
    QPushButton* m_renew = nullptr;
    QVBoxLayout* m_eventsHost = nullptr;
    EventsSection* m_events = nullptr;
};

}  // namespace zelmo
