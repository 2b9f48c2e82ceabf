/*
 * Turns the reason for a refused server address into a localized message and shows it in a modal
 * box. The call blocks until the box is closed, by the user or, with closeAtOnce, by a queued
 * call.
 */
#include "start_refusal.h"

#include "core/locale/locale_service.h"
#include "texts/l10n/app_localizations.h"

#include <QAbstractButton>
#include <QLocale>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace zelmo {

void showStartRefusal(const AppConfig::OriginRefusal& refusal, const QString& origin, bool closeAtOnce)
{
    // No settings are read yet: the system's language, English where there is none of ours.
    const AppLocalizations texts =
        AppLocalizations::load(LocaleId(LocaleService::startLanguage(std::nullopt, QLocale::system().name())));
    QString text;
    switch (refusal.reason) {
    case AppConfig::OriginRefusal::Reason::notAnAddress: text = texts.serverAddressInvalid(origin); break;
    case AppConfig::OriginRefusal::Reason::notHttps: text = texts.serverAddressNeedsHttps(origin); break;
    case AppConfig::OriginRefusal::Reason::plainHttp: text = texts.serverAddressPlainHttp(origin); break;
    }
    QMessageBox box(QMessageBox::Critical, texts.startRefusedTitle(), text, QMessageBox::Close);
    // The origin is part of the text; as plain text, markup in it is shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Close)->setText(texts.closeButton());
    if (closeAtOnce) {
        // The zero timer can fire only once exec() runs its event loop, so it must be queued
        // before that call.
        QTimer::singleShot(0, &box, [&box] {
            QTextStream(stdout) << "Zelmo message shown: " << box.windowTitle() << ": " << box.text() << Qt::endl;
            box.close();
        });
    }
    box.exec();
}

}  // namespace zelmo
