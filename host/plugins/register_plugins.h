#pragma once

#include <QStringList>

namespace zelmo {

class PluginRegistry;

// Registers the host's plug-ins in their fixed order.
void registerPlugins(PluginRegistry& registry, const QStringList& arguments);

}  // namespace zelmo
