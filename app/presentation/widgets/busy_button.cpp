/*
 * A push button that shows a spinner while busy, either centred in place of the label or in the
 * icon's slot beside it. Each setter stores its value and calls sync(), which works out text,
 * icon, enabled state and spinner from all the fields together, so setters may come in any order.
 * The event handlers cover what changes without a setter: colours, text direction and size.
 */
#include "presentation/widgets/busy_button.h"

#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"

#include <QEvent>
#include <QPainter>

namespace zelmo {

namespace {

// The style leaves 4 px between icon and label; the icon carries 4 more on its label side.
constexpr int kIconGapExtra = 4;

// Widens the pixmap in device pixels but draws in logical ones. A glyph 32 device pixels wide at
// ratio 2 becomes 32 + 8 = 40, which is 20 logical. Right to left, the glyph moves 4 to the right
// and the gap falls on its left.
QPixmap withLabelGap(const QPixmap& glyph, bool rightToLeft)
{
    const qreal dpr = glyph.devicePixelRatio();
    QPixmap padded(glyph.size() + QSize(int(kIconGapExtra * dpr), 0));
    padded.setDevicePixelRatio(dpr);
    padded.fill(Qt::transparent);
    QPainter p(&padded);
    p.drawPixmap(QPointF(rightToLeft ? kIconGapExtra : 0, 0), glyph);
    return padded;
}

}  // namespace

BusyButton::BusyButton(Options options, QWidget* parent)
    : QPushButton(parent), m_options(options),
      m_spinner(new BusySpinner(m_options.spinnerSize, m_options.spinnerLook, this))
{
    m_spinner->hide();
}

void BusyButton::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    sync();
}

void BusyButton::setLabelIcon(const QIcon& icon)
{
    // An icon and an icon code exclude each other: setting one clears the other, so sync() has one
    // source to draw from.
    m_icon = icon;
    m_iconCode = 0;
    sync();
}

void BusyButton::setLabelIconCode(uint codePoint)
{
    m_iconCode = codePoint;
    m_icon = QIcon();
    sync();
}

void BusyButton::setBusy(bool busy)
{
    m_busy = busy;
    sync();
}

void BusyButton::setAvailable(bool enabled)
{
    m_available = enabled;
    sync();
}

bool BusyButton::spinnerInIcon() const
{
    // Without an icon there is no slot to spin in, so the spinner takes the label's place even
    // when the option is set.
    return m_options.spinnerKeepsLabel && (m_iconCode != 0 || !m_icon.isNull());
}

QIcon BusyButton::glyphIcon() const
{
    // The glyph follows the text colour the style sheet gives the variant.
    const ColorScheme& s = schemeFor(parentWidget() ? parentWidget() : this);
    const QString variant = property("variant").toString();
    const QColor fg = variant == QLatin1String("filled")  ? s.onPrimary
                      : variant == QLatin1String("tonal") ? s.onSecondaryContainer
                                                          : s.primary;
    QColor disabled = s.onSurface;
    disabled.setAlphaF(0.38f);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QIcon icon(withLabelGap(MaterialIcons::pixmap(m_iconCode, 16, fg), rtl));
    // Giving the disabled pixmap explicitly stops Qt from deriving its own greyed version.
    icon.addPixmap(withLabelGap(MaterialIcons::pixmap(m_iconCode, 16, disabled), rtl), QIcon::Disabled);
    return icon;
}

QIcon BusyButton::spinnerIcon() const
{
    const int side = m_options.spinnerSize;
    const qreal dpr = devicePixelRatioF();
    QPixmap frame(QSize(side, side) * dpr);
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    paintBusyArc(p, QRectF(0, 0, side, side), m_options.spinnerLook,
                 m_options.spinnerLook.color.value_or(palette().color(QPalette::Highlight)), m_iconAngle);
    p.end();
    const QPixmap padded = withLabelGap(frame, layoutDirection() == Qt::RightToLeft);
    QIcon icon(padded);
    icon.addPixmap(padded, QIcon::Disabled);  // a busy button is disabled; its spinner is not greyed
    return icon;
}

void BusyButton::sync()
{
    const bool inIcon = spinnerInIcon();
    // The text goes blank only under the centred spinner; the accessible name set in setLabel()
    // remains.
    setText(m_busy && !inIcon ? QString() : m_label);
    if (m_busy && inIcon) {
        setIconSize(QSize(m_options.spinnerSize + kIconGapExtra, m_options.spinnerSize));
        setIcon(spinnerIcon());
        if (!m_iconTurn) {
            m_frames = Scheduler::animations();
            m_iconTurn = m_frames->every(std::chrono::milliseconds(kSpinnerStepMs), [this] {
                m_iconAngle = (m_iconAngle + kSpinnerStepDegrees) % 360;
                setIcon(spinnerIcon());
            });
        }
    } else {
        // Cleared so that the next busy spell passes the null check above and starts turning
        // again.
        m_iconTurn.reset();
        if (m_iconCode != 0)
            setIconSize(QSize(16 + kIconGapExtra, 16));
        setIcon(m_busy ? QIcon() : m_iconCode != 0 ? glyphIcon() : m_icon);
    }
    // Availability and busyness are kept apart: setAvailable(true) during a busy spell takes
    // effect once it ends.
    setEnabled(m_available && !m_busy);
    m_spinner->setVisible(m_busy && !inIcon);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

bool BusyButton::event(QEvent* event)
{
    const bool handled = QPushButton::event(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::LayoutDirectionChange:
        // The glyph has its colours and gap side painted in, so it must be redrawn. While busy
        // this is skipped, as sync() builds a fresh glyph afterwards.
        if (m_iconCode != 0 && !m_busy)
            setIcon(glyphIcon());
        break;
    default: break;
    }
    return handled;
}

void BusyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // Keeps the spinner centred: a width of 100 and a spinner of 20 give x = 40.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

}  // namespace zelmo
