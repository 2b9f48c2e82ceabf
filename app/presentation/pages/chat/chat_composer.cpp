#include "presentation/pages/chat/chat_composer.h"

#include "core/utils/text_rules.h"

#include "core/theme/app_theme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/color_utils.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat/message_rules.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/round_button.h"
#include "presentation/pages/chats/chat_list_view.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmo {

namespace {

constexpr int kMaxLines = 4;
constexpr int kCounterRoom = 17;  // the counter's line and its 4 px from the field's bottom

// Sets the emoji of each line in the colour emoji font, as the message list draws them: the field's
// own face (the one an Arabic interface gets) has black outline glyphs for some. Only how the text
// is drawn changes, so it counts as no edit.
class EmojiColours : public QSyntaxHighlighter {
public:
    explicit EmojiColours(QPlainTextEdit* field) : QSyntaxHighlighter(static_cast<QObject*>(field)), m_field(field)
    {
        setDocument(field->document());
    }

protected:
    void highlightBlock(const QString& text) override
    {
        for (const QTextLayout::FormatRange& range : emojiFormats(text, m_field->font()))
            setFormat(range.start, range.length, range.format);
    }

private:
    QPlainTextEdit* m_field;
};

// Wraps only when one line does not fit: a wrapped label of its own asks for a narrower, taller box.
class OneLineFirstLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        const int oneLine = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() +
                            2 * std::max(0, indent()) + 1;
        const int width = std::max(QLabel::sizeHint().width(), oneLine);
        return {width, heightForWidth(width)};
    }
};

}  // namespace

// ---- ComposerTextEdit ----

ComposerTextEdit::ComposerTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("messageInput"));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    // The padding is the viewport's margins alone (the theme's field padding upsets right-to-left
    // wrapping): 16 across and, above and below alike, room for the length counter in the bottom
    // corner. The focused border is a pixel thicker and takes that pixel from the padding.
    setStyleSheet(QStringLiteral("QPlainTextEdit#messageInput { padding: 1px; }"
                                 " QPlainTextEdit#messageInput:focus { padding: 0px; }"));
    setViewportMargins(Spacing::lg, kCounterRoom, Spacing::lg, kCounterRoom);
    followContentDirection();
    new EmojiColours(this);
    // Lines wrap at the width, so nothing lies beside them; only the cursor after a line's closing
    // space would scroll the text sideways and cut off the start of every line.
    // (Right to left, the bar's maximum is where the lines start.)
    const auto holdAtStart = [this] {
        QScrollBar* bar = horizontalScrollBar();
        const int start = isRightToLeft() ? bar->maximum() : bar->minimum();
        if (bar->value() != start)
            bar->setValue(start);
    };
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, holdAtStart);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, holdAtStart);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        followContentDirection();
        fitHeight();
        if (!m_silent)
            Q_EMIT edited(toPlainText());
    });
    fitHeight();
}

int ComposerTextEdit::room() const
{
    const QTextCursor cursor = textCursor();
    const int selected = int(cursor.selectionEnd() - cursor.selectionStart());
    return kComposerMaxLength - m_reserved - (int(toPlainText().size()) - selected);
}

void ComposerTextEdit::setTextSilently(const QString& text)
{
    m_silent = true;
    setPlainText(text.left(kComposerMaxLength));
    moveCursor(QTextCursor::End);
    m_silent = false;
}

void ComposerTextEdit::insertSilently(const QString& text)
{
    if (text.size() > room())
        return;
    m_silent = true;
    textCursor().insertText(text);  // replaces the selection; the cursor ends after the text
    m_silent = false;
}

void ComposerTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        return;
    }
    const QString typed = enter ? QStringLiteral("\n") : event->text();
    const bool printable = !typed.isEmpty() && (typed.at(0).isPrint() || typed == QStringLiteral("\n"));
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && typed.size() > room())
        return;  // over the cap: refused
    if (enter) {
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->commitString().size() > room()) {
        QInputMethodEvent trimmed(event->preeditString(), event->attributes());
        trimmed.setCommitString(event->commitString().left(std::max(0, room())));
        QPlainTextEdit::inputMethodEvent(&trimmed);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void ComposerTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    const int left = room();
    if (text.size() > left)
        Q_EMIT pasteCut();
    if (left <= 0)
        return;
    if (text.size() > left) {
        // Never leave half of a surrogate pair at the cut.
        int cut = left;
        if (cut > 0 && text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut);
    }
    textCursor().insertText(text);
}

void ComposerTextEdit::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT pressed();
    QPlainTextEdit::mousePressEvent(event);
}

void ComposerTextEdit::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
}

void ComposerTextEdit::followContentDirection()
{
    // Each paragraph runs in the direction of its own text (English in an Arabic window too). The
    // plain-text layout aligns every paragraph alike and takes the side literally: the text starts
    // on the side its script starts from, an empty field on the window's.
    const QString text = toPlainText();
    const bool rightToLeft = text.isEmpty() ? layoutDirection() == Qt::RightToLeft : text.isRightToLeft();
    QTextOption option = document()->defaultTextOption();
    const Qt::Alignment alignment = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    if (option.textDirection() == Qt::LayoutDirectionAuto && option.alignment() == alignment)
        return;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

void ComposerTextEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        followContentDirection();
    // The emoji are set at the field's size.
    if (event->type() == QEvent::FontChange)
        if (auto* colours = findChild<QSyntaxHighlighter*>(QString(), Qt::FindDirectChildrenOnly))
            colours->rehighlight();
}

void ComposerTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text into another number of lines.
    fitHeight();
}

void ComposerTextEdit::fitHeight()
{
    const QFontMetricsF metrics(font());
    int lines = 0;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block the edit has not laid out yet (a paste that kept the paragraph's direction)
        // is laid out here; its line count would read 0 until the next key.
        if (block.layout() && block.layout()->lineCount() == 0 && layout)
            layout->blockBoundingRect(block);
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, 1, kMaxLines);
    const QMargins margins = viewportMargins();
    const int height =
        int(std::ceil(lines * metrics.lineSpacing())) + margins.top() + margins.bottom() + 2 * frameWidth() + 2;
    if (height != this->height())
        setFixedHeight(height);
}

QSize ComposerTextEdit::sizeHint() const
{
    return {200, height()};
}

QSize ComposerTextEdit::minimumSizeHint() const
{
    return {80, height()};
}

// ---- ChatComposer ----

// Over the input while replying: an accent bar, the replied author and text, and a close.
QWidget* ChatComposer::buildReplyBar()
{
    m_replyBar = new QWidget(this);
    m_replyBar->setObjectName(QStringLiteral("replyBar"));
    m_replyBar->setAutoFillBackground(true);
    auto* replyRow = new QHBoxLayout(m_replyBar);
    replyRow->setContentsMargins(Spacing::md, Spacing::sm, Spacing::md, Spacing::sm);
    replyRow->setSpacing(Spacing::sm);
    auto* accent = new QWidget(m_replyBar);
    accent->setObjectName(QStringLiteral("replyAccent"));
    accent->setFixedSize(3, 36);
    accent->setAutoFillBackground(true);
    replyRow->addWidget(accent);
    auto* replyText = new QVBoxLayout;
    replyText->setSpacing(Spacing::xxs);
    m_replyAuthor = new QLabel(m_replyBar);
    m_replyAuthor->setTextFormat(Qt::PlainText);
    m_replyPreview = new QLabel(m_replyBar);
    m_replyPreview->setTextFormat(Qt::PlainText);
    m_replyPreview->setMinimumWidth(1);
    m_replyPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_replyPreview->installEventFilter(this);
    // Quoted names and texts read in their own direction at the bar's start edge.
    alignWithInterface(m_replyAuthor);
    alignWithInterface(m_replyPreview);
    replyText->addWidget(m_replyAuthor);
    replyText->addWidget(m_replyPreview);
    replyRow->addLayout(replyText, 1);
    m_replyClose = new QToolButton(m_replyBar);
    m_replyClose->setObjectName(QStringLiteral("replyClose"));
    m_replyClose->setAutoRaise(true);
    m_replyClose->setMinimumSize(32, 32);
    m_replyClose->setIconSize(QSize(18, 18));
    m_replyClose->setCursor(Qt::PointingHandCursor);
    replyRow->addWidget(m_replyClose);
    connect(m_replyClose, &QToolButton::clicked, this, &ChatComposer::replyClosed);
    m_replyBar->hide();
    return m_replyBar;
}

