#pragma once

#include "core/errors/app_exception.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace zelmo {

// The platform plug-ins, looked up by interface type. The host registers its implementations
// in its fixed order at start; tests register fakes.
class PluginRegistry {
public:
    static PluginRegistry& instance();

    template <typename Interface>
    void add(std::shared_ptr<Interface> plugin, const QString& name)
    {
        m_plugins[std::type_index(typeid(Interface))] = std::move(plugin);
        m_order << name;
    }
    // A plug-in that only obtains a registrar and registers no service.
    void addNameOnly(const QString& name) { m_order << name; }

    template <typename Interface>
    std::shared_ptr<Interface> find() const
    {
        auto it = m_plugins.find(std::type_index(typeid(Interface)));
        return it == m_plugins.end() ? nullptr : std::static_pointer_cast<Interface>(it->second);
    }

    template <typename Interface>
    std::shared_ptr<Interface> get() const
    {
        if (auto p = find<Interface>())
            return p;
        throw AppException(QStringLiteral("Platform plug-in not registered: ") +
                           QString::fromLatin1(typeid(Interface).name()));
    }

    const QStringList& registrationOrder() const { return m_order; }
    void clear()
    {
        m_plugins.clear();
        m_order.clear();
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_plugins;
    QStringList m_order;
};

}  // namespace zelmo
