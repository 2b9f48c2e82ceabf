#pragma once

#include "core/stream/broadcast.h"
#include "presentation/pages/page_context.h"
#include "presentation/pages/points/point_details_controller.h"
#include "presentation/widgets/load_state_page.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelmo {

class AppNavigator;
class BusySpinner;
class CodeScanner;
class ShareSheet;
class FileSelector;
class UrlLauncher;
class EventsSection;
struct SocketEvent;
class EqualButtonRow;
class PageTopBar;
class PointMapPreview;
class PointMapStack;

// One business point: map preview, header, chat, tags, description, hours, phone, website,
// contacts, route / check-in / share, dates, and the owner's renewal; favourite and report for
// visitors, edit for the owner. The point is named by its id or its username.
class PointDetailsScreen : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        PointDetailsController::Dependencies data;
        std::optional<PointDetailsController::Effects> effects;  // default: overlay and plug-ins
        Broadcast<SocketEvent>* socket = nullptr;                // "qr_activated" for the QR sheet
        std::shared_ptr<CodeScanner> scanner;                    // the owner's code scanner
        std::shared_ptr<FileSelector> files;                     // none: the scanner reads no picture files
        std::shared_ptr<UrlLauncher> launcher;                   // none: addresses are not opened
        std::shared_ptr<ShareSheet> share;                       // none: shared text goes to the clipboard
    };

    PointDetailsScreen(PageContext context, Dependencies deps, QString pointId, QWidget* parent = nullptr);
    ~PointDetailsScreen() override;

    PointDetailsController* controller() const { return m_controller; }
    // "loading", "error" or "point".
    QString mode() const;
    QToolButton* editButton() const { return m_edit; }
    QToolButton* favoriteButton() const { return m_favorite; }
    QToolButton* reportButton() const { return m_report; }
    QToolButton* scanButton() const { return m_scan; }
    QToolButton* homeButton() const { return m_home; }
    QPushButton* checkinButton() const { return m_checkin; }
    QPushButton* renewButton() const { return m_renew; }
    QPushButton* retryButton() const;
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
    PointDetailsController::Effects standardEffects();
    void buildTopBar();
    void buildBody();
    void onChanged();
    void buildContent();
    QWidget* buildHeader(const Point& point, QWidget* parent);
    QWidget* buildStats(const Point& point, QWidget* parent);
    QWidget* buildChatRow(const Point& point, QWidget* parent);
    void addInfoRows(const Point& point, QVBoxLayout* col, QWidget* body);
    QWidget* buildActions(const Point& point, QWidget* parent);
    EventsSection* buildEvents(QWidget* parent);
    void updateTopBar();
    void updateDynamic();
    void updateHomeButton();
    // Where the page leads: the chat and the tag's map in the pane when wide, else by the router;
    // the edit and event pages over this page where it lives; out of the page once it is deleted.
    void openChat(const QString& reference, const QString& name);
    void showTag(const QString& tag);
    void leave();
    // Out of the page once its point is gone; a page opened over it closes first, and the page
    // follows when its opener resumes (followDeletion).
    void leaveDeletedPoint();
    // After a page opened over this one closed: true when the point went meanwhile (the page is
    // then on its way out).
    bool followDeletion();
    bool hasPageBelow() const;
    QToolButton* barButton(uint icon, const QString& objectName);

    PageContext m_context;
    Dependencies m_deps;
    std::shared_ptr<AppNavigator> m_nav;
    PointDetailsController* m_controller = nullptr;
    std::optional<Point> m_shownPoint;
    bool m_shownOwner = false;
    bool m_leaving = false;  // the page is on its way out (the user deleted the point)
    bool m_left = false;     // leave() ran for this page itself, not for a page over it
    bool m_editing = false;  // the edit page is open over this page
    int m_opened = 0;        // pages opened over this page whose opener has not resumed yet

    QToolButton* m_home = nullptr;
    QToolButton* m_scan = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_favorite = nullptr;
    BusySpinner* m_favoriteBusy = nullptr;
    QToolButton* m_report = nullptr;
    PointMapStack* m_mapStack = nullptr;
    LoadErrorView* m_errorView = nullptr;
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
