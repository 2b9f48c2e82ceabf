#pragma once

#include <QColor>
#include <QList>
#include <QStringList>

namespace zelmo {

// The emoji offered by the emoji pickers of chat creation, chat editing, profile editing and
// point editing, in display order (faces first, keycaps last).
const QStringList& avatarEmojis();

// The opaque colours offered by the colour pickers of chat editing, profile editing and point editing.
const QList<QColor>& avatarColors();

}  // namespace zelmo
