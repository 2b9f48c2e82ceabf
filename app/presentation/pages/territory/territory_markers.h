#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/territory_square.h"
#include "presentation/widgets/map/map_layers.h"

namespace zelmo {

// The 52 × 52 marker of a territory square: the chat's flag (own squares and other chats'), or a
// round emblem for a free square, with its level, attack and immunity badges. It takes clicks
// on its 52 × 52 box; the badges may reach 4 pixels beyond it.
MapMarker territorySquareMarker(const TerritorySquare& square, const Chat& chat, bool selected);

}  // namespace zelmo
