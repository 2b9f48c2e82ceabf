/*
 * Holds the process-wide locator and lists its registered types.
 */
#include "core/di/service_locator.h"

#include <cxxabi.h>

#include <cstdlib>

namespace zelmo {

ServiceLocator& sl()
{
    static ServiceLocator locator;
    return locator;
}

QStringList ServiceLocator::registeredTypeNames() const
{
    QStringList names;
    for (const auto& [type, entry] : m_entries) {
        int status = 0;
        // The demangled name is allocated with malloc, hence the free below, which accepts null on
        // failure.
        char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        names << QString::fromLatin1(status == 0 && readable ? readable : type.name());
        std::free(readable);
    }
    // The map's order is unspecified; sorting makes the list stable.
    names.sort();
    return names;
}

}  // namespace zelmo
