#pragma once

#include "presentation/pages/page_context.h"
#include "core/async/scheduler.h"
#include "core/navigation/app_navigator.h"
#include "core/stream/subscription.h"
#include "core/theme/tokens.h"
#include "presentation/pages/chat_creation/chat_create_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QToolButton;

namespace zelmo {

class BusyButton;
class Chat;
class ChatCreationBloc;
class ChatPlacementRepository;
class ColorPickerWidget;
class LocationService;
class MapView;
struct LatLng;
struct MapEvent;

// Founding a territory chat: pick a free square on the map, name the chat, choose its emoji and
// colour, pay 1 Vantle. The new chat opens in the right pane (wide) or by the router.
class ChatCreateScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ChatCreationBloc> bloc;
        // Asks the server through a client of the screen's own.
        std::shared_ptr<ChatPlacementRepository> placement;
        std::shared_ptr<LocationService> location;  // none: the map starts at the default place
    };
    // The context's scheduler times the pause before nearby chats are reloaded after the map moved.
    ChatCreateScreen(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~ChatCreateScreen() override;

    MapView* mapView() const { return m_map; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* nameError() const { return m_nameError; }
    BusyButton* createButton() const { return m_create; }
    // Says to pick a square while none is picked.
    QLabel* squareHint() const { return m_squareHint; }
    QToolButton* emojiButton() const { return m_emojiButton; }
    ColorPickerWidget* colorPicker() const { return m_colors; }
    QWidget* checkingOverlay() const { return m_checkingOverlay; }
    const QList<SquareInfo>& squares() const { return m_squares; }
    const QString& selectedEmoji() const { return m_selectedEmoji; }
    const QString& selectedColor() const { return m_selectedColor; }
    bool isChecking() const { return m_isChecking; }
    bool isCreating() const { return m_isCreating; }
    bool hasLocationPermission() const { return m_hasLocationPermission; }

    // Runs the form's create action (the button and Enter in the name field).
    void createChat();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildMapArea();
    QWidget* buildForm();
    QHBoxLayout* buildNameRow(QWidget* form);
    QCoro::Task<> requestLocationPermission();
    void onMapReady();
    void onMapEvent(const MapEvent& event);
    QCoro::Task<> loadNearbyChats();
    void onMapTap(const LatLng& position);
    QCoro::Task<> checkSquareAvailability(double latitude, double longitude);
    void showOccupiedSnackbar();
    QCoro::Task<> showEmojiPicker();
    void onNameChanged();
    void onColorChanged(const QString& color);
    void reCreateRect();
    void goToDefaultLocation();
    QCoro::Task<> centreOnCurrentLocation();
    void onStateChanged();
    void refreshCreateButton();
    void retranslate();
    void showSnack(const QString& text, const QColor* background, int ms);

    std::shared_ptr<ChatCreationBloc> m_bloc;
    std::shared_ptr<ChatPlacementRepository> m_placement;
    std::shared_ptr<LocationService> m_location;
    PageContext m_context;
    Subscription m_stateSubscription;

    MapView* m_map = nullptr;
    QWidget* m_checkingOverlay = nullptr;
    QLabel* m_checkingText = nullptr;
    QToolButton* m_locationButton = nullptr;
    QLabel* m_squareHint = nullptr;
    QToolButton* m_emojiButton = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QLabel* m_colorLabel = nullptr;
    ColorPickerWidget* m_colors = nullptr;
    BusyButton* m_create = nullptr;
    QWidget* m_topBar = nullptr;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_nearbyDebounce;

    QList<SquareInfo> m_squares;
    struct Nearby;
    std::unique_ptr<Nearby> m_nearby;
    QString m_selectedColor = QString(ChatColors::swatches[0]);  // the first swatch
    QString m_selectedEmoji;
    bool m_isChecking = false;
    bool m_hasLocationPermission = false;
    bool m_mapReady = false;
    bool m_isCreating = false;
};

}  // namespace zelmo
