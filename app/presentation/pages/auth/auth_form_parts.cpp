/*
 * Supplies the building blocks of the sign-in forms: a scrolling frame, a wordmark, a validated
 * text field and factories for labels and buttons. The frame hands out its inner column for
 * callers to fill and recomputes the side margins when it is resized. The field runs the validator
 * it was given when validate() is called and shows the result below the input. Colours and icons
 * that depend on the palette are redone from changeEvent(), so a theme switch needs no rebuild.
 */
#include "presentation/pages/auth/auth_form_parts.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "presentation/pages/auth/auth_form_rules.h"

#include <QAction>
#include <QEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace zelmo {

AuthFormLayout::AuthFormLayout(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("authFormLayout"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("authFormContent"));
    // The form keeps its own height, centred in a taller window: the spare room goes above and
    // below it, never between its rows.
    auto* centring = new QVBoxLayout(m_content);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    centring->addStretch(1);
    auto* form = new QWidget(m_content);
    form->setObjectName(QStringLiteral("authForm"));
    m_column = new QVBoxLayout(form);
    m_column->setSpacing(0);
    // Copies the column's minimum and maximum size onto the form widget, so these limits follow
    // the rows that callers add later.
    m_column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    centring->addWidget(form);
    centring->addStretch(1);
    // Handed over once its layout is in place, as QScrollArea requires. setWidget() also turns on
    // the content's autoFillBackground, so the call that turns it off has to come after this one.
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    applyPadding();
}

int AuthFormLayout::horizontalPadding() const
{
    return static_cast<int>(AuthFormRules::horizontalPadding(viewport()->width()));
}

void AuthFormLayout::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    applyPadding();
}

void AuthFormLayout::applyPadding()
{
    // A viewport 1000 wide gives (1000 - 480) / 2 = 260 at each side. At 601 the rule gives 60.5,
    // which the cast to int cuts to 60; at 600 it falls back to 24.
    const int h = horizontalPadding();
    m_column->setContentsMargins(h, AuthFormRules::verticalPadding, h, AuthFormRules::verticalPadding);
}

ZelmoLogo::ZelmoLogo(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("zelmoLogo"));
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("Zelmo"));
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setPixelSize(44);
    f.setWeight(QFont::Black);
    f.setLetterSpacing(QFont::PercentageSpacing, 96);
    setFont(f);
    restyle();
}

void ZelmoLogo::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void ZelmoLogo::restyle()
{
    // The wordmark is white on dark backgrounds and the brand blue on light ones.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    Theme::setColorRole(this, dark ? Theme::ColorRole::onAccent : Theme::ColorRole::link);
}

// The icon code does two jobs: it is drawn in the field, and for an unobscured field the e-mail
// icon also asks input methods for e-mail characters.
AuthTextField::AuthTextField(uint iconCodePoint, bool obscure, Validator validator, QWidget* parent)
    : QWidget(parent), m_icon(iconCodePoint), m_validator(std::move(validator))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing::xs);
    m_edit = new QLineEdit(this);
    if (obscure)
        m_edit->setEchoMode(QLineEdit::Password);
    else if (iconCodePoint == MaterialIcons::email)
        m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_edit->setClearButtonEnabled(false);
    layout->addWidget(m_edit);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_error, Theme::TextRole::error);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(Spacing::md, 0, Spacing::md, 0);
    m_error->hide();
    layout->addWidget(m_error);
    updateIcon();
}

// The placeholder disappears once text is typed; the accessible name keeps the label available to
// screen readers.
void AuthTextField::setLabel(const QString& label)
{
    m_edit->setPlaceholderText(label);
    m_edit->setAccessibleName(label);
}

bool AuthTextField::validate()
{
    // Without a validator the field counts as valid. The error mark on the input is set in both
    // cases, so a corrected text clears the earlier one.
    const std::optional<QString> message = m_validator ? m_validator(m_edit->text()) : std::nullopt;
    Theme::setFieldError(m_edit, message.has_value());
    if (message) {
        m_error->setText(*message);
        m_error->show();
    } else {
        m_error->clear();
        m_error->hide();
    }
    return !message;
}

void AuthTextField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        updateIcon();
    // A shown message follows the UI language.
    if (event->type() == QEvent::LanguageChange && m_error->isVisible())
        validate();
}

void AuthTextField::updateIcon()
{
    const QIcon icon = MaterialIcons::icon(m_icon, 24, QPalette::PlaceholderText, layoutDirection() == Qt::RightToLeft);
    // The first call, from the constructor, adds the action; later calls swap its icon, since
    // adding again would put a second icon in the field.
    if (!m_iconAction)
        m_iconAction = m_edit->addAction(icon, QLineEdit::LeadingPosition);
    else
        m_iconAction->setIcon(icon);
}

namespace AuthForm {

QLabel* title(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSize(24);
    f.setBold(true);
    label->setFont(f);
    return label;
}

QLabel* subtitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSize(16);
    label->setFont(f);
    Theme::setColorRole(label, Theme::ColorRole::grey);
    return label;
}

QPushButton* mainButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    Theme::setVariant(button, Theme::ButtonVariant::accent);
    // Expanding in width fills the column, whereas textButton() leaves the size policy alone so
    // callers can centre it at its own width.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* textButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    Theme::setVariant(button, Theme::ButtonVariant::text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace AuthForm

}  // namespace zelmo
