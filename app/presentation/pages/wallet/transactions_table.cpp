/*
 * Draws a month's wallet transactions directly with a painter: a heading band, one line per
 * transaction and a band of sums. Cell heights come from measuring the wrapped text, and both the
 * layout (heightForWidth) and the painting derive their positions from the same sums, so a change
 * to padding or fonts has to reach both. Painting runs downwards, each part handing the next its
 * starting y. The cell texts are not cached: they are rebuilt from the stored list on each use, so
 * they follow the current language.
 */
#include "presentation/pages/wallet/transactions_table.h"

#include "core/utils/text_direction.h"
#include "core/theme/color_scheme.h"
#include "core/theme/text_format.h"
#include "core/theme/tokens.h"
#include "core/utils/text_rules.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_paint.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/wallet/wallet_rules.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zelmo {

namespace {

// Padding on each side of a cell. At a width of 300 a column is 100 wide and its text gets 100 - 2
// * 8 = 84.
constexpr int kCellPadH = 8;
constexpr int kCellPadV = 10;
constexpr int kSummaryGap = 24;
constexpr TextFormat kHeaderFormat{TypeRole::compact, QFont::Bold};
constexpr TextFormat kCellFormat{TypeRole::compact};
constexpr TextFormat kAmountFormat{TypeRole::compact, QFont::DemiBold};
constexpr TextFormat kSummaryLabelFormat{TypeRole::small, QFont::Normal, Theme::ColorRole::grey};
constexpr TextFormat kSummaryValueFormat{TypeRole::title, QFont::Bold};

// Height of the text when wrapped to the width. The box is practically endless downwards, so only
// the width limits the text. A very narrow table gives a negative column width, which is raised to
// 1, and a fraction is rounded up so the last line is not cut.
int textHeight(const QString& text, const QFont& font, qreal width)
{
    return int(std::ceil(QFontMetricsF(font)
                             .boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 1e6), Qt::TextWordWrap, text)
                             .height()));
}

}  // namespace

