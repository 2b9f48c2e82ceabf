#pragma once

#include <QEasingCurve>

namespace zelmo {

// The standard cubic curves of the chat's animations: ease-out (0, 0, 0.58, 1), ease-in
// (0.42, 0, 1, 1) and ease-in-out (0.42, 0, 0.58, 1).
const QEasingCurve& easeOutCurve();
const QEasingCurve& easeInCurve();
const QEasingCurve& easeInOutCurve();

}  // namespace zelmo
