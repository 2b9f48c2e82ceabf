/*
 * Builds a push button from its own child widgets (icon, spinner, label) in a layout instead of
 * using the button's built-in text and icon. setBusy chooses which of them are visible and
 * disables the button; the resulting enabled change arrives in changeEvent, which recolours the
 * children through refreshStyle. As the base class knows nothing of these children, the size hints
 * come from the layout and the accessible name is set by hand.
 */
#include "presentation/pages/settings/spinner_button.h"

#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/widgets/busy_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace zelmo {

SpinnerButton::SpinnerButton(uint iconCodePoint, int spinnerSize, QWidget* parent)
    : QPushButton(parent), m_iconCode(iconCodePoint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    // This stretch and the one after the label keep the content centred when the button is wider
    // than it needs.
    row->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = new BusySpinner(spinnerSize, this);
    m_spinner->hide();
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon);
    row->addWidget(m_spinner);
    row->addWidget(m_label);
    row->addStretch(1);
    // Code point 0 stands for a button without an icon.
    m_icon->setVisible(m_iconCode != 0);
    refreshStyle();
}

void SpinnerButton::setLabel(const QString& text)
{
    m_label->setText(text);
    setAccessibleName(text);
    updateGeometry();
}

QString SpinnerButton::label() const
{
    return m_label->text();
}

void SpinnerButton::setBusy(bool busy)
{
    m_busy = busy;
    // Ending the busy state enables the button whatever it was before, so a caller with another
    // reason to keep it disabled must disable it again.
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    m_icon->setVisible(!busy && m_iconCode != 0);
    // Without an icon the spinner takes the label's place.
    m_label->setVisible(!busy || m_iconCode != 0);
}

QSize SpinnerButton::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(64, 40));
}

QSize SpinnerButton::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(QSize(48, 40));
}

void SpinnerButton::refreshStyle()
{
    // The labels are children of the button: they take the colour its variant gives its text.
    // The theme is read from the surroundings: a styled button's own palette says little.
    const ColorScheme& s = schemeFor(parentWidget() ? parentWidget() : this);
    // An unset or unlisted variant falls to the onSurface colour.
    const QString variant = property("variant").toString();
    QColor fg = variant == QLatin1String("filled") ? s.onPrimary
                : variant == QLatin1String("outlined") || variant == QLatin1String("text") ? s.primary
                                                                                            : s.onSurface;
    if (!isEnabled())
        fg.setAlphaF(0.38f);
    m_label->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4); background: transparent;")
                               .arg(fg.red())
                               .arg(fg.green())
                               .arg(fg.blue())
                               .arg(fg.alpha()));
    // The pixmap has its colour painted in, so it is rendered anew for each colour change.
    if (m_iconCode != 0)
        m_icon->setPixmap(MaterialIcons::pixmap(m_iconCode, 16, fg));
}

void SpinnerButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshStyle();
    QPushButton::changeEvent(event);
}

}  // namespace zelmo
