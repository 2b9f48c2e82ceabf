/*
 * Reads a page's std::any result; anything but a stored bool true, an int 1 included, gives false.
 */
#include "presentation/pages/chat_info/page_navigator.h"

namespace zelmo {

bool resultIsTrue(const std::any& result)
{
    const bool* value = std::any_cast<bool>(&result);
    return value && *value;
}

}  // namespace zelmo
