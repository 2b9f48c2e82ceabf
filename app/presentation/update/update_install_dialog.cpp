/*
 * Builds the install dialog as one column: a title, the scrolling notes and a row of buttons. Skip
 * and later both end by closing the dialog through OverlayHost, and skip first tells the service
 * to pass over this version. Install hands the downloaded file's path to the service in a detached
 * coroutine, so the dialog stays usable meanwhile and may even be closed before the answer
 * arrives.
 */
#include "presentation/update/update_install_dialog.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/scroll_form_page.h"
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
    column->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::lg);
    column->setSpacing(Spacing::lg);
    // Uses m_version, since the version parameter was already moved from in the initializer list.
    auto* title = new QLabel(AppLocalizations::current().updateReady(m_version), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    Theme::setTextRole(title, Theme::TextRole::headlineSmall);
    column->addWidget(title);
    // Stretch 1 gives the notes the spare height, while the title and buttons keep their own.
    column->addWidget(buildNotes(releaseNotes), 1);
    column->addLayout(buildActions(required));
}

QWidget* UpdateInstallDialog::buildNotes(const QString& releaseNotes)
{
    const ScrollColumn notesColumn = makeScrollColumn(this);
    // A line of the notes that cannot wrap scrolls sideways.
    notesColumn.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* body = new QLabel(AppLocalizations::current().updateInstallNote(), notesColumn.body);
    body->setWordWrap(true);
    notesColumn.column->addWidget(body);
    if (!releaseNotes.isEmpty()) {
        notesColumn.column->addSpacing(Spacing::md);
        auto* notes = new QLabel(releaseNotes, notesColumn.body);
        notes->setObjectName(QStringLiteral("releaseNotes"));
        // Plain text shows the notes as written; by default QLabel would render text that looks
        // like markup as rich text.
        notes->setTextFormat(Qt::PlainText);
        notes->setWordWrap(true);
        Theme::setTextRole(notes, Theme::TextRole::bodyCompact);  // 13
        notesColumn.column->addWidget(notes);
    }
    // Takes up the leftover height, so short notes stay at the top instead of spreading out.
    notesColumn.column->addStretch(1);
    return notesColumn.scroll;
}

QHBoxLayout* UpdateInstallDialog::buildActions(bool required)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // For a required update m_skip and m_later stay null, so callers of skipButton() and
    // laterButton() must expect null.
    if (!required) {
        m_skip = new QPushButton(l10n.updateSkip(), this);
        m_skip->setObjectName(QStringLiteral("skipButton"));
        m_skip->setFlat(true);
        // The dialog does not own the service. If it is gone, the click still closes the dialog
        // but no skip is recorded.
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
    Theme::setVariant(m_install, Theme::ButtonVariant::filled);
    connect(m_install, &QPushButton::clicked, this,
            [this] { detached(installOrSayWhy(), QStringLiteral("install update")); });
    actions->addWidget(m_install);
    return actions;
}

// Nothing could open the installer: say so and where the file is, the dialog stays.
QCoro::Task<> UpdateInstallDialog::installOrSayWhy()
{
    QPointer<AppUpdateService> service = m_service;
    if (!service)
        co_return;
    // Taken before the wait, because afterwards it is the way to tell whether this dialog still
    // exists; no member may be touched until it has been checked.
    auto alive = guard(this);
    // A local copy lives in the coroutine frame, so the path outlasts the dialog if that is closed
    // while install runs.
    const QString path = m_path;
    const bool opened = co_await service->install(path);
    if (!alive || opened)
        co_return;
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnackBar(SnackBar::failure(AppLocalizations::current().updateOpenFailed(path)));
}

}  // namespace zelmo
