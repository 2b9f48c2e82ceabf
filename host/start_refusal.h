#pragma once

#include "core/config/app_config.h"

namespace zelmo {

// Tells the user in a plain window, in the system's language, why the client does not start
// with this server address. With closeAtOnce (the start-up smoke checks) the window closes as
// soon as it is shown, and its text goes to the standard output.
void showStartRefusal(const AppConfig::OriginRefusal& refusal, const QString& origin, bool closeAtOnce);

}  // namespace zelmo
