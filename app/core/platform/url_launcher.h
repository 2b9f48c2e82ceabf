#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace zelmo {

// Opens addresses in the system's handler (browser, dialler).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

}  // namespace zelmo
