/*
 * Interface for the application's name, package, version and build number, all as text.
 */
#pragma once

#include <QString>

namespace zelmo {

class PackageInfo {
public:
    virtual ~PackageInfo() = default;
    virtual QString appName() const = 0;
    virtual QString packageName() const = 0;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

}  // namespace zelmo