// The emoji toggle, the growing text field and the send button.
QWidget* ChatComposer::buildInputPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("composerPanel"));
    auto* panelLayout = new QHBoxLayout(m_panel);
    panelLayout->setContentsMargins(Spacing::sm, Spacing::sm, Spacing::sm, Spacing::sm);
    panelLayout->setSpacing(0);
    m_emojiToggle = new QToolButton(m_panel);
    m_emojiToggle->setObjectName(QStringLiteral("emojiToggle"));
    m_emojiToggle->setAutoRaise(true);
    m_emojiToggle->setFixedSize(36, 36);
    m_emojiToggle->setIconSize(QSize(24, 24));
    m_emojiToggle->setCursor(Qt::PointingHandCursor);
    panelLayout->addWidget(m_emojiToggle, 0, Qt::AlignBottom);
    panelLayout->addSpacing(Spacing::xs);
    m_field = new ComposerTextEdit(m_panel);
    m_field->installEventFilter(this);
    panelLayout->addWidget(m_field, 1, Qt::AlignBottom);
    panelLayout->addSpacing(Spacing::sm);
    m_send = new RoundButton(m_panel);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setFixedSize(44, 44);
    m_send->setIconSize(QSize(22, 22));
    m_send->setCursor(Qt::PointingHandCursor);
    panelLayout->addWidget(m_send, 0, Qt::AlignBottom);
    return m_panel;
}

ChatComposer::ChatComposer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatComposer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildReplyBar());

    m_picker = makeEmojiPanel(&m_grid, 220, this);
    m_picker->hide();
    column->addWidget(m_picker);
    connect(m_grid, &EmojiGrid::emojiChosen, this, [this](const QString& emoji) {
        m_field->insertSilently(emoji);
        Q_EMIT textSetSilently(m_field->text());
        // Typing goes on in the field, not in the grid the click focused.
        m_field->setFocus(Qt::OtherFocusReason);
    });

    column->addWidget(buildInputPanel());

    m_counter = new QLabel(m_panel);
    m_counter->setObjectName(QStringLiteral("lengthCounter"));
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_counter->hide();

    connect(m_emojiToggle, &QToolButton::clicked, this, [this] { setEmojiPickerShown(!m_pickerShown); });
    connect(m_field, &ComposerTextEdit::pressed, this, [this] { setEmojiPickerShown(false); });
    connect(m_field, &ComposerTextEdit::edited, this, &ChatComposer::edited);
    connect(m_field, &QPlainTextEdit::textChanged, this, &ChatComposer::updateCounter);
    connect(m_field, &ComposerTextEdit::submitted, this, [this] {
        if (m_send->isEnabled())
            Q_EMIT sendRequested(m_field->text());
    });
    connect(m_send, &QToolButton::clicked, this, [this] { Q_EMIT sendRequested(m_field->text()); });
    connect(m_field, &ComposerTextEdit::pasteCut, this, [this] {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnackBar(
                SnackBar{AppLocalizations::current().pastedTextCut(QString::number(kComposerMaxLength))});
    });
    retranslate();
}

void ChatComposer::setEmojiPickerShown(bool shown)
{
    if (shown == m_pickerShown)
        return;
    m_pickerShown = shown;
    m_picker->setVisible(shown);
    updateIcons();
}

