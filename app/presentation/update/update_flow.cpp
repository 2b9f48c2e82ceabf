#include "presentation/update/update_flow.h"

#include "core/async/detached.h"
#include "core/locale/locale_service.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/update/update_install_dialog.h"
#include "presentation/widgets/overlay_host.h"

#include <chrono>

namespace zelmo {

QCoro::Task<> offerUpdate(QPointer<AppUpdateService> service, QPointer<QWidget> context)
{
    if (!service)
        co_return;
    const QString language = LocaleService::instance().current();
    const std::optional<UpdateOffer> offer = co_await service->checkForUpdate(language);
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
        bar.text = AppLocalizations::of(context).updateDownloading(offer.version);
        bar.duration = std::chrono::milliseconds(4000);
        host->showSnackBar(std::move(bar));
    }
    const QString url = offer.url;
    const std::optional<QString> path = co_await service->downloadInstaller(url);
    if (!service || !path || !context)
        co_return;
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return;
    auto* dialog =
        new UpdateInstallDialog(offer.version, offer.releaseNotes, *path, offer.required, service.data());
    OverlayHost::DialogOptions options;
    options.barrierDismissible = !offer.required;
    detached(host->showDialog(dialog, options), QStringLiteral("update dialog"));
}

}  // namespace zelmo
