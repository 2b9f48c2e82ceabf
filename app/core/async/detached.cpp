#include "core/async/detached.h"

namespace zelmo::detail {

void logDetachedFailure(const QString& label, const QString& text)
{
    qWarning().noquote() << "[" + label + "] failed:" << text;
}

}  // namespace zelmo::detail