void ChatComposer::setReply(const std::optional<Message>& message)
{
    m_replyBar->setVisible(message.has_value());
    // The quote line goes out with the text: the limit counts it, the counter shows the room it leaves.
    m_quote = message ? buildReplyText(*message, QString()) : QString();
    m_field->setReserved(int(m_quote.size()));
    updateCounter();
    if (!message)
        return;
    m_replyAuthor->setText(senderDisplayName(*message));
    const QString preview = replyPreview(*message);
    m_replyPreview->setToolTip(preview);
    m_replyText = onOneLine(preview);
    elideReply();
}

void ChatComposer::elideReply()
{
    m_replyPreview->setText(
        m_replyPreview->fontMetrics().elidedText(m_replyText, Qt::ElideRight, std::max(1, m_replyPreview->width())));
}

bool ChatComposer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_replyPreview && type == QEvent::Resize)
        elideReply();
    else if (watched == m_field && (type == QEvent::Resize || type == QEvent::Move))
        placeCounter();
    return QWidget::eventFilter(watched, event);
}

QToolButton* ChatComposer::sendButton() const
{
    return m_send;
}

void ChatComposer::setSendEnabled(bool enabled)
{
    m_send->setEnabled(enabled);
}

void ChatComposer::updateCounter()
{
    const ComposerCounter counter = composerCounter(m_field->text(), m_quote);
    m_counter->setVisible(!counter.text.isEmpty());
    m_counter->setText(counter.text);
    QPalette palette = m_counter->palette();
    palette.setColor(QPalette::WindowText, counter.warning ? AppColors::warning : AppColors::grey);
    m_counter->setPalette(palette);
    placeCounter();
}

void ChatComposer::placeCounter()
{
    m_counter->adjustSize();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Inside the field's bottom corner on the send side, 4 px in.
    const QRect field = m_field->geometry();
    const int x = rtl ? field.left() + Spacing::xs : field.right() - Spacing::xs - m_counter->width();
    m_counter->move(x, field.bottom() - Spacing::xs - m_counter->height() + 1);
    m_counter->raise();
}

void ChatComposer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCounter();
}

void ChatComposer::updateIcons()
{
    const ColorScheme& scheme = schemeFor(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_emojiToggle->setIcon(m_pickerShown
                               ? MaterialIcons::icon(MaterialIcons::keyboard, 24, scheme.primary)
                               : MaterialIcons::icon(MaterialIcons::insertEmoticon, 24, scheme.onSurfaceVariant));
    m_send->setIcon(MaterialIcons::icon(MaterialIcons::send, 22, scheme.onPrimary, rtl));
    m_replyClose->setIcon(MaterialIcons::icon(MaterialIcons::close, 18, scheme.onSurfaceVariant));
}

void ChatComposer::retranslate()
{
    const ColorScheme& scheme = schemeFor(this);
    m_field->setPlaceholderText(AppLocalizations::current().typeMessage());
    if (m_field->text().isEmpty())
        m_field->setTextSilently(QString());  // the placeholder shows once the text is set
    QFont small = font();
    small.setPixelSize(FontSize::caption);
    m_counter->setFont(small);
    QFont author = font();
    author.setPixelSize(FontSize::compact);
    author.setWeight(QFont::Bold);
    m_replyAuthor->setFont(author);
    QPalette authorPalette = m_replyAuthor->palette();
    authorPalette.setColor(QPalette::WindowText, scheme.primary);
    m_replyAuthor->setPalette(authorPalette);
    QFont preview = font();
    preview.setPixelSize(FontSize::small);
    m_replyPreview->setFont(preview);
    QPalette previewPalette = m_replyPreview->palette();
    previewPalette.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
    m_replyPreview->setPalette(previewPalette);
    QPalette barPalette = m_replyBar->palette();
    const QColor container = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
    barPalette.setColor(QPalette::Window, withAlpha(container, 0.3));
    m_replyBar->setPalette(barPalette);
    if (auto* accent = m_replyBar->findChild<QWidget*>(QStringLiteral("replyAccent"))) {
        QPalette p = accent->palette();
        p.setColor(QPalette::Window, scheme.primary);
        accent->setPalette(p);
    }
    m_picker->setFill(scheme.surfaceVariant);
    m_send->setLook({scheme.primary, {}, withAlpha(scheme.onSurface, 0.12), scheme.onSurface});
    m_panel->setAutoFillBackground(true);
    QPalette panelPalette = m_panel->palette();
    panelPalette.setColor(QPalette::Window, scheme.surface);
    m_panel->setPalette(panelPalette);
    updateIcons();
    updateCounter();
}

void ChatComposer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::LayoutDirectionChange)
        retranslate();
}

