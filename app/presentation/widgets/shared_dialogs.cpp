/*
 * Provides the content of alert dialogs, two ready-made failure dialogs, a version line and a
 * colour picker. A dialog is built as plain content, given its buttons and then handed to an
 * OverlayHost, which shows it; the buttons close it through the host or through a stored closer.
 * The picker paints its swatches itself and uses one grid calculation for layout, painting and
 * clicks, so these three can't disagree.
 */
#include "presentation/widgets/shared_dialogs.h"

#include "core/config/app_config.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {
constexpr int kSwatch = 40;
constexpr int kGap = 8;
}  // namespace

// True means that the text was recognised and passed to a dialog of its own, false that the caller
// still has to present the failure. Lack of funds counts only with a navigator, because that
// dialog's main button leads to the wallet.
bool openFailureDialog(OverlayHost* host, std::shared_ptr<AppNavigator> navigator, const QString& text)
{
    if (isEmailNotVerifiedError(text)) {
        showEmailNotVerifiedDialog(host);
        return true;
    }
    if (isInsufficientFundsError(text) && navigator) {
        showInsufficientFundsDialog(host, std::move(navigator));
        return true;
    }
    return false;
}

AlertDialogContent::AlertDialogContent(const QString& title, const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("alertDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::lg);
    column->setSpacing(Spacing::lg);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setWordWrap(true);
    Theme::setTextRole(titleLabel, Theme::TextRole::headlineSmall);
    auto* textLabel = new QLabel(text, this);
    textLabel->setObjectName(QStringLiteral("dialogText"));
    textLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addWidget(textLabel);
    m_actionRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(0, 0, 0, 0);
    // The leading stretch pushes the buttons to the end of the row, in the order in which they are
    // added.
    row->addStretch(1);
    column->addWidget(m_actionRow);
}

// The button does nothing but call onPressed, so closing the dialog is up to that function. It
// must not be empty, since calling an empty std::function throws.
QPushButton* AlertDialogContent::addAction(const QString& label, bool raised, std::function<void()> onPressed)
{
    auto* button = new QPushButton(label, m_actionRow);
    button->setFlat(!raised);
    // The raised button is also the default one, which the Enter key presses in a dialog window.
    button->setDefault(raised);
    connect(button, &QPushButton::clicked, this, [onPressed] { onPressed(); });
    m_actionRow->layout()->addWidget(button);
    m_actions.push_back(button);
    return button;
}

void AlertDialogContent::addContent(QWidget* content)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Inserting at the action row's index keeps the buttons at the bottom, and several contents
    // stay in the order they were added. The cast relies on the QVBoxLayout set in the
    // constructor.
    column->insertWidget(column->indexOf(m_actionRow), content);
}

QPushButton* AlertDialogContent::addAnswer(const QString& label, bool raised, bool answer)
{
    // The closer is copied into the button's action here, so m_answers has to be set before an
    // answer is added.
    return addAction(label, raised, [closer = m_answers, answer] { closer.close(answer); });
}

void showInsufficientFundsDialog(OverlayHost* host, std::shared_ptr<AppNavigator> navigator)
{
    if (!host)
        return;
    const AppLocalizations l10n = AppLocalizations::current();
    // The content is created without a parent and goes to the host in showDialog, after its
    // buttons are in place.
    auto* dialog = new AlertDialogContent(l10n.insufficientFundsTitle(), l10n.insufficientFundsMessage());
    dialog->addAction(l10n.cancel(), false, [dialog] { OverlayHost::close(dialog); });
    // The lambda holds its own shared pointer, which keeps the navigator alive while the dialog is
    // open. The dialog is closed before the wallet page is pushed.
    dialog->addAction(l10n.topUp(), true, [dialog, navigator] {
        OverlayHost::close(dialog);
        detached(navigator->pushTo(routes::wallet()), QStringLiteral("top up"));
    });
    detached(host->showDialog(dialog), QStringLiteral("insufficient funds dialog"));
}

