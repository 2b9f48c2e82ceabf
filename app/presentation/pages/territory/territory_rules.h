#pragma once

// The chat territory page's rules as plain functions: times, costs, which actions a square
// offers, what counts as selected, where the camera looks.

#include "core/theme/square_looks.h"
#include "core/time/date_time.h"
#include "data/datasources/territory_notices.h"
#include "domain/entities/chat.h"
#include "domain/entities/territory_square.h"
#include "presentation/widgets/map/map_camera.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zelmo {

class AppLocalizations;

// A square's time for people, in local time: ahead by at least a second → "until <date>",
// "<h> h" or "<m> min" (whole units, minutes may be 0); passed less than a day ago → "HH:mm";
// else the date "dd.MM.yyyy".
QString territoryTimeText(const AppLocalizations& l10n, const DateTime& time, const DateTime& now);
QString territoryDateText(const DateTime& time);

// The chat's colour; missing or unreadable text gives AppColors::defaultChat.
QColor territoryChatColor(const Chat& chat);

enum class TerritoryAction { upgrade, add, attack };
// What the owner may do with a square, in display order.
std::vector<TerritoryAction> territoryActions(const TerritorySquare& square);
// The actions panel is shown to the owner when the square offers at least one action.
bool showsTerritoryActions(const TerritorySquare& square, bool isOwner);
// Costs in Vantles as the client states them (the server charges).
inline qint64 addSquareCost()
{
    return 1;
}
inline qint64 upgradeCost(const TerritorySquare& s)
{
    return s.level();
}
inline qint64 attackCost(const TerritorySquare& s)
{
    return s.level() + 1;
}

// The square a map tap selects to clear the selection: at 0, 0 with nothing else.
TerritorySquare clearingSquare();
bool isClearingSquare(const TerritorySquare& square);
// Whether `square` is the selected one (the clearing square never is).
bool isSelectedSquare(const std::optional<TerritorySquare>& selected, const TerritorySquare& square);

// The square drawn under a tapped position: inside its corners (or, without corners, its 0.01°
// cell); none where no square lies.
std::optional<TerritorySquare> territorySquareAt(const QList<TerritorySquare>& squares, const LatLng& position);

// Whether a territory change touches what the page shows: the chat itself, a chat owning one of
// the shown squares, or a shown square's position.
bool territoryChangeConcerns(const TerritoryChange& change, const Chat& chat, const QList<TerritorySquare>& squares);

// The box around the chat's polygon and every square corner; none without points.
std::optional<LatLngBounds> territoryBounds(const Chat& chat, const QList<TerritorySquare>& squares);
// Where the camera looks when there is nothing to fit.
inline constexpr LatLng kTerritoryDefaultCenter{50.5, 30.51};
inline constexpr double kTerritoryDefaultZoom = 15;

// How a square that is not the chat's own is drawn: under attack, protected by immunity, open to
// the chat's attack, else claimable.
SquareLookKind territorySquareLook(const TerritorySquare& square);

// The emblem of a square of another chat or of none: its chat's colour and icon, or (free) blue
// while immune, else green.
QString territoryEmblemColor(const TerritorySquare& square);
// The colour a square's level is shown in: the viewed chat's for its own squares, else its
// emblem's (another chat's colour, red when that chat has none; a free square's green or blue).
QColor territoryLevelColor(const TerritorySquare& square, const QColor& viewedChatColor);
// The level's text over that colour: white, or black where white would be faint (under 3:1, as
// on the palette's pale chat colours).
QColor territoryLevelTextColor(const QColor& fill);

}  // namespace zelmo
