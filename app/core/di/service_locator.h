#pragma once

#include "core/errors/app_exception.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace zelmo {

// The process-wide registry of long-lived objects, looked up by type. Each type is bound once
// to one lifetime: a singleton handed over at registration, a lazy singleton built on its first
// request, or a factory that builds a new object (owned by the requester) on every request.
// Factories fetch their own dependencies from the locator when they run.
class ServiceLocator {
public:
    template <typename T>
    using Factory = std::function<std::shared_ptr<T>()>;

    enum class Lifetime { singleton, lazySingleton, factory };

    template <typename T>
    void registerSingleton(std::shared_ptr<T> instance)
    {
        Entry e;
        e.lifetime = Lifetime::singleton;
        e.instance = std::move(instance);
        put<T>(std::move(e));
    }

    template <typename T>
    void registerLazySingleton(Factory<T> factory)
    {
        Entry e;
        e.lifetime = Lifetime::lazySingleton;
        e.build = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
        put<T>(std::move(e));
    }

    template <typename T>
    void registerFactory(Factory<T> factory)
    {
        Entry e;
        e.lifetime = Lifetime::factory;
        e.build = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
        put<T>(std::move(e));
    }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(std::type_index(typeid(T))) != 0;
    }

    template <typename T>
    std::optional<Lifetime> lifetimeOf() const
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it == m_entries.end() ? std::nullopt : std::optional<Lifetime>(it->second.lifetime);
    }

    // The instance of the type as its lifetime dictates. Asking for a type that was never
    // registered is a programming error and throws.
    template <typename T>
    std::shared_ptr<T> get()
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end())
            throw AppException(QStringLiteral("Service locator: type not registered: ") +
                               QString::fromLatin1(typeid(T).name()));
        Entry& e = it->second;
        switch (e.lifetime) {
        case Lifetime::singleton: return std::static_pointer_cast<T>(e.instance);
        case Lifetime::lazySingleton:
            if (!e.instance)
                e.instance = e.build();
            return std::static_pointer_cast<T>(e.instance);
        case Lifetime::factory: break;
        }
        return std::static_pointer_cast<T>(e.build());
    }

    // The registered types' readable names ("zelmo::SyncService"), for checks that every type
    // the code asks for is there.
    QStringList registeredTypeNames() const;

    // Empties the locator (tests fill it again for each case).
    void reset() { m_entries.clear(); }
    int size() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        Lifetime lifetime = Lifetime::factory;
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> build;
    };

    template <typename T>
    void put(Entry entry)
    {
        m_entries[std::type_index(typeid(T))] = std::move(entry);
    }

    std::unordered_map<std::type_index, Entry> m_entries;
};

// The process-wide locator, created on first use.
ServiceLocator& sl();

}  // namespace zelmo
