#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace zelmo {

// Opens a downloaded file (an installer) with the system's handler.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    virtual QCoro::Task<bool> openFile(QString path) = 0;
};

}  // namespace zelmo
