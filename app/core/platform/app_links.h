#pragma once

#include "core/stream/broadcast.h"

#include <QUrl>

#include <optional>

namespace zelmo {

// Deep links: the one the application was started with, and those that arrive later.
class AppLinks {
public:
    virtual ~AppLinks() = default;
    virtual std::optional<QUrl> initialLink() = 0;
    virtual Broadcast<QUrl>& links() = 0;
};

}  // namespace zelmo
