/*
 * Builds the contents of a confirmation dialog and the input fields that can go into it.
 * makeDialog() lays out a heading, an empty body column for the caller to fill and two buttons,
 * which both answer through one OverlayCloser<bool>: true for confirm, false for cancel.
 * reasonField() and hoursField() create inputs under a given parent. Once the dialog is answered,
 * the caller reads them through reasonOf() and the returned slider.
 */
#include "presentation/pages/chat_moderation/moderation_dialog.h"

#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The dialog's confirming button: white semi-bold text on a box in the action's own colour
// (orange, red or blue), which no button variant carries. Painted, so the colour needs no sheet.
class ActionPillButton : public QPushButton {
public:
    ActionPillButton(const QString& text, const QColor& fill, QWidget* parent) : QPushButton(text, parent), m_fill(fill)
    {
    }
    // Measured with the same semi-bold font that paintEvent() uses; the regular weight could come
    // out too narrow. The padding counts on both sides, as the painted text is inset by it on each
    // edge.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        const QSize textSize = metrics.size(Qt::TextShowMnemonic, text());
        return {textSize.width() + 2 * kPaddingX, textSize.height() + 2 * kPaddingY};
    }
    // Keeps a layout from squeezing the button below the size of its label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // QPushButton's own painting is not called, so the style adds no frame or second label.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
        p.setPen(Qt::white);
        p.setFont(labelFont());
        p.drawText(rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), Qt::AlignCenter, text());
    }

private:
    static constexpr int kPaddingX = Spacing::xl;
    static constexpr int kPaddingY = Spacing::sm;
    // Derived from font() on each call, so a changed widget font affects measuring and painting
    // alike.
    QFont labelFont() const
    {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QColor m_fill;
};

}  // namespace

DialogParts makeDialog(const QString& title, const QString& confirmLabel, const QColor& confirmColor,
                       const QString& cancelLabel)
{
    // Created without a parent, so nothing owns it until the caller hands it on.
    auto* content = new QWidget;
    const OverlayCloser<bool> closer(content);
    content->setObjectName(QStringLiteral("moderationDialog"));
    content->setMinimumWidth(300);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::lg);
    column->setSpacing(Spacing::md);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(FontSize::headline);
    heading->setFont(headingFont);
    heading->setWordWrap(true);
    column->addWidget(heading);
    // Stays empty here and is returned, so whatever the caller adds appears between the heading
    // and the buttons.
    auto* body = new QVBoxLayout;
    body->setSpacing(Spacing::md);
    column->addLayout(body);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(cancelLabel, content);
    cancel->setFlat(true);
    // The closer is captured by value, as this function's local is gone by the time of a click.
    // With content as the context object, the connection ends when the dialog is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, content, [closer] { closer.close(false); });
    auto* confirm = new ActionPillButton(confirmLabel, confirmColor, content);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setDefault(true);
    QObject::connect(confirm, &QPushButton::clicked, content, [closer] { closer.close(true); });
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    return {content, body, confirm, closer};
}

QLineEdit* reasonField(QWidget* parent, const QString& label)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("reasonField"));
    field->setPlaceholderText(label);
    // Longer input, pasted text included, is cut off at 200 characters.
    field->setMaxLength(200);
    field->setMinimumHeight(44);
    return field;
}

// Blank input counts as no reason: "  spam " gives "spam", while three spaces give nullopt.
std::optional<QString> reasonOf(const QLineEdit* field)
{
    const QString reason = field->text().trimmed();
    return reason.isEmpty() ? std::nullopt : std::optional<QString>(reason);
}

// initialHours should lie between 1 and maxHours: the slider clamps its value to that range, but
// the label's first text uses the number as given.
HoursField hoursField(QWidget* parent, int maxHours, int initialHours)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(QStringLiteral("hoursSlider"));
    slider->setRange(1, maxHours);
    slider->setValue(initialHours);
    auto* value = new QLabel(l10n.hoursValue(initialHours), box);
    // Reserves room for the text of the largest value, so the slider does not change width as the
    // number grows, say from 9 to 10 hours.
    value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(l10n.hoursValue(maxHours)));
    row->addWidget(new QLabel(l10n.hoursLabel(), box));
    row->addWidget(slider, 1);
    row->addWidget(value);
    // The lambda keeps its own copy of the texts, so the label stays in the language the field was
    // built with.
    QObject::connect(slider, &QSlider::valueChanged, value,
                     [value, l10n](int h) { value->setText(l10n.hoursValue(h)); });
    return {box, slider};
}

}  // namespace zelmo
