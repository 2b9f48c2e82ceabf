/*
 * Holds the one shared registry, created on the first call to instance.
 */
#include "core/platform/plugin_registry.h"

namespace zelmo {

PluginRegistry& PluginRegistry::instance()
{
    static PluginRegistry registry;
    return registry;
}

}  // namespace zelmo
