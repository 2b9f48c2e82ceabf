/*
 * Turns what a user types into the values a point is saved with, and derives costs, messages and
 * grid cells from plain inputs. These are free functions without shared mutable state, so a form
 * can call them on each keystroke. Editing runs in a circle: a Point becomes PointEditValues, the
 * form changes those, and they become a PointUpdate. The website rule sits under both the cost and
 * the update, so a change to it moves the price as well as the saved text.
 */
#include "presentation/pages/point_edit/point_form_rules.h"

#include "core/utils/color_utils.h"
#include "domain/entities/point.h"
#include "presentation/pages/points/point_rules.h"
#include "texts/l10n/app_localizations.h"

#include <QRegularExpression>

#include <cmath>

namespace zelmo {

// The tag is normalised before it is compared, so "my tag" is stored as "#mytag" and a later "#my
// tag" is refused as a duplicate. The list stays untouched whenever the result is false.
bool addPointTag(QStringList& tags, const QString& typed)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString tag = typed.trimmed();
    tag.remove(whitespace);
    // Emptiness has to be tested before the "#" goes on, since no tag is empty afterwards.
    if (tag.isEmpty() || tags.size() >= kMaxPointTags)
        return false;
    if (!tag.startsWith(QLatin1Char('#')))
        tag.prepend(QLatin1Char('#'));
    // The comparison is exact, so "#Cafe" and "#cafe" count as two tags.
    if (tags.contains(tag))
        return false;
    tags.append(tag);
    return true;
}

std::optional<QString> websiteAddress(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return QString();
    static const QRegularExpression space(QStringLiteral("\\s"));
    if (text.contains(space))
        return std::nullopt;
    // "name:" that is not a host and port names a scheme: only the web's two are written out.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d+(?:[/?#]|$))"));
    QString address = text;
    if (const QRegularExpressionMatch m = scheme.match(text); m.hasMatch()) {
        // Group 1 is the name without its colon, while capturedLength() includes the colon, so the
        // "//" test starts right behind it and "http:kiosk.example" is refused.
        const QString name = m.captured(1).toLower();
        if ((name != QLatin1String("http") && name != QLatin1String("https")) ||
            !text.mid(m.capturedLength()).startsWith(QLatin1String("//")))
            return std::nullopt;
    } else {
        address.prepend(QStringLiteral("https://"));
    }
    // The dot tests refuse "localhost", ".example" and "example.", whether or not a scheme was
    // typed.
    const std::optional<QUrl> link = websiteLink(address);
    if (!link || !link->host().contains(QLatin1Char('.')) || link->host().startsWith(QLatin1Char('.')) ||
        link->host().endsWith(QLatin1Char('.')))
        return std::nullopt;
    return address;
}

// A refused website adds nothing, just like a blank one. A phone, a valid website and 3 tags, with
// both switches on, give 5.
qint64 pointExtraCost(bool phoneOn, const QString& phone, bool websiteOn, const QString& website, qint64 tagCount)
{
    qint64 extra = tagCount;
    if (phoneOn && !phone.trimmed().isEmpty())
        ++extra;
    if (websiteOn && !websiteAddress(website).value_or(QString()).isEmpty())
        ++extra;
    return extra;
}

qint64 pointMonthlyCost(qint64 baseCost, qint64 commission, bool phoneOn, const QString& phone, bool websiteOn,
                        const QString& website, qint64 tagCount)
{
    return baseCost + commission + pointExtraCost(phoneOn, phone, websiteOn, website, tagCount);
}

QString pointDeletionText(const std::optional<PointDeletionTerms>& terms)
{
    const AppLocalizations l10n = AppLocalizations::current();
    QStringList lines{l10n.deletePointQuestion()};
    // Unknown terms count as someone else's chat here, so the penalty is mentioned unless
    // ownership is certain.
    if (!terms || !terms->ownsChat)
        lines << l10n.deletePointPenalty();
    lines << l10n.deletePointNoRefund();
    QString text = lines.join(QLatin1Char(' '));
    if (!terms)
        text += QStringLiteral("\n\n") + l10n.pointEventsRefunded();
    else if (terms->eventBanks > 0)
        text += QStringLiteral("\n\n") + l10n.pointEventsRefundAmount(terms->eventBanks);
    return text;
}

