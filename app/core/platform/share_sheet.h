/*
 * Interface for handing a text and its subject over asynchronously, without reporting an outcome.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace zelmo {

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<> share(QString text, QString subject) = 0;
};

}  // namespace zelmo
