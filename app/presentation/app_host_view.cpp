#include "presentation/app_host_view.h"

#include "core/async/detached.h"
#include "core/theme/theme.h"
#include "presentation/bootstrap.h"
#include "presentation/my_app.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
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
    if (m_starting)
        return;
    m_starting = true;
    detached(bootstrap(defaultStartupSteps(this)), QStringLiteral("start-up"));
}

void AppHostView::runApp(std::optional<QString> initialLink)
{
    if (m_started || m_failed)
        return;
    m_app = new MyApp(std::move(initialLink), this);
    layout()->addWidget(m_app);
    m_started = true;
    Q_EMIT started();
}

void AppHostView::showStartFailure(QString reason)
{
    if (m_started || m_failed)
        return;
    m_failed = true;
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("startFailurePage"));
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* title = new QLabel(page);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setText(QStringLiteral("Zelmo cannot start: its local data store could not be opened."));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    column->addWidget(title);
    auto* detail = new QLabel(page);
    detail->setObjectName(QStringLiteral("startFailureReason"));
    detail->setTextFormat(Qt::PlainText);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    detail->setText(reason);
    column->addWidget(detail);
    auto* quit = new QPushButton(QStringLiteral("Quit"), page);
    Theme::setVariant(quit, Theme::ButtonVariant::filled);
    connect(quit, &QPushButton::clicked, page, [] { QCoreApplication::exit(1); });
    column->addWidget(quit, 0, Qt::AlignHCenter);
    column->addStretch();
    layout()->addWidget(page);
    Q_EMIT startFailure();
}

}  // namespace zelmo
