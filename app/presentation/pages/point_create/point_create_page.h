#pragma once

#include "core/async/scheduler.h"
#include "core/theme/tokens.h"
#include "domain/entities/geo_point.h"
#include "domain/entities/point.h"
#include "presentation/pages/page_context.h"
#include "presentation/pages/point_edit/point_form_rules.h"
#include "presentation/widgets/overlay_closer.h"
#include "presentation/widgets/scroll_form_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelmo {

class LocationService;
class PointEditingRepository;
class BusyButton;
class EmojiPicker;
class LookEditorSection;
class MapView;
class PointTagsEditor;
class ToggleSwitch;

struct LatLng;
struct MapEvent;

// Whether a camera change of the picker's map has ended and the squares in view are to be loaded.
bool pickerReloadsSquaresOn(const MapEvent& event);

// Where the location picker was tapped and the owned square there.
struct PointLocationResult {
    double latitude = 0;
    double longitude = 0;
    PointSquareData square;
};

// The full-size map on which a point's place is picked: the owned squares around the view, a tap
// inside one closes it with the place; a tap elsewhere explains why nothing happened.
class PointLocationPicker : public QWidget {
    Q_OBJECT
public:
    // `location` centres the map on the device (none: it stays where it opened).
    PointLocationPicker(PageContext context, double latitude, double longitude, double zoom, QString emoji,
                        std::shared_ptr<PointEditingRepository> points, std::shared_ptr<LocationService> location = {},
                        QWidget* parent = nullptr);
    MapView* mapView() const { return m_map; }
    const QList<PointSquareData>& squares() const { return m_squares; }
    // Where the squares in view come from (the server's by default).
    using SquaresSource = std::function<QCoro::Task<QList<PointSquareData>>(GeoPoint northEast, GeoPoint southWest)>;
    void setSquaresSource(SquaresSource source) { m_squaresSource = std::move(source); }
    // What times the pause after a move before the squares load (QTimer by default).
    void setScheduler(std::shared_ptr<Scheduler> scheduler) { m_scheduler = std::move(scheduler); }
    // Shown with it, the dialog yields the picked place.
    const OverlayCloser<PointLocationResult>& closer() const { return m_closer; }

Q_SIGNALS:
    void picked(const zelmo::PointLocationResult& result);

private:
    QCoro::Task<> loadSquares();
    QCoro::Task<> centreOnCurrentLocation();
    void onMapTap(const LatLng& position);
    void onMapEvent(const MapEvent& event);

    const OverlayCloser<PointLocationResult> m_closer{this};
    PageContext m_context;
    std::shared_ptr<PointEditingRepository> m_points;
    std::shared_ptr<LocationService> m_location;
    SquaresSource m_squaresSource;
    MapView* m_map;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_pendingLoad;  // the pause after a move
    QString m_emoji;
    QList<PointSquareData> m_squares;
    quint64 m_squaresGeneration = 0;
    bool m_ready = false;
};

// Putting a new business point on the map: pick a place inside an owned square, let the
// server say whether it may stand there and what it costs, then fill in the form.
class PointCreateMapPage : public ScrollFormPage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<PointEditingRepository> points;
        std::shared_ptr<LocationService> location;  // none: the map starts at the default place
    };
    PointCreateMapPage(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~PointCreateMapPage() override;

    // Tests pick a place without the picker page.
    QCoro::Task<> usePickedLocation(PointLocationResult result);
    // Who answers whether a point may stand at the picked place (the server by default).
    using PermissionCheck =
        std::function<QCoro::Task<PointPlacement>(QString chatId, double latitude, double longitude, qint64 tagCount)>;
    void setPermissionCheck(PermissionCheck check) { m_permissionCheck = std::move(check); }

    QWidget* formView() const { return m_form; }
    MapView* previewMap() const { return m_preview; }
    EmojiPicker* emojiPicker() const;
    QWidget* refusalView() const { return m_refusal; }
    QLabel* refusalText() const { return m_refusalText; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* tagField() const;
    QLineEdit* phoneField() const { return m_phone; }
    ToggleSwitch* phoneSwitch() const { return m_phoneSwitch; }
    QLineEdit* websiteField() const { return m_website; }
    ToggleSwitch* websiteSwitch() const { return m_websiteSwitch; }
    QLabel* costLabel() const { return m_cost; }
    QLabel* breakdownLabel() const { return m_breakdown; }
    BusyButton* createButton() const { return m_create; }
    const QStringList& tags() const;
    std::optional<bool> allowed() const { return m_allowed; }
    bool isChecking() const { return m_checking; }
    qint64 totalCost() const;
    // The website is switched on and what it holds is no address.
    bool websiteRefused() const;

    void createPoint();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> openLocationPicker();
    QCoro::Task<> checkPermissions();
    QCoro::Task<> createNow();
    QCoro::Task<> centreOnCurrentLocation(bool checkService);
    QWidget* buildPreview(QWidget* parent);
    QWidget* buildCheckingView();
    QWidget* buildRefusalView();
    QWidget* buildCostCard(QWidget* parent);
    QWidget* buildForm();
    void addLookFields(QVBoxLayout* form);
    void addSwitchFields(QVBoxLayout* form);
    void refresh();
    void retranslate();
    void showPickedMarker();

    PageContext m_context;
    std::shared_ptr<PointEditingRepository> m_points;
    std::shared_ptr<LocationService> m_location;
    PermissionCheck m_permissionCheck;
    QToolButton* m_locationButton = nullptr;
    MapView* m_preview = nullptr;
    QWidget* m_veil = nullptr;
    QLabel* m_veilText = nullptr;
    QLabel* m_changeChip = nullptr;
    QStackedWidget* m_stage = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_checkingView = nullptr;
    QWidget* m_form = nullptr;
    QWidget* m_refusal = nullptr;
    QLabel* m_refusalText = nullptr;
    QPushButton* m_refusalButton = nullptr;
    QLabel* m_cost = nullptr;
    QLabel* m_breakdown = nullptr;
    LookEditorSection* m_look = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLineEdit* m_hours = nullptr;
    PointTagsEditor* m_tags = nullptr;
    ToggleSwitch* m_phoneSwitch = nullptr;
    QLineEdit* m_phone = nullptr;
    ToggleSwitch* m_websiteSwitch = nullptr;
    QLineEdit* m_website = nullptr;
    QLabel* m_websiteError = nullptr;
    ToggleSwitch* m_autoRenew = nullptr;
    BusyButton* m_create = nullptr;
    struct Texts;
    std::unique_ptr<Texts> m_texts;

    std::optional<PointLocationResult> m_picked;
    bool m_checking = false;
    quint64 m_checkGeneration = 0;
    std::optional<bool> m_allowed;
    QString m_reason;
    qint64 m_chatCommission = 0;
    qint64 m_baseCost = 1;
    QString m_selectedEmoji = QStringLiteral("📍");
    QColor m_color = AppColors::deepOrange;
    bool m_creating = false;
};

}  // namespace zelmo
