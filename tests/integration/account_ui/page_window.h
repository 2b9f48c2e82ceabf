#pragma once
// Windows for the account pages' tests: a page alone in a window with its overlay host, and the
// screenshots kept under the build directory's "screenshots/account".

#include "presentation/widgets/overlay_host.h"
#include "support/event_loop.h"

#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zelmo::test {

// The page alone in a window of that size, as a narrow window shows a pushed page.
inline std::unique_ptr<QWidget> showAlone(QWidget* page, int width, int height = 760)
{
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    root->resize(width, height);
    new OverlayHost(root.get());
    root->show();
    drainEvents();
    return root;
}

inline void saveScreenshot(QWidget* w, const QString& name)
{
    const QString dir = QStringLiteral(ZELMO_BINARY_DIR) + QStringLiteral("/screenshots/account");
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

}  // namespace zelmo::test
