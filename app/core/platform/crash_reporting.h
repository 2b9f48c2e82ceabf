/*
 * Interface that takes an error as description text and gives the caller no result.
 */
#pragma once

#include <QString>

namespace zelmo {

class CrashReporting {
public:
    virtual ~CrashReporting() = default;
    virtual void recordError(const QString& description) = 0;
};

}  // namespace zelmo
