#include "presentation/pages/chat_moderation/moderation_dialog.h"

#include "core/theme/tokens.h"
#include "presentation/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelmo {

DialogParts makeDialog(const QString& title, const QString& confirmLabel, const QColor& confirmColor,
                       const QString& cancelLabel)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("moderationDialog"));
    content->setMinimumWidth(300);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(FontSize::headline);
    heading->setFont(headingFont);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* body = new QVBoxLayout;
    body->setSpacing(12);
    column->addLayout(body);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(cancelLabel, content);
    cancel->setFlat(true);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { OverlayHost::close(content, false); });
    auto* confirm = new QPushButton(confirmLabel, content);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setDefault(true);
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 18px; "
                                          "padding: 8px 20px; font-weight: 600; }")
                               .arg(confirmColor.name()));
    QObject::connect(confirm, &QPushButton::clicked, content, [content] { OverlayHost::close(content, true); });
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    return {content, body, confirm};
}

QLineEdit* reasonField(QWidget* parent, const QString& label)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("reasonField"));
    field->setPlaceholderText(label);
    field->setMaxLength(200);
    field->setMinimumHeight(44);
    return field;
}

std::optional<QString> reasonOf(const QLineEdit* field)
{
    const QString reason = field->text().trimmed();
    return reason.isEmpty() ? std::nullopt : std::optional<QString>(reason);
}


}  // namespace zelmo
