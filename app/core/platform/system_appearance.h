#pragma once

#include "core/stream/broadcast.h"

#include <optional>

namespace zelmo {

// The desktop's light or dark preference, where the desktop states one (Qt 6.4 has no
// colour-scheme hint of its own).
class SystemAppearance {
public:
    virtual ~SystemAppearance() = default;
    // True for dark, false for light; nothing when the desktop states no preference.
    virtual std::optional<bool> prefersDark() const = 0;
    // Published after the preference changed.
    virtual Broadcast<bool>& changes() = 0;
};

}  // namespace zelmo
