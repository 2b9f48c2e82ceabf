#pragma once

#include "core/errors/app_exception.h"

namespace zelmo {

// An operation called while the object is not in a state that allows it.
class StateError : public AppException {
public:
    using AppException::AppException;
    QString toString() const override { return QStringLiteral("Bad state: ") + message(); }
};

}  // namespace zelmo
