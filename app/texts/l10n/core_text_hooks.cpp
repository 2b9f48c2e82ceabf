// Core sits below the texts and reaches them only through these hooks, installed as the library
// loads so every program and test that links it gets the same texts without a set-up call.

#include "core/layout/right_panel_controller.h"
#include "core/locale/locale_service.h"
#include "core/navigation/back_navigation.h"
#include "texts/l10n/app_localizations.h"

namespace zelmo {

namespace {

void loadTexts(const QString& code)
{
    AppLocalizations::load(LocaleId(code));
}

QString emptyPaneText()
{
    return AppLocalizations::current().selectChatOrSection();
}

QString backText()
{
    return AppLocalizations::current().backTooltip();
}

[[maybe_unused]] const bool kInstalled = [] {
    LocaleService::setTextsLoader(&loadTexts);
    EmptyPanePage::setTextSource(&emptyPaneText);
    BackButton::setTextSource(&backText);
    return true;
}();

}  // namespace

}  // namespace zelmo
