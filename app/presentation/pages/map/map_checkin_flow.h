#pragma once

#include "domain/entities/chat.h"
#include "presentation/widgets/map/map_camera.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

class LocationService;
struct SnackBar;

// Everything the check-in from the current position touches, so the flow runs without a page.
struct MapCheckinEffects {
    std::shared_ptr<LocationService> location;  // none: location unavailable
    // The chats the map shows (its container's loaded state), none before the first load.
    std::function<QList<Chat>()> loadedChats;
    // The chats the user is a member of (asked of the server).
    std::function<QCoro::Task<QList<Chat>>()> userChats;
    // The check-in dialog over the member chats at the raw position: true after a check-in.
    std::function<QCoro::Task<bool>(QList<Chat> chats, double latitude, double longitude)> checkinDialog;
    // "Join chat?" for a chat the user is not in: true when the user wants to join.
    std::function<QCoro::Task<bool>(Chat chat)> joinDialog;
    std::function<void(const Chat& chat)> openChat;
    std::function<void(SnackBar bar)> showSnackBar;
    // The cell drawn in yellow while the flow runs; none clears it.
    std::function<void(std::optional<QVector<LatLng>> cell)> setCheckinCell;
    // Whether the page is still there; nothing is shown or set once it is gone.
    std::function<bool()> pageAlive;
    // Called at the end in every case (while the page is alive): the busy state is reset.
    std::function<void()> finished;
};

// Checks in at the cell of the device's position: the member chats owning that cell get the
// check-in dialog, otherwise the user is offered to join the first chat that owns it. Every
// outcome (success, refusal, failure) ends through `finished`.
QCoro::Task<> runMapCheckin(MapCheckinEffects effects);

}  // namespace zelmo
