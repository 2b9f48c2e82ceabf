/*
 * Lets the user pick how many days a chat keeps its messages and saves the choice. A click on a
 * row reaches select() through the button group. select() stores the value and calls redraw(),
 * which brings Save, the spinner, the error band and the radios in line with m_selected, m_saving
 * and m_error. saveChanges() awaits the save function the page was given, then closes the page
 * with the saved days or shows the failure and unlocks the rows. showChatTtlPicker() is the
 * caller's side: it opens the page as a route and awaits that result.
 */
#include "presentation/pages/chat_moderation/chat_ttl_settings_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "domain/repositories/chat_moderation_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Half an "x" in from the edge, where a label padded by a style sheet drew its text.
void indentLikeAPaddedLabel(QLabel* label)
{
    // Measured once from the label's present font, so set the font before calling this. An "x" 8
    // pixels wide gives an indent of 4.
    label->setIndent(QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('x')) / 2);
}

// A radio row: clicking anywhere on it chooses its radio.
class RadioRow : public QWidget {
public:
    // The row only points at the radio here; buildOptionRow() makes the radio its child, so both
    // are destroyed together.
    RadioRow(QRadioButton* radio, QWidget* parent) : QWidget(parent), m_radio(radio)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // click() rather than setChecked(), because only a click makes the button group emit
        // idClicked, which is what leads to select().
        if (event->button() == Qt::LeftButton && isEnabled())
            m_radio->click();
    }

private:
    QRadioButton* m_radio;
};

}  // namespace

// The order is shared with m_rows and with the title and subtitle arrays in retranslate(). A new
// lifetime needs an entry at the same place in both arrays.
QList<qint64> ttlOptionDays()
{
    return {1, 7, 30, 90, 0};
}

// With 7 days in force, choosing 30 enables Save and going back to 7 disables it again. During a
// save it is disabled whatever the choice.
bool ttlSaveEnabled(qint64 selected, qint64 currentDays, bool saving)
{
    return !saving && selected != currentDays;
}

ChatTtlSettingsPage::SaveTtl ChatTtlSettingsPage::Dependencies::over(
    std::shared_ptr<ChatModerationRepository> moderation)
{
    // The lambda holds its own shared pointer, so the repository lives at least as long as the
    // returned function.
    return [moderation](qint64 chatId, qint64 days) { return moderation->updateChatTTL(chatId, days); };
}

// The selection starts at the chat's present lifetime, so Save starts disabled. retranslate() must
// come last: it writes to the bar, the intro and the rows, and its closing redraw() needs the
// button group.
ChatTtlSettingsPage::ChatTtlSettingsPage(PageContext context, Dependencies deps, qint64 chatId, qint64 currentDays,
                                         QWidget* parent)
    : QWidget(parent), m_chatId(chatId), m_currentDays(currentDays), m_selected(currentDays),
      m_saveTtl(std::move(deps.save)), m_closer(std::move(context.navigator), this)
{
    setObjectName(QStringLiteral("chatTtlSettingsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(buildErrorBox());
    column->addWidget(buildIntro());

    // Each radio sits in a row of its own, so Qt's exclusivity among siblings would not link them.
    // The group does, and its button ids are the days themselves, so idClicked hands select() its
    // value without a lookup.
    m_group = new QButtonGroup(this);
    for (qint64 days : ttlOptionDays()) {
        QRadioButton* radio = nullptr;
        QWidget* row = buildOptionRow(days, &radio);
        m_group->addButton(radio, int(days));
        m_rows << row;
        column->addWidget(row);
    }
    column->addStretch();
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { select(id); });
    retranslate();
}

// A faint red band with red text under the top bar, drawn from the palette; shown with an error.
QLabel* ChatTtlSettingsPage::buildErrorBox()
{
    m_errorBox = new QLabel(this);
    m_errorBox->setObjectName(QStringLiteral("ttlError"));
    // The failure text is shown literally, so characters such as "<" in it are not read as markup.
    m_errorBox->setTextFormat(Qt::PlainText);
    m_errorBox->setWordWrap(true);
    m_errorBox->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    // Without this the label would not paint the palette's Window colour, and the red band would
    // be missing.
    m_errorBox->setAutoFillBackground(true);
    QPalette errorPalette = m_errorBox->palette();
    errorPalette.setColor(QPalette::Window, withAlpha(AppColors::failure, 0.1));
    errorPalette.setColor(QPalette::WindowText, AppColors::failure);
    m_errorBox->setPalette(errorPalette);
    indentLikeAPaddedLabel(m_errorBox);
    return m_errorBox;
}

// What the lifetimes mean. Its inset comes from a holder: the theme's sheet resets a styled
// label's own margins.
QWidget* ChatTtlSettingsPage::buildIntro()
{
    auto* introBox = new QWidget(this);
    auto* introColumn = new QVBoxLayout(introBox);
    introColumn->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    m_intro = new QLabel(introBox);
    m_intro->setObjectName(QStringLiteral("ttlIntro"));
    m_intro->setWordWrap(true);
    Theme::setTextRole(m_intro, Theme::TextRole::secondary);
    QFont introFont = m_intro->font();
    introFont.setPixelSize(FontSize::compact);
    m_intro->setFont(introFont);
    indentLikeAPaddedLabel(m_intro);
    introColumn->addWidget(m_intro);
    return introBox;
}

// The top bar with Save and its busy ring.
PageTopBar* ChatTtlSettingsPage::buildTopBar()
{
    m_bar = new PageTopBar(QString(), this);
    auto* actions = new QWidget(m_bar);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, Spacing::sm, 0);
    m_saveBusy = new BusySpinner(16, actions);
    m_saveBusy->hide();
    m_save = new QPushButton(actions);
    m_save->setObjectName(QStringLiteral("saveTtlButton"));
    Theme::setVariant(m_save, Theme::ButtonVariant::text);
    // A slot cannot await the coroutine, so its task is passed to detached().
    connect(m_save, &QPushButton::clicked, this,
            [this] { detached(saveChanges(), QStringLiteral("message lifetime")); });
    actionRow->addWidget(m_saveBusy);
    actionRow->addWidget(m_save);
    m_bar->addAction(actions);
    return m_bar;
}

