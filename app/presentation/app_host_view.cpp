#include "presentation/app_host_view.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmo {

AppHostView::AppHostView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appHostView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QTimer::singleShot(0, this, &AppHostView::start);
}

void AppHostView::start()
{
    if (m_started)
        return;
    m_started = true;
    auto* placeholder = new QLabel(QStringLiteral("Zelmo"), this);
    placeholder->setObjectName(QStringLiteral("rootPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    layout()->addWidget(placeholder);
    Q_EMIT started();
}

}  // namespace zelmo
