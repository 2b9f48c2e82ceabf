/*
 * Holds the decisions behind the territory map as free functions without state: time texts,
 * allowed actions, selection, colours, bounds, hit testing and whether a live change matters.
 * Results depend on the arguments, apart from the local time zone used for dates and clock times.
 * Several functions build on each other: the level colour starts from the emblem colour, and the
 * selection test excludes the square that stands for no selection. Coordinates in vertex lists are
 * latitude first, then longitude.
 */
#include "presentation/pages/territory/territory_rules.h"

#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "core/utils/text_rules.h"
#include "texts/l10n/app_localizations.h"

#include <QPolygonF>

#include <cmath>

namespace zelmo {

namespace {
constexpr qint64 kSecondUs = 1'000'000;
constexpr qint64 kMinuteUs = 60 * kSecondUs;
constexpr qint64 kHourUs = 60 * kMinuteUs;
// A day is 86,400,000,000 microseconds, more than 32 bits can hold, hence qint64 throughout.
constexpr qint64 kDayUs = 24 * kHourUs;

}  // namespace

QString territoryDateText(const DateTime& time)
{
    const DateTime local = time.toLocal();
    return twoDigits(local.day()) + QLatin1Char('.') + twoDigits(local.month()) + QLatin1Char('.') +
           QString::number(local.year());
}

QString territoryTimeText(const AppLocalizations& l10n, const DateTime& time, const DateTime& now)
{
    // Positive when the time lies ahead. The largest whole unit wins and the rest is dropped: 49
    // hours ahead shows the date, 119 minutes ahead shows 1 hour. Times less than a second ahead
    // count as past, which show the clock time for up to a day and the date after that.
    const qint64 d = time.differenceMicroseconds(now);
    if (d >= kSecondUs) {
        if (d / kDayUs > 0)
            return l10n.daysUntilDate(territoryDateText(time));
        if (d / kHourUs > 0)
            return l10n.hoursShort(int(d / kHourUs));
        return l10n.minutesShort(int(d / kMinuteUs));
    }
    if (-d < kDayUs) {
        const DateTime local = time.toLocal();
        return twoDigits(local.hour()) + QLatin1Char(':') + twoDigits(local.minute());
    }
    return territoryDateText(time);
}

QColor territoryChatColor(const Chat& chat)
{
    return parseHexColor(chat.color()).value_or(AppColors::defaultChat);
}

std::vector<TerritoryAction> territoryActions(const TerritorySquare& square)
{
    // The checks are independent, so one square can offer several actions, in this order. An
    // attack already under way rules out another.
    std::vector<TerritoryAction> out;
    if (square.isOwned())
        out.push_back(TerritoryAction::upgrade);
    if (square.canAdd())
        out.push_back(TerritoryAction::add);
    if (square.isAttackable() && !square.isUnderAttack())
        out.push_back(TerritoryAction::attack);
    return out;
}

bool showsTerritoryActions(const TerritorySquare& square, bool isOwner)
{
    return isOwner && !territoryActions(square).empty();
}

TerritorySquare clearingSquare()
{
    return TerritorySquare();
}

bool isClearingSquare(const TerritorySquare& square)
{
    // Coordinates (0, 0) are reserved to mean no selection. This matches clearingSquare only as
    // long as a default-built square has both at zero.
    return square.latitude() == 0 && square.longitude() == 0;
}

bool isSelectedSquare(const std::optional<TerritorySquare>& selected, const TerritorySquare& square)
{
    // Compares coordinates exactly and ignores other fields, so a reloaded square stays selected
    // even if its level or owner changed.
    return selected && !isClearingSquare(*selected) && selected->latitude() == square.latitude() &&
           selected->longitude() == square.longitude();
}

std::optional<LatLngBounds> territoryBounds(const Chat& chat, const QList<TerritorySquare>& squares)
{
    std::vector<LatLng> points;
    for (const Ring& ring : chat.polygon())
        for (const QList<double>& p : ring)
            if (p.size() >= 2)
                points.push_back({p.at(0), p.at(1)});
    for (const TerritorySquare& s : squares)
        for (const QList<double>& v : s.vertices())
            if (v.size() >= 2)
                points.push_back({v.at(0), v.at(1)});
    // fromPoints is never given an empty list; the caller gets no bounds instead.
    if (points.empty())
        return std::nullopt;
    return LatLngBounds::fromPoints(points);
}

SquareLookKind territorySquareLook(const TerritorySquare& square)
{
    // The order sets the priority: an attack hides immunity, and immunity hides that the square is
    // attackable.
    if (square.isUnderAttack())
        return SquareLookKind::attacked;
    if (square.hasActiveImmunity())
        return SquareLookKind::immune;
    return square.isAttackable() ? SquareLookKind::attackable : SquareLookKind::claimable;
}

QString territoryEmblemColor(const TerritorySquare& square)
{
    if (square.isAttackable() || square.chatId())
        return square.chatColor().value_or(QString(EmblemColors::enemy));
    return QString(square.hasActiveImmunity() ? EmblemColors::immune : EmblemColors::freeSquare);
}

QColor territoryLevelColor(const TerritorySquare& square, const QColor& viewedChatColor)
{
    if (square.isOwned())
        return viewedChatColor;
    return parseHexColor(territoryEmblemColor(square)).value_or(QColor(EmblemColors::enemy));
}

QColor territoryLevelTextColor(const QColor& fill)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance =
        0.2126 * linear(fill.redF()) + 0.7152 * linear(fill.greenF()) + 0.0722 * linear(fill.blueF());
    // White's contrast ratio is 1.05 / (luminance + 0.05).
    return 1.05 / (luminance + 0.05) < 3.0 ? QColor(Qt::black) : QColor(Qt::white);
}

std::optional<TerritorySquare> territorySquareAt(const QList<TerritorySquare>& squares, const LatLng& position)
{
    // Longitude is x and latitude is y, here and in the outline below; both must be swapped the
    // same way.
    const QPointF at(position.longitude, position.latitude);
    for (const TerritorySquare& s : squares) {
        QPolygonF outline;
        for (const QList<double>& v : s.vertices())
            if (v.size() >= 2)
                outline.append(QPointF(v.at(1), v.at(0)));
        // With fewer than three usable vertices there is no area to test, so a box of 0.005
        // degrees to each side of the square's coordinates is used. If squares overlap, the first
        // in the list wins.
        const bool inside = outline.size() >= 3 ? outline.containsPoint(at, Qt::OddEvenFill)
                                                : std::abs(s.latitude() - position.latitude) <= 0.005 &&
                                                      std::abs(s.longitude() - position.longitude) <= 0.005;
        if (inside)
            return s;
    }
    return std::nullopt;
}

bool territoryChangeConcerns(const TerritoryChange& change, const Chat& chat, const QList<TerritorySquare>& squares)
{
    if (change.chatIds.contains(chat.id()))
        return true;
    for (const TerritorySquare& s : squares) {
        if (s.chatId() && change.chatIds.contains(s.chatId()->toLongLong()))
            return true;
        // Coordinates match with a tolerance: 10.0004 against 10.0 differs by 0.0004 and counts,
        // provided the longitude is as close. A change lacking either coordinate can match only by
        // chat id.
        if (change.lat && change.lng && std::abs(s.latitude() - *change.lat) < 0.001 &&
            std::abs(s.longitude() - *change.lng) < 0.001)
            return true;
    }
    return false;
}

}  // namespace zelmo
