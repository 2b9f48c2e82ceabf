#include "core/di/service_locator.h"

namespace zelmo {

ServiceLocator& sl()
{
    static ServiceLocator locator;
    return locator;
}

}  // namespace zelmo
