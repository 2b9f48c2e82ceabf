/*
 * Carries an update from the check to the install dialog. offerUpdate asks the service for an
 * offer and hands it to runDesktopFlow, which downloads the installer and then shows either the
 * install dialog or the failure dialog. Try again in the failure dialog enters runDesktopFlow
 * afresh with the same offer. The service and the context widget are held as QPointer because
 * either can be destroyed while a coroutine waits.
 */
#include "presentation/update/update_flow.h"

#include "core/async/detached.h"
#include "core/locale/locale_service.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/update/update_install_dialog.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <chrono>

namespace zelmo {

namespace {

// The download did not start or did not finish: say so, and offer to try again or, unless the
// update is required, to skip this version. Tapping outside closes it (try again next run).
void showDownloadFailed(QPointer<AppUpdateService> service, QPointer<QWidget> context, UpdateOffer offer)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return;
    // The downloading text is built again below to recognise its snack bar, so a bar with another
    // message stays up.
    const AppLocalizations l10n = AppLocalizations::current();
    // "Downloading update …" must not stay up under the news that nothing downloaded.
    if (host->currentSnackBarText() == l10n.updateDownloading(offer.version))
        host->hideCurrentSnackBar();
    auto* dialog = new AlertDialogContent(l10n.updateDownloadFailed(offer.version), l10n.updateDownloadFailedNote());
    dialog->setObjectName(QStringLiteral("updateDownloadFailed"));
    if (!offer.required) {
        dialog->addAction(l10n.updateSkip(), false, [dialog, service, version = offer.version] {
            if (service)
                service->skipVersion(version);
            OverlayHost::close(dialog);
        });
    }
    // The lambda keeps its own copy of the offer, since the click comes after this function has
    // returned. A retry that fails again opens a new dialog.
    dialog->addAction(l10n.updateTryAgain(), true, [dialog, service, context, offer] {
        OverlayHost::close(dialog);
        detached(runDesktopFlow(service, context, offer), QStringLiteral("update retry"));
    });
    detached(host->showDialog(dialog), QStringLiteral("update download failed dialog"));
}

}  // namespace

QCoro::Task<> offerUpdate(QPointer<AppUpdateService> service, QPointer<QWidget> context)
{
    if (!service)
        co_return;
    const QString language = LocaleService::instance().current();
    const std::optional<UpdateOffer> offer = co_await service->checkForUpdate(language);
    // Checked after the wait, as both objects may have gone during it. No offer ends the flow
    // without a message.
    if (!service || !offer || !context)
        co_return;
    co_await runDesktopFlow(service, context, *offer);
}

QCoro::Task<> runDesktopFlow(QPointer<AppUpdateService> service, QPointer<QWidget> context, UpdateOffer offer)
{
    if (!service)
        co_return;
    if (OverlayHost* host = OverlayHost::of(context)) {
        SnackBar bar;
        bar.text = AppLocalizations::current().updateDownloading(offer.version);
        bar.duration = std::chrono::milliseconds(4000);
        host->showSnackBar(std::move(bar));
    }
    const QString url = offer.url;
    const std::optional<QString> path = co_await service->downloadInstaller(url);
    if (!service || !context)
        co_return;
    // Looked up anew, because the host found before the download may no longer exist.
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return;
    if (!path) {
        showDownloadFailed(service, context, std::move(offer));
        co_return;
    }
    auto* dialog = new UpdateInstallDialog(offer.version, offer.releaseNotes, *path, offer.required, service.data());
    OverlayHost::DialogOptions options;
    // With required true the barrier cannot dismiss the dialog, which then has no skip or later
    // button either.
    options.barrierDismissible = !offer.required;
    detached(host->showDialog(dialog, options), QStringLiteral("update dialog"));
}

}  // namespace zelmo