void showEmailNotVerifiedDialog(OverlayHost* host)
{
    if (!host)
        return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(l10n.emailNotVerified(), l10n.emailNotVerifiedDialogMessage());
    dialog->addAction(l10n.ok(), true, [dialog] { OverlayHost::close(dialog); });
    detached(host->showDialog(dialog), QStringLiteral("email not verified dialog"));
}

VersionFooter::VersionFooter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("versionFooter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, Spacing::sm, 0, Spacing::sm);
    auto* text = new QLabel(label(), this);
    text->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(text, Theme::TextRole::hint);
    column->addWidget(text);
}

QString VersionFooter::label()
{
    return AppConfig::versionLabel();
}

ColorPickerWidget::ColorPickerWidget(QStringList colors, QString selected,
                                     std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), m_colors(std::move(colors)), m_selected(std::move(selected)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("colorPicker"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout wouldn't ask heightForWidth, and wrapped lines of swatches would
    // get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The callback isn't called here, so an owner can set the colour from within its own change
// handler without a loop.
void ColorPickerWidget::setSelected(const QString& color)
{
    m_selected = color;
    update();
}

QColor ColorPickerWidget::swatchColor(const QString& text)
{
    // "#" becomes an opaque alpha: "#RRGGBB" -> 0xFFRRGGBB.
    QString hex = text;
    // "#4CAF50" becomes "FF4CAF50". Eight digits without "#" are read as they are, with the first
    // two as alpha.
    hex.replace(QLatin1Char('#'), QStringLiteral("FF"));
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    // A short form such as "#FFF" parses as a number but has just five digits here, so the length
    // is checked as well. Unreadable text gives a transparent swatch.
    if (!ok || hex.size() != 8)
        return QColor(Qt::transparent);
    return QColor::fromRgba(value);
}

int ColorPickerWidget::perLine(int width) const
{
    // The last swatch in a line needs no gap after it, so one gap is added to the width: 136
    // pixels give 144 / 48 = 3 swatches. The minimum of 1 also protects the divisions by this
    // result.
    return std::max(1, (width + kGap) / (kSwatch + kGap));
}

QRect ColorPickerWidget::swatchRect(int index) const
{
    const int n = perLine(width());
    // With three per line, index 4 lands in column 1 of row 1, at (48, 48).
    return QRect((index % n) * (kSwatch + kGap), (index / n) * (kSwatch + kGap), kSwatch, kSwatch);
}

QSize ColorPickerWidget::sizeHint() const
{
    const int count = int(m_colors.size());
    // The preferred size is a single line: five colours take 5 * 40 + 4 * 8 = 232 pixels.
    return QSize(count * kSwatch + std::max(0, count - 1) * kGap, kSwatch);
}

int ColorPickerWidget::heightForWidth(int width) const
{
    const int count = int(m_colors.size());
    // With no lines the formula below would give -8.
    if (count == 0)
        return 0;
    // The division rounds up: five colours at three per line make (5 + 2) / 3 = 2 lines, 88 pixels
    // high.
    const int lines = (count + perLine(width) - 1) / perLine(width);
    return lines * kSwatch + (lines - 1) * kGap;
}

void ColorPickerWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_colors.size(); ++i) {
        // The inset of half the pen's width keeps the ring within the 40-pixel cell.
        const QRectF r = QRectF(swatchRect(i)).adjusted(1, 1, -1, -1);
        p.setBrush(swatchColor(m_colors[i]));
        p.setPen(QPen(isRinged(i) ? QColor(Qt::black) : QColor(Qt::transparent), 2));
        p.drawEllipse(r);
    }
}

// A release in a gap does nothing, while the corners of a cell outside its circle do count. The
// selection itself stays unchanged here; the owner sets it through setSelected.
void ColorPickerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < m_colors.size(); ++i) {
        if (swatchRect(i).contains(at)) {
            if (m_onChanged)
                m_onChanged(m_colors[i]);
            // Nothing of the widget is used after the callback.
            return;
        }
    }
}

}  // namespace zelmo
