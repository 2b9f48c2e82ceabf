/*
 * Stacks an emoji picker and a colour picker in one column, each under its own header, and
 * remembers the current emoji and colour. A user's pick is stored and then passed on as signals; a
 * value set by the page is stored and shown in the picker.
 */
#include "presentation/widgets/look_editor_section.h"

#include "core/theme/tokens.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelmo {

LookEditorSection::LookEditorSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lookEditorSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(Spacing::sm);

    m_emojiHeader = formSectionHeader(this);
    m_column->addWidget(m_emojiHeader);
    m_emojiPicker = new EmojiPicker(this);
    // The value is stored before the signals go out, so a slot that calls emoji() already gets the
    // new pick.
    connect(m_emojiPicker, &EmojiPicker::emojiPicked, this, [this](const QString& emoji) {
        m_emoji = emoji;
        Q_EMIT emojiPicked(emoji);
        Q_EMIT lookChanged();
    });
    m_column->addWidget(m_emojiPicker);
    m_sectionGap = new QSpacerItem(0, Spacing::lg, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->addSpacerItem(m_sectionGap);

    m_colorHeader = formSectionHeader(this);
    m_column->addWidget(m_colorHeader);
    m_colorPicker = new ColorPicker(this);
    connect(m_colorPicker, &ColorPicker::colorPicked, this, [this](const QColor& color) {
        m_color = color;
        Q_EMIT colorPicked(color);
        Q_EMIT lookChanged();
    });
    m_column->addWidget(m_colorPicker);
}

void LookEditorSection::setPreview(QWidget* preview, int spacingBelow)
{
    // A second preview would land above the first one and leave both in the column.
    Q_ASSERT(!m_preview);
    m_preview = preview;
    preview->setParent(this);
    // The constructor has already filled the column, so positions 0 and 1 put the preview and its
    // gap ahead of the emoji header.
    m_column->insertWidget(0, preview, 0, Qt::AlignHCenter);
    m_column->insertSpacing(1, spacingBelow);
}

void LookEditorSection::setHeaders(const QString& emojiHeader, const QString& colorHeader)
{
    m_emojiHeader->setText(emojiHeader);
    m_colorHeader->setText(colorHeader);
}

void LookEditorSection::setSectionGap(int gap)
{
    m_sectionGap->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer does not tell its layout that its size changed, so the cached geometry has to be
    // dropped here.
    m_column->invalidate();
}

void LookEditorSection::setEmoji(const QString& emoji)
{
    m_emoji = emoji;
    m_emojiPicker->setSelectedEmoji(emoji);
}

void LookEditorSection::setColor(std::optional<QColor> color)
{
    // An empty optional is kept as it is, so color() can report that there is no colour.
    m_color = color;
    m_colorPicker->setSelectedColor(color);
}

}  // namespace zelmo