// ---- ChatBottomBar ----

// The box of a bar that stands in for the composer: a fill and, optionally, a hairline on top.
class BarSurface : public QWidget {
public:
    using QWidget::QWidget;

    void setColors(const QColor& fill, const QColor& topLine = {})
    {
        m_fill = fill;
        m_topLine = topLine;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
        if (m_topLine.isValid())
            p.fillRect(0, 0, width(), 1, m_topLine);
    }

private:
    QColor m_fill;
    QColor m_topLine;
};

// Why a banned viewer cannot write, and until when.
QWidget* ChatBottomBar::buildBannedBar()
{
    m_banned = new BarSurface(m_stack);
    m_banned->setObjectName(QStringLiteral("bannedBar"));
    auto* bannedColumn = new QVBoxLayout(m_banned);
    bannedColumn->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    bannedColumn->setSpacing(0);
    m_bannedIcon = new QLabel(m_banned);
    m_bannedIcon->setAlignment(Qt::AlignCenter);
    m_bannedText = new QLabel(m_banned);
    m_bannedText->setObjectName(QStringLiteral("bannedText"));
    m_bannedText->setTextFormat(Qt::PlainText);
    m_bannedText->setWordWrap(true);
    m_bannedText->setAlignment(Qt::AlignCenter);
    m_banExpiry = new QLabel(m_banned);
    m_banExpiry->setObjectName(QStringLiteral("banExpiry"));
    m_banExpiry->setTextFormat(Qt::PlainText);
    m_banExpiry->setWordWrap(true);
    m_banExpiry->setAlignment(Qt::AlignCenter);
    bannedColumn->addWidget(m_bannedIcon);
    bannedColumn->addSpacing(Spacing::sm);
    bannedColumn->addWidget(m_bannedText);
    bannedColumn->addSpacing(Spacing::xs);
    bannedColumn->addWidget(m_banExpiry);
    return m_banned;
}

// A viewer who may read but not write.
QWidget* ChatBottomBar::buildReadOnlyBar()
{
    m_readOnly = new BarSurface(m_stack);
    m_readOnly->setObjectName(QStringLiteral("readOnlyBar"));
    auto* readRow = new QHBoxLayout(m_readOnly);
    readRow->setContentsMargins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::md);
    readRow->addStretch();
    m_readOnlyIcon = new QLabel(m_readOnly);
    m_readOnlyText = new OneLineFirstLabel(m_readOnly);
    m_readOnlyText->setObjectName(QStringLiteral("readOnlyText"));
    m_readOnlyText->setTextFormat(Qt::PlainText);
    m_readOnlyText->setWordWrap(true);
    readRow->addWidget(m_readOnlyIcon);
    readRow->addSpacing(Spacing::sm);
    readRow->addWidget(m_readOnlyText);
    readRow->addStretch();
    return m_readOnly;
}

// A guest's way in.
QWidget* ChatBottomBar::buildJoinBar()
{
    m_join = new QWidget(m_stack);
    m_join->setObjectName(QStringLiteral("joinBar"));
    auto* joinLayout = new QHBoxLayout(m_join);
    joinLayout->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    m_joinButton = new QPushButton(m_join);
    m_joinButton->setObjectName(QStringLiteral("joinButton"));
    Theme::setVariant(m_joinButton, Theme::ButtonVariant::filled);
    m_joinButton->setCursor(Qt::PointingHandCursor);
    m_joinButton->setStyleSheet(
        QStringLiteral("#joinButton { padding: %1px %2px; }").arg(Spacing::lg).arg(Spacing::xxxl));
    auto* spinner = new QProgressBar(m_join);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    m_joinSpinner = spinner;
    joinLayout->addStretch();
    joinLayout->addWidget(m_joinButton);
    joinLayout->addWidget(m_joinSpinner);
    joinLayout->addStretch();
    connect(m_joinButton, &QPushButton::clicked, this, &ChatBottomBar::joinRequested);
    return m_join;
}