SquareQueryBounds pointSquaresQueryBounds(double north, double south, double east, double west)
{
    // A span of 0.005, from 10 to 10.005, becomes 9.99 to 10.015. Each axis is widened on its own.
    if (north - south < 0.02) {
        south -= 0.01;
        north += 0.01;
    }
    if (east - west < 0.02) {
        west -= 0.01;
        east += 0.01;
    }
    // The struct's order is south, west, north, east, which differs from the parameters' order.
    return {south, west, north, east};
}

// Matches case-sensitive fragments, and the first hit wins: a reason with both "permission" and
// "reputation" gives the permission text. An unrecognised reason is shown as it came.
QString pointRefusalText(const QString& reason)
{
    const AppLocalizations l10n = AppLocalizations::current();
    if (reason.contains(QLatin1String("not allowed")))
        return l10n.pointNotAllowedInChat();
    if (reason.contains(QLatin1String("permission")))
        return l10n.pointNoPermission();
    if (reason.contains(QLatin1String("reputation")))
        return l10n.pointReputationTooLow();
    return reason;
}

QString pointColorToHex(const QColor& color)
{
    // Each channel is padded to two digits, so red 255, green 87, blue 5 gives "#ff5705".
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

QColor pointColorOf(const QString& text, const QColor& fallback)
{
    return parseHexColor(text).value_or(fallback);
}

// For 10.123 the ceiling of 1012.3 is 1013, which gives 10.13 − 0.005 = 10.125. A value on a grid
// line belongs to the cell below it: 10.5 gives 10.495.
double pointCellCentre(double value)
{
    return std::ceil(value * 100) / 100 - 0.005;
}

std::optional<PointSquareData> pointSquareAt(const QList<PointSquareData>& squares, double latitude, double longitude)
{
    const double lat = pointCellCentre(latitude), lng = pointCellCentre(longitude);
    for (const PointSquareData& s : squares) {
        // Neighbouring centres lie 0.01 apart, so half of that absorbs floating-point noise
        // without reaching the next cell.
        if (std::abs(pointCellCentre(s.latitude) - lat) < 0.005 && std::abs(pointCellCentre(s.longitude) - lng) < 0.005)
            return s;
    }
    return std::nullopt;
}

PointEditValues pointEditInitialValues(const Point& point)
{
    PointEditValues v;
    v.name = point.name();
    v.description = point.description();
    v.emoji = point.emoji();
    v.workingHours = point.workingHours().value_or(QString());
    v.phone = point.phone().value_or(QString());
    v.website = point.website().value_or(QString());
    v.color = pointColorOf(point.color());
    // The switches are derived from the texts: a point without a phone opens with its phone switch
    // off.
    v.phoneEnabled = !v.phone.isEmpty();
    v.websiteEnabled = !v.website.isEmpty();
    v.autoRenew = point.autoRenew();
    v.tags = point.tags();
    return v;
}

PointUpdate pointUpdate(const PointEditValues& v)
{
    PointUpdate update;
    update.name = v.name.trimmed();
    update.description = v.description.trimmed();
    update.emoji = v.emoji;
    update.color = pointColorToHex(v.color);
    update.workingHours = v.workingHours.trimmed();
    update.autoRenew = v.autoRenew;
    // A switched-off field is sent empty, which clears it on the server.
    update.phone = v.phoneEnabled ? v.phone.trimmed() : QString();
    // An address the rule refuses is sent as typed, only trimmed; the page's websiteRefused()
    // reports that state.
    update.website = v.websiteEnabled ? websiteAddress(v.website).value_or(v.website.trimmed()) : QString();
    update.tags = v.tags;
    return update;
}

QStringList pointEmojis(const QString& current)
{
    QStringList emojis =
        QString::fromUtf8("📍 🏪 ☕ 🍕 🏥 🏦 ⛽ 🏨 🎭 🎪 🛒 🏋️ 🌳 🏫 🍔 🎬")
            .split(QLatin1Char(' '));
    if (!current.isEmpty() && !emojis.contains(current))
        emojis.prepend(current);
    return emojis;
}

}  // namespace zelmo
