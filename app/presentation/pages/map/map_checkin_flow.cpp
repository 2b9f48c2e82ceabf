/*
 * Runs a check-in from the device's position purely through the given callbacks. checkIn finds the
 * position, marks its cell, collects the loaded chats that own the cell and splits them by
 * membership, then opens the check-in dialog or the offer to join; it returns early where a step
 * settles the outcome. runMapCheckin wraps it, reports exceptions and does the common reset.
 */
#include "presentation/pages/map/map_checkin_flow.h"

#include "core/errors/app_exception.h"
#include "core/platform/location_service.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/map/map_rules.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/map/device_position.h"
#include "presentation/widgets/overlay_host.h"

#include <QWidget>

namespace zelmo {

namespace {

// A snack bar in the theme's colour.
SnackBar plain(QString text)
{
    SnackBar bar;
    bar.text = std::move(text);
    return bar;
}

// What the flow ended with before the common reset.
QCoro::Task<> checkIn(MapCheckinEffects fx)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto located = permittedPosition(fx.location, true);
    const std::optional<Position> position = co_await std::move(located);
    if (!position) {
        if (fx.pageAlive())
            fx.showSnackBar(plain(l10n.checkinLocationError()));
        co_return;
    }
    const LatLng cell = mapgrid::snapToCell({position->latitude, position->longitude});
    if (fx.pageAlive())
        fx.setCheckinCell(mapgrid::cellPolygon(cell));

    QList<Chat> candidates;
    // The page may have gone while the position was awaited, so its chats are read only after
    // asking again.
    if (fx.pageAlive()) {
        for (const Chat& chat : fx.loadedChats())
            if (mapgrid::chatHasCell(chat, cell))
                candidates.append(chat);
    } else {
        co_return;
    }
    if (candidates.isEmpty()) {
        fx.showSnackBar(plain(l10n.checkinNoChatInSquare()));
        co_return;
    }

    const QList<Chat> mine = co_await fx.userChats();
    const CheckinCandidates split = splitByMembership(candidates, mine);
    if (!split.members.isEmpty()) {
        // Arguments are bound outside co_await: g++ 12 destroys temporaries there twice.
        auto dialog = fx.checkinDialog(split.members, position->latitude, position->longitude);
        const bool done = co_await std::move(dialog);
        if (done && fx.pageAlive())
            fx.showSnackBar(SnackBar::success(l10n.checkinSuccessful()));
        co_return;
    }
    // first() needs an entry: candidates is not empty here and none of them is a member, so they
    // are expected among the others.
    const Chat first = split.others.first();
    auto ask = fx.joinDialog(first);
    const bool join = co_await std::move(ask);
    if (join && fx.pageAlive())
        fx.openChat(first);
}

}  // namespace

QCoro::Task<> runMapCheckin(MapCheckinEffects effects)
{
    try {
        auto flow = checkIn(effects);
        co_await std::move(flow);
    } catch (...) {
        if (effects.pageAlive())
            effects.showSnackBar(SnackBar::failure(AppLocalizations::current().checkinError(currentFailureText())));
    }
    // Placed after the try block, so early returns and exceptions in checkIn both lead here.
    if (effects.pageAlive()) {
        effects.setCheckinCell(std::nullopt);
        effects.finished();
    }
}

}  // namespace zelmo