ChatBottomBar::ChatBottomBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatBottomBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_stack->addWidget(buildBannedBar());

    m_stack->addWidget(buildReadOnlyBar());

    m_stack->addWidget(buildJoinBar());

    m_composer = new ChatComposer(m_stack);
    m_stack->addWidget(m_composer);
    m_none = new QWidget(m_stack);
    m_none->setFixedHeight(0);
    m_stack->addWidget(m_none);
    setActions(ChatActions::guest(), false);
    retranslate();
}

void ChatBottomBar::setActions(const ChatActions& actions, bool joining)
{
    m_actions = actions;
    m_kind = bottomBarKind(actions);
    QWidget* page = m_none;
    switch (m_kind) {
    case BottomBarKind::banned: page = m_banned; break;
    case BottomBarKind::input: page = m_composer; break;
    case BottomBarKind::join: page = m_join; break;
    case BottomBarKind::readOnly: page = m_readOnly; break;
    case BottomBarKind::none: page = m_none; break;
    }
    for (int i = 0; i < m_stack->count(); ++i)
        m_stack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          m_stack->widget(i) == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_stack->setCurrentWidget(page);
    m_joinButton->setVisible(!joining);
    m_joinSpinner->setVisible(joining);
    // A viewer reads why in their role; anyone else who may not write, in the chat's setting.
    m_readOnlyText->setText(actions.role() == ChatRole::viewer ? AppLocalizations::current().readOnlyViewer()
                                                               : AppLocalizations::current().readOnlyOwnerOnly());
    m_bannedText->setText(actions.banReason() && !actions.banReason()->isEmpty()
                              ? *actions.banReason()
                              : AppLocalizations::current().bannedFromChat());
    m_banExpiry->setVisible(actions.banExpires().has_value());
    if (actions.banExpires())
        m_banExpiry->setText(AppLocalizations::current().banExpires(banExpiryText(*actions.banExpires())));
    // Only the height may follow the page: resizing the stack to its own hint would draw the bar
    // at that hint's width until the next layout pass.
    m_stack->updateGeometry();
    updateGeometry();
}

void ChatBottomBar::retranslate()
{
    const ColorScheme& scheme = schemeFor(this);
    const AppLocalizations l10n = AppLocalizations::current();
    m_joinButton->setText(l10n.joinChat());
    m_joinButton->setIcon(MaterialIcons::icon(MaterialIcons::login, 18, scheme.onPrimary));
    m_readOnlyIcon->setPixmap(MaterialIcons::pixmap(MaterialIcons::lockOutline, 16, scheme.onSurfaceVariant));
    m_readOnly->setColors(scheme.surface, scheme.outlineVariant);
    m_banned->setColors(scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error);
    // The texts' colour and bold weight need a sheet of the bar's own: a font or palette set on a
    // label the application's sheet has polished is lost when the theme polishes it again, and
    // no colour role comes with a weight.
    // On the dark container the red of the light look has too little contrast.
    const QColor bannedText = scheme.dark ? scheme.onErrorContainer : AppColors::failure;
    m_banned->setStyleSheet(QStringLiteral("#bannedText, #banExpiry { color: %1; }").arg(bannedText.name()));
    m_bannedIcon->setPixmap(MaterialIcons::pixmap(MaterialIcons::block, 32, scheme.error));
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    m_bannedText->setFont(bold);
    QFont small = font();
    small.setPixelSize(FontSize::small);
    m_banExpiry->setFont(small);
    setActions(m_actions, m_joinSpinner->isVisible());
}

void ChatBottomBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

}  // namespace zelmo
