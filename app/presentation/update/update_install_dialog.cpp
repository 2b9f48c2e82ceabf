#include "presentation/update/update_install_dialog.h"

#include "core/async/detached.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/widgets/overlay_host.h"
#include "services/update/app_update_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelmo {

UpdateInstallDialog::UpdateInstallDialog(QString version, QString releaseNotes, QString installerPath, bool required,
                                         AppUpdateService* service, QWidget* parent)
    : QWidget(parent), m_version(std::move(version)), m_path(std::move(installerPath)), m_service(service)
{
    setObjectName(QStringLiteral("updateInstallDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    const AppLocalizations l10n = AppLocalizations::of(this);
    auto* title = new QLabel(l10n.updateReady(m_version), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    auto* body = new QLabel(l10n.updateInstallNote(), content);
    body->setWordWrap(true);
    contentColumn->addWidget(body);
    if (!releaseNotes.isEmpty()) {
        contentColumn->addSpacing(12);
        auto* notes = new QLabel(releaseNotes, content);
        notes->setObjectName(QStringLiteral("releaseNotes"));
        notes->setTextFormat(Qt::PlainText);
        notes->setWordWrap(true);
        QFont notesFont = notes->font();
        notesFont.setPointSize(13);
        notes->setFont(notesFont);
        contentColumn->addWidget(notes);
    }
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    if (!required) {
        m_skip = new QPushButton(l10n.updateSkip(), this);
        m_skip->setObjectName(QStringLiteral("skipButton"));
        m_skip->setFlat(true);
        connect(m_skip, &QPushButton::clicked, this, [this] {
            if (m_service)
                m_service->skipVersion(m_version);
            OverlayHost::close(this);
        });
        m_later = new QPushButton(l10n.updateLater(), this);
        m_later->setObjectName(QStringLiteral("laterButton"));
        m_later->setFlat(true);
        connect(m_later, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
        actions->addWidget(m_skip);
        actions->addWidget(m_later);
    }
    m_install = new QPushButton(l10n.updateInstallNow(), this);
    m_install->setObjectName(QStringLiteral("installButton"));
    m_install->setDefault(true);
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (m_service)
            detached(m_service->install(m_path), QStringLiteral("install update"));
    });
    actions->addWidget(m_install);
    column->addLayout(actions);
}

}  // namespace zelmo
