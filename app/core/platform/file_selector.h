#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelmo {

class FileSelector {
public:
    virtual ~FileSelector() = default;
    // Path of the chosen file, or nullopt when cancelled. Filters like "Images (*.png *.jpg)".
    virtual QCoro::Task<std::optional<QString>> openFile(QStringList filters) = 0;
};

}  // namespace zelmo
