#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QObject>

#include <memory>
#include <vector>

namespace zelmo::test {

// Checks every model under root against the item-model contract on each change it signals;
// a breach aborts the test.
inline std::vector<std::unique_ptr<QAbstractItemModelTester>> testModelsUnder(QObject* root)
{
    std::vector<std::unique_ptr<QAbstractItemModelTester>> out;
    for (QAbstractItemModel* model : root->findChildren<QAbstractItemModel*>())
        out.push_back(
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    return out;
}

}  // namespace zelmo::test