TransactionsTable::TransactionsTable(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("transactionsTable"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Texts wrap, so the height depends on the width; the flag agrees with the hasHeightForWidth()
    // override.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Another list can mean another number or height of rows, so the layout has to ask for the height
// again; a repaint alone would keep the old size.
void TransactionsTable::setTransactions(QList<WalletTransaction> transactions)
{
    m_transactions = std::move(transactions);
    updateGeometry();
    update();
}

// Turns the stored transactions into display texts, in the same order. The date is taken from
// local time, so 22:30 UTC on 5 March reads as the 6th in a zone three hours ahead.
QList<TransactionsTable::Row> TransactionsTable::rows() const
{
    const AppLocalizations l10n = AppLocalizations::current();
    QList<Row> out;
    for (const WalletTransaction& t : m_transactions) {
        const DateTime local = t.timestamp().toLocal();
        Row r;
        r.date = twoDigits(local.day()) + QLatin1Char('.') + twoDigits(local.month()) + QLatin1Char('.') +
                 QStringLiteral("%1").arg(local.year(), 4, 10, QLatin1Char('0'));
        r.type = transactionTypeLabel(l10n, t.type()) + invoiceLabel(t);
        r.amount = amountText(t.amount());
        // The number is kept beside its text because paintRows picks the colour from its sign.
        r.value = t.amount();
        out << r;
    }
    return out;
}

// A row outside the list gives an empty list instead of reading past the end.
QStringList TransactionsTable::rowTexts(int row) const
{
    const QList<Row> all = rows();
    if (row < 0 || row >= all.size())
        return {};
    return {all[row].date, all[row].type, all[row].amount};
}

// The expense is given without its minus sign, as paintSummary shows it.
QStringList TransactionsTable::summaryTexts() const
{
    const TransactionTotals totals = transactionTotals(m_transactions);
    return {QString::number(totals.income), QString::number(std::abs(totals.expense)), QString::number(totals.balance)};
}

// The tallest of the cells sets the height, with the amount measured in its own bolder font. A
// tallest text of 34 gives 34 + 2 * 10 + 1 = 55, the last 1 being the separator line.
int TransactionsTable::rowHeight(const Row& row, int width) const
{
    const qreal column = width / 3.0 - 2 * kCellPadH;
    const QFont cell = kCellFormat.font(font());
    const int h = std::max({textHeight(row.date, cell, column), textHeight(row.type, cell, column),
                            textHeight(row.amount, kAmountFormat.font(font()), column)});
    return h + 2 * kCellPadV + 1;
}

// Top padding, label, a gap of 2, value, bottom padding and 1 for the line. paintSummary places
// its boxes with the same 12 and 2, so they have to change together.
int TransactionsTable::summaryHeight() const
{
    return 12 +
           int(QFontMetricsF(kSummaryLabelFormat.font(font())).height() + 2 +
               QFontMetricsF(kSummaryValueFormat.font(font())).height()) +
           12 + 1;
}

// Adds up what paintEvent draws: header, rows, gap and summary. The header is measured here just
// as in paintHeader; if the two differ, the summary is cut off or leaves an empty strip.
int TransactionsTable::heightForWidth(int width) const
{
    const AppLocalizations l10n = AppLocalizations::current();
    const qreal column = width / 3.0 - 2 * kCellPadH;
    const QFont header = kHeaderFormat.font(font());
    int h = std::max({textHeight(l10n.txDateHeader(), header, column), textHeight(l10n.txTypeHeader(), header, column),
                      textHeight(l10n.txAmountHeader(), header, column)}) +
            2 * kCellPadV + 1;
    for (const Row& r : rows())
        h += rowHeight(r, width);
    return h + kSummaryGap + summaryHeight();
}

// Before the first layout the widget may be very narrow, which would wrap the texts into tall
// rows; a width of at least 300 avoids that.
QSize TransactionsTable::sizeHint() const
{
    const int w = std::max(width(), 300);
    return QSize(w, heightForWidth(w));
}

// The minimum height follows the present width, not the minimum of 200, so a wide table does not
// demand the height of a narrow one.
QSize TransactionsTable::minimumSizeHint() const
{
    return QSize(200, heightForWidth(std::max(width(), 200)));
}

// Mirrors the columns itself in right-to-left layouts. At a width of 300, column 0 then becomes
// visual column 2 and its text starts at 2 * 100 + 8 = 208. The extra 1 off the height keeps the
// text clear of the separator line.
QRectF TransactionsTable::cellRect(int col, int top, int height) const
{
    const qreal column = width() / 3.0;
    const int visual = layoutDirection() == Qt::RightToLeft ? 2 - col : col;
    return QRectF(visual * column + kCellPadH, top + kCellPadV, column - 2 * kCellPadH, height - 2 * kCellPadV - 1);
}

// The column headings on a tinted band; returns the band's height.
int TransactionsTable::paintHeader(QPainter& p) const
{
    const ColorScheme& scheme = schemeFor(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const int w = width();
    const QFont header = kHeaderFormat.font(font());
    const QStringList heads{l10n.txDateHeader(), l10n.txTypeHeader(), l10n.txAmountHeader()};
    int headerHeight = 0;
    for (const QString& h : heads)
        headerHeight = std::max(headerHeight, textHeight(h, header, w / 3.0 - 2 * kCellPadH));
    // The same sum as in heightForWidth; the last pixel row is left for the line under the band.
    headerHeight += 2 * kCellPadV + 1;
    p.fillRect(QRect(0, 0, w, headerHeight - 1), scheme.surfaceVariant);
    p.fillRect(QRect(0, headerHeight - 1, w, 1), scheme.outlineVariant);
    p.setFont(header);
    p.setPen(scheme.onSurface);
    // The amount's heading stands over the amounts, at the trailing edge.
    for (int c = 0; c < 3; ++c)
        p.drawText(cellRect(c, 0, headerHeight),
                   Qt::TextWordWrap | (c == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, heads[c]);
    return headerHeight;
}

// One line per transaction, the amount in its colour; returns the y under the last.
int TransactionsTable::paintRows(QPainter& p, int top) const
{
    const ColorScheme& scheme = schemeFor(this);
    const int w = width();
    const QFont cell = kCellFormat.font(font());
    const QFont amount = kAmountFormat.font(font());
    int y = top;
    for (const Row& r : rows()) {
        // The height that heightForWidth counted for this row, provided the width is the same.
        const int h = rowHeight(r, w);
        p.setFont(cell);
        p.setPen(scheme.onSurface);
        p.drawText(cellRect(0, y, h), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, r.date);
        p.drawText(cellRect(1, y, h), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, r.type);
        p.setFont(amount);
        p.setPen(amountColor(r.value));
        p.drawText(cellRect(2, y, h), Qt::TextWordWrap | Qt::AlignRight | Qt::AlignVCenter, r.amount);
        // Drawn in the last pixel row, which rowHeight adds for it.
        p.fillRect(QRect(0, y + h - 1, w, 1), scheme.outlineVariant);
        y += h;
    }
    return y;
}

// Income, expense and balance, spread evenly on a faint band.
void TransactionsTable::paintSummary(QPainter& p, int top) const
{
    const ColorScheme& scheme = schemeFor(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int w = width();
    QColor fill = scheme.surfaceVariant;
    fill.setAlphaF(0.5f);
    p.fillRect(QRect(0, top, w, summaryHeight()), fill);
    p.fillRect(QRect(0, top, w, 1), scheme.outlineVariant);
    const TransactionTotals totals = transactionTotals(m_transactions);
    struct Item {
        QString label;
        qint64 value;
        QColor color;
    };
    // The expense is shown as a positive number but stays red: the arguments 1 and 0 only select
    // the green and the red of amountColor. The balance is coloured by its own sign.
    const Item items[] = {{l10n.txIncome(), totals.income, amountColor(1)},
                          {l10n.txExpense(), std::abs(totals.expense), amountColor(0)},
                          {l10n.txBalance(), totals.balance, balanceColor(totals.balance)}};
    const QFont labelFont = kSummaryLabelFormat.font(font());
    const QFont valueFont = kSummaryValueFormat.font(font());
    const qreal labelHeight = QFontMetricsF(labelFont).height();
    const qreal valueHeight = QFontMetricsF(valueFont).height();
    // Leaves 16 at each side. A width of 332 gives items 100 wide, starting at 16, 116 and 216.
    const qreal itemWidth = (w - 32) / 3.0;
    for (int i = 0; i < 3; ++i) {
        const int visual = rtl ? 2 - i : i;
        const QRectF box(16 + visual * itemWidth, top + 12, itemWidth, labelHeight + 2 + valueHeight);
        p.setFont(labelFont);
        p.setPen(kSummaryLabelFormat.color(scheme));
        // Shortened instead of wrapped, because summaryHeight counts a single label line.
        p.drawText(QRectF(box.left(), box.top(), box.width(), labelHeight), Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(labelFont).elidedText(items[i].label, Qt::ElideRight, box.width()));
        p.setFont(valueFont);
        p.setPen(items[i].color);
        p.drawText(QRectF(box.left(), box.top() + labelHeight + 2, box.width(), valueHeight),
                   Qt::AlignHCenter | Qt::AlignTop, isolatedText(QString::number(items[i].value)));
    }
}

void TransactionsTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // With this set, drawText swaps left and right alignment in right-to-left layouts, so
    // AlignLeft means the leading side and the amounts stay at the trailing one.
    p.setLayoutDirection(layoutDirection());
    const int rowsTop = paintHeader(p);
    const int rowsBottom = paintRows(p, rowsTop);
    paintSummary(p, rowsBottom + kSummaryGap);
}

// Both changes can alter how the texts wrap, so the height has to be asked for again before the
// repaint.
void TransactionsTable::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace zelmo
