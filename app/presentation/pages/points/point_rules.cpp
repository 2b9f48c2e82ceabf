/*
 * Turns point data into answers the point pages can show: who sees which control, what a renewal
 * gives, how numbers and dates read, and which links may be opened. The functions keep no state
 * between calls, so the result depends on the arguments, apart from the local time zone used by
 * formatPointDateTime. Small helpers feed larger ones: isPointOwner decides pointControls,
 * formatCoordinate builds formatLatLng, and linear prepares each channel for contrastColor. Input
 * that cannot make a link comes back as nullopt, while an unknown category gets a default style.
 */
#include "presentation/pages/points/point_rules.h"

#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "core/utils/text_rules.h"

#include <QLocale>

#include <cmath>

namespace zelmo {

bool isPointIdReference(const QString& reference)
{
    // The loop below would let an empty string through as all digits, so it is turned away first.
    if (reference.isEmpty())
        return false;
    // Compared with '0' to '9' directly because QChar::isDigit also accepts digits of other
    // scripts.
    for (QChar c : reference)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool isWithinCheckinRadius(double distanceMetres)
{
    return distanceMetres <= kPointCheckinRadiusMetres;
}

DateTime renewedPaidUntil(const std::optional<DateTime>& expiresAt, const DateTime& now)
{
    // Time still paid for is kept: with now at 1 June, an expiry of 10 June gives 10 July, while
    // one of 20 May gives 1 July.
    const DateTime from = expiresAt && expiresAt->isAfter(now) ? *expiresAt : now;
    return from.addDays(30);
}

qint64 pointRenewalPrice(const Point& point)
{
    // A renewal cost of 0 is a set value and stays 0; the monthly cost steps in only when none is
    // set.
    return point.renewalCost().value_or(point.monthlyCost());
}

namespace {

}  // namespace

QString formatPointDateTime(const DateTime& time)
{
    // Converted before the parts are read, since the local day, month or year can differ from the
    // stored one.
    const DateTime t = time.toLocal();
    return twoDigits(t.day()) + u'.' + twoDigits(t.month()) + u'.' + QString::number(t.year()) + u' ' +
           twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

QString formatCoordinate(double value)
{
    // QString::number ignores the user's locale, which keeps the decimal point from turning into a
    // comma.
    return QString::number(value, 'f', 4);
}

QString formatRating(double value)
{
    return QString::number(value, 'f', 1);
}

QString formatLatLng(double latitude, double longitude)
{
    return formatCoordinate(latitude) + QStringLiteral(", ") + formatCoordinate(longitude);
}

bool isPointOwner(const std::optional<qint64>& viewerId, const Point& point)
{
    return viewerId.has_value() && *viewerId == point.ownerId();
}

PointControls pointControls(const std::optional<qint64>& viewerId, const Point& point, bool hasActiveEvent)
{
    const bool owner = isPointOwner(viewerId, point);
    PointControls c;
    c.scan = owner && hasActiveEvent;
    c.edit = owner;
    c.renew = owner;
    // A viewer whose id is unknown counts as not the owner, so favorite and report show for them
    // too.
    c.favorite = !owner;
    c.report = !owner;
    return c;
}

std::optional<QUrl> websiteLink(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Text without a scheme is refused here rather than completed, and so is an http address that
    // names no host.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> phoneLink(const QString& number)
{
    QString dial;
    bool digit = false;
    for (QChar c : number) {
        if (c.isSpace())
            continue;  // spaces only group the digits
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c != u'+' && c != u'-' && c != u'(' && c != u')' && c != u'.')
            return std::nullopt;
        dial += c;
    }
    // A plus may only lead: lastIndexOf gives -1 for none and 0 for a leading one. Spaces are
    // already gone, so "+1 (23) 4-5" passes as "+1(23)4-5", while "1+2" and "()" are refused.
    if (!digit || dial.lastIndexOf(u'+') > 0)
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(dial);
    return url;
}

QUrl directionsLink(double latitude, double longitude, const QString& name)
{
    // Built encoded, so no character of the name can end its value early.
    const QByteArray destination = QString::number(latitude, 'g', QLocale::FloatingPointShortest).toLatin1() + ',' +
                                   QString::number(longitude, 'g', QLocale::FloatingPointShortest).toLatin1();
    return QUrl::fromEncoded("https://www.google.com/maps/dir/?api=1&destination=" + destination +
                                 "&destination_place_id=" + QUrl::toPercentEncoding(name),
                             QUrl::StrictMode);
}

QString pointShareLink(const QString& serverOrigin, const QString& username)
{
    return serverOrigin + u'/' + username;
}

namespace {

double linear(double channel)
{
    // Undoes the sRGB gamma curve, as the luminance weights apply to linear light; very dark
    // channels use the straight part.
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

QColor contrastColor(const QColor& background)
{
    // The weights add up to 1, so the result runs from 0 to 1. Pure green gives 0.7152 and gets
    // black text, pure red gives 0.2126 and gets white.
    const double luminance =
        0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF()) + 0.0722 * linear(background.blueF());
    return luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

FavoriteState favoriteAfterToggle(const FavoriteToggle& answer, const FavoriteState& current)
{
    // An empty answer on {false, 5} gives {true, 5}: the count is not adjusted to match the
    // flipped flag.
    return {answer.favorite.value_or(!current.favorite), answer.count.value_or(current.count)};
}

PointCategoryStyle pointCategoryStyle(const QString& category)
{
    struct Row {
        const char* category;
        uint icon;
        const QColor* color;  // none: grey
    };
    static const Row rows[] = {
        {"shop", MaterialIcons::shoppingBasket, &AppColors::seed},
        {"cafe", MaterialIcons::localCafe, &AppColors::warning},
        {"restaurant", MaterialIcons::localCafe, &AppColors::warning},
        {"autoshop", MaterialIcons::localGasStation, &AppColors::success},
        {"barbershop", MaterialIcons::contentCut, &AppColors::purple},
        {"pharmacy", MaterialIcons::localPharmacy, &AppColors::failure},
        {"clinic", MaterialIcons::localHospital, nullptr},
        {"school", MaterialIcons::school, nullptr},
        {"park", MaterialIcons::park, nullptr},
        {"gym", MaterialIcons::fitnessCenter, nullptr},
        {"cinema", MaterialIcons::movie, nullptr},
        {"hotel", MaterialIcons::hotel, nullptr},
        {"bank", MaterialIcons::accountBalance, nullptr},
        {"post_office", MaterialIcons::localPostOffice, nullptr},
        {"library", MaterialIcons::localLibrary, nullptr},
        {"museum", MaterialIcons::museum, nullptr},
        {"theater", MaterialIcons::theaterComedy, nullptr},
        {"market", MaterialIcons::localGroceryStore, nullptr},
        {"service", MaterialIcons::build, nullptr},
    };
    // The match is exact and case-sensitive, so "Shop" falls through to the default below.
    for (const Row& r : rows)
        if (category == QLatin1String(r.category))
            return {r.icon, r.color ? *r.color : AppColors::grey};
    return {MaterialIcons::store, AppColors::grey};
}

QString pointChatReference(const Point& point)
{
    const std::optional<QString>& username = point.chatUsername();
    return username && !username->isEmpty() ? *username : QString::number(point.chatId());
}

}  // namespace zelmo
