#pragma once

#include "core/navigation/app_navigator.h"

#include <any>

namespace zelmo {

// A yes/no page result (false when the page went back without one).
bool resultIsTrue(const std::any& result);

}  // namespace zelmo