// One lifetime's row: its radio button, title, subtitle and icon.
QWidget* ChatTtlSettingsPage::buildOptionRow(qint64 days, QRadioButton** radioOut)
{
    // The radio is created first because the row's constructor needs it, then it is moved under
    // the row. The labels stay empty here: retranslate() finds them by object name, and as the
    // names repeat in every row, that search has to start from the row.
    auto* radio = new QRadioButton;
    radio->setObjectName(QStringLiteral("ttlOption%1").arg(days));
    auto* row = new RadioRow(radio, this);
    radio->setParent(row);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
    h->setSpacing(Spacing::lg);
    h->addWidget(radio, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxs);
    auto* title = new QLabel(row);
    title->setObjectName(QStringLiteral("ttlTitle"));
    Theme::setTextRole(title, Theme::TextRole::titleMedium);
    auto* subtitle = new QLabel(row);
    subtitle->setObjectName(QStringLiteral("ttlSubtitle"));
    subtitle->setWordWrap(true);
    Theme::setTextRole(subtitle, Theme::TextRole::secondary);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    h->addLayout(texts, 1);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("ttlIcon"));
    icon->setFixedSize(24, 24);
    h->addWidget(icon);
    *radioOut = radio;
    return row;
}

void ChatTtlSettingsPage::select(qint64 days)
{
    // A change during a save would make the page show a different value from the one being sent.
    if (m_saving)
        return;
    m_selected = days;
    redraw();
}

void ChatTtlSettingsPage::redraw()
{
    m_save->setVisible(!m_saving);
    m_saveBusy->setVisible(m_saving);
    m_save->setEnabled(ttlSaveEnabled(m_selected, m_currentDays, m_saving));
    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setText(m_error.value_or(QString()));
    // A lifetime that is not offered, such as 14 days, has no button, so no radio gets checked for
    // it. setChecked() does not emit idClicked, so this does not loop back into select().
    if (QAbstractButton* chosen = m_group->button(int(m_selected)))
        chosen->setChecked(true);
    for (QWidget* row : std::as_const(m_rows))
        row->setEnabled(!m_saving);
}

// Runs for palette changes as well as language changes, since the icons are pixmaps tinted with
// the current text colour and have to be rendered anew.
void ChatTtlSettingsPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_bar->setTitle(l10n.messageLifetime());
    m_save->setText(l10n.save());
    m_intro->setText(l10n.ttlSettingsSubtitle());
    const QList<qint64> days = ttlOptionDays();
    // Index i means the same lifetime in days, titles, subtitles and m_rows. For i = 4 the value
    // is 0 days, which takes the infinite texts and the allInclusive icon.
    const QString titles[5] = {l10n.ttl24h(), l10n.ttl7d(), l10n.ttl30d(), l10n.ttl90d(), l10n.ttlInfinite()};
    const QString subtitles[5] = {l10n.ttl24hSubtitle(), QString(), l10n.ttl30dSubtitle(), QString(),
                                  l10n.messageLifetimeInfinite()};
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->findChild<QLabel*>(QStringLiteral("ttlTitle"))->setText(titles[i]);
        auto* subtitle = m_rows[i]->findChild<QLabel*>(QStringLiteral("ttlSubtitle"));
        subtitle->setText(subtitles[i]);
        // The rows for 7 and 90 days have no subtitle; hiding the empty label lets the layout
        // centre the title alone.
        subtitle->setVisible(!subtitles[i].isEmpty());
        m_rows[i]
            ->findChild<QLabel*>(QStringLiteral("ttlIcon"))
            ->setPixmap(MaterialIcons::pixmap(days[i] == 0 ? MaterialIcons::allInclusive : MaterialIcons::timer, 24,
                                              palette().color(QPalette::WindowText), false, devicePixelRatioF()));
    }
    redraw();
}

void ChatTtlSettingsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

QCoro::Task<> ChatTtlSettingsPage::saveChanges()
{
    // The page may be destroyed while the save is awaited, so members are touched after it only if
    // this guard still holds.
    auto alive = guard(this);
    m_saving = true;
    m_error.reset();
    redraw();
    // Local copies live in the coroutine's frame, so the value and the function being run outlast
    // the page if it goes away.
    const qint64 days = m_selected;
    auto save = m_saveTtl;
    try {
        // After success m_saving stays true, which keeps the rows and Save locked while the page
        // closes.
        co_await save(m_chatId, days);
        if (alive)
            m_closer.close(days);
    } catch (...) {
        // Read inside the handler, while the exception is still the current one. The selection is
        // kept, so the user can press Save again.
        const QString text = currentFailureText();
        if (alive) {
            m_error = text;
            m_saving = false;
            redraw();
        }
    }
}

// The navigator is taken by value, so the coroutine keeps it alive while the page is open.
QCoro::Task<std::optional<qint64>> showChatTtlPicker(QWidget* context, std::shared_ptr<AppNavigator> navigator,
                                                     qint64 chatId, qint64 currentDays)
{
    const std::optional<qint64> days =
        co_await navigator->pushOver(context, routes::chatTtl(QString::number(chatId), currentDays));
    co_return days;
}

}  // namespace zelmo
