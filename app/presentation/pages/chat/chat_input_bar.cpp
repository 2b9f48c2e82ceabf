/*
 * Lays out a one-line message field beside a send button and turns their input into signals.
 * Typing emits the edit signal; Return and a click both emit a send request with the field's
 * current text. The field is not cleared here, so that is left to the receiver.
 */
#include "presentation/pages/chat/chat_input_bar.h"

#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace zelmo {

ChatInputBar::ChatInputBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatInputBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::sm, 6, Spacing::sm, 6);
    row->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("messageField"));
    // Less padding than the theme's form fields: one line under the conversation.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { padding: %1px %2px; border-radius: %3px; }"
                                          " QLineEdit:focus { padding: %4px %5px; }")
                               .arg(Spacing::sm)
                               .arg(Spacing::md)
                               .arg(Radius::pill)
                               .arg(Spacing::sm - 1)
                               .arg(Spacing::md - 1));
    // With the row's 6 px margins above and below, the bar is at least 54 px high.
    m_field->setMinimumHeight(42);
    m_send = new QToolButton(this);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setAutoRaise(true);
    m_send->setFixedSize(40, 40);
    m_send->setIconSize(QSize(24, 24));
    m_send->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_field, 1);
    row->addWidget(m_send);
    // textEdited fires for user input but not for setText, so filling the field from code does not
    // count as typing.
    connect(m_field, &QLineEdit::textEdited, this, &ChatInputBar::edited);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { Q_EMIT sendRequested(m_field->text()); });
    connect(m_send, &QToolButton::clicked, this, [this] { Q_EMIT sendRequested(m_field->text()); });
}

// The constructor sets no icon, so the button has none until the first call. Colour and layout
// direction are read at the call, so a change in either shows after the next one.
void ChatInputBar::setSendEnabled(bool enabled)
{
    m_send->setEnabled(enabled);
    const ColorScheme& scheme = schemeFor(this);
    QColor color = enabled ? scheme.primary : scheme.onSurfaceVariant;
    if (!enabled)
        color.setAlphaF(0.5f);
    m_send->setIcon(MaterialIcons::icon(MaterialIcons::send, 24, color, layoutDirection() == Qt::RightToLeft));
}

}  // namespace zelmo
