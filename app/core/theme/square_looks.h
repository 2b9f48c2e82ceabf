#pragma once

#include "core/theme/tokens.h"

#include <QColor>

namespace zelmo {

// How a square that is not the viewer's chat's own is drawn on a territory map, by what its
// state lets a player do. Dark tiles are inverted, so the dark theme's fills are stronger and
// its borders lighter. Immunity is not blue: the chat's own squares are often drawn blue.
enum class SquareLookKind { claimable, attackable, immune, attacked };

struct SquareLook {
    QColor border;
    QColor fill;  // with its alpha
};

inline SquareLook squareLook(SquareLookKind kind, bool dark)
{
    switch (kind) {
    case SquareLookKind::claimable: return {QColor(0x4C, 0xAF, 0x50), QColor(0x4C, 0xAF, 0x50, 51)};
    case SquareLookKind::attackable: return {QColor(0xF4, 0x43, 0x36), QColor(0xF4, 0x43, 0x36, 51)};
    case SquareLookKind::immune:
        return dark ? SquareLook{AppColors::deepPurple300, translucent(AppColors::deepPurple300, 102)}
                    : SquareLook{AppColors::deepPurple500, translucent(AppColors::deepPurple500, 77)};
    case SquareLookKind::attacked:
        return dark ? SquareLook{QColor(0xFF, 0xB7, 0x4D), QColor(0xFF, 0xB7, 0x4D, 102)}
                    : SquareLook{QColor(0xFF, 0x98, 0x00), QColor(0xFF, 0x98, 0x00, 89)};
    }
    return {};
}

}  // namespace zelmo
