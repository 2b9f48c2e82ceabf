#pragma once

#include "core/stream/broadcast.h"

#include <QString>

#include <optional>

namespace zelmo {

// Deep links: the one the application was started with, and those that arrive later. Links are
// kept as the text they came as: an address parser would read a "zelmo" link's chat reference
// as an internet host (lower-cased, "42" turned into "0.0.0.42", "-chat" refused).
class AppLinks {
public:
    virtual ~AppLinks() = default;
    virtual std::optional<QString> initialLink() = 0;
    virtual Broadcast<QString>& links() = 0;
};

// Whether a command-line argument is a link: a scheme, ":", then something.
bool isLinkText(const QString& text);

}  // namespace zelmo
