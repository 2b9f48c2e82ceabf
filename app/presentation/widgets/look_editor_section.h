#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace zelmo {

class ColorPicker;
class EmojiPicker;

// The look of a chat or a point being edited: an optional preview on top, then the emoji picker
// and the colour picker, each under a section header. The page keeps the values it saves; the
// section tells it when the user picked something.
class LookEditorSection : public QWidget {
    Q_OBJECT
public:
    explicit LookEditorSection(QWidget* parent = nullptr);

    // Shows `preview` centred above the pickers, `spacingBelow` pixels added under it (as a
    // form's addSpacing would). Called once.
    void setPreview(QWidget* preview, int spacingBelow);
    void setHeaders(const QString& emojiHeader, const QString& colorHeader);
    // Room added between the emoji picker and the colour header, over the column's spacing;
    // 16 unless set.
    void setSectionGap(int gap);

    void setEmoji(const QString& emoji);
    QString emoji() const { return m_emoji; }
    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return m_color; }

    EmojiPicker* emojiPicker() const { return m_emojiPicker; }
    ColorPicker* colorPicker() const { return m_colorPicker; }
    QLabel* emojiHeader() const { return m_emojiHeader; }
    QLabel* colorHeader() const { return m_colorHeader; }

Q_SIGNALS:
    // The user picked an emoji or a colour (not sent for setEmoji/setColor).
    void emojiPicked(const QString& emoji);
    void colorPicked(const QColor& color);
    void lookChanged();

private:
    QVBoxLayout* m_column = nullptr;
    QSpacerItem* m_sectionGap = nullptr;
    QLabel* m_emojiHeader = nullptr;
    QLabel* m_colorHeader = nullptr;
    EmojiPicker* m_emojiPicker = nullptr;
    ColorPicker* m_colorPicker = nullptr;
    QWidget* m_preview = nullptr;
    QString m_emoji;
    std::optional<QColor> m_color;
};

}  // namespace zelmo
