#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelmo {

class CodeScanner {
public:
    virtual ~CodeScanner() = default;
    virtual bool hasCamera() const = 0;
    // The scanned text, or nullopt when cancelled.
    virtual QCoro::Task<std::optional<QString>> scan() = 0;
};

}  // namespace zelmo
