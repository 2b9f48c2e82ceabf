/*
 * Shows a search field and reports its trimmed text through one callback. Typing goes through
 * onEdited, which restarts a pause that ends in fire(); Enter and clear() drop the pause and
 * report at once. m_pending holds the waiting shot, and m_hasText follows whether the clear button
 * is shown.
 */
#include "presentation/pages/chats/universal_search_bar.h"

#include "core/theme/theme.h"
#include "core/theme/material_icons.h"
#include "texts/l10n/app_localizations.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace zelmo {

namespace {
constexpr std::chrono::milliseconds kDebounce{300};
}  // namespace

UniversalSearchBar::UniversalSearchBar(OnQuery onQuery, std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : QWidget(parent), m_onQuery(std::move(onQuery)),
      m_scheduler(scheduler ? std::move(scheduler) : Scheduler::qtTimers())
{
    setObjectName(QStringLiteral("universalSearchBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::md, Spacing::sm, Spacing::md, Spacing::xs);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("universalSearchField"));
    m_field->setClearButtonEnabled(false);
    // The focus border is 1 pixel thicker and the side padding 1 smaller, so the text does not
    // shift: 1 + 4 = 2 + 3 on the left and 1 + 36 = 2 + 35 on the right.
    m_field->setStyleSheet(
        QStringLiteral(
            "QLineEdit#universalSearchField { background: palette(alternate-base); border: 1px solid palette(mid);"
            " border-radius: %1px; padding: 0px 36px 0px 4px; font-size: %2px; }"
            "QLineEdit#universalSearchField:focus { border: 2px solid palette(highlight); padding: 0px 35px 0px 3px; }")
            .arg(Radius::pill)
            .arg(FontSize::body));
    m_field->setFixedHeight(40);
    auto* search = new QAction(m_field);
    search->setIcon(MaterialIcons::icon(MaterialIcons::search, 20, QPalette::PlaceholderText));
    m_field->addAction(search, QLineEdit::LeadingPosition);
    row->addWidget(m_field);

    // Lies inside the field; the field's right padding keeps the text from running under it.
    m_clear = new QToolButton(m_field);
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    m_clear->setIcon(MaterialIcons::icon(MaterialIcons::close, 18, QPalette::PlaceholderText));
    m_clear->setIconSize(QSize(18, 18));
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { padding: 4px; border-radius: 13px; }"));
    // Reached with Tab, but a click does not take the focus from the field.
    m_clear->setFocusPolicy(Qt::TabFocus);
    m_clear->hide();
    auto* inner = new QHBoxLayout(m_field);
    inner->setContentsMargins(0, 0, 6, 0);
    inner->addStretch();
    inner->addWidget(m_clear);

    // textEdited comes from the user's edits only, so clear() does not start a new pause by
    // emptying the field.
    connect(m_field, &QLineEdit::textEdited, this, &UniversalSearchBar::onEdited);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Without this the same text would be reported again when the pause ends.
        m_pending.reset();
        fire();
    });
    connect(m_clear, &QToolButton::clicked, this, &UniversalSearchBar::clear);
    m_field->installEventFilter(this);
    retranslate();
}

void UniversalSearchBar::onEdited(const QString& text)
{
    // A field of spaces only counts as empty, matching the trimmed text that fire() reports.
    const bool has = !text.trimmed().isEmpty();
    if (has != m_hasText) {
        m_hasText = has;
        m_clear->setVisible(has);
    }
    // Replacing the handle restarts the pause.
    m_pending = m_scheduler->singleShot(kDebounce, [this] {
        // Dropped before fire(), so isPending() is already false while the callback runs.
        m_pending.reset();
        fire();
    });
}

void UniversalSearchBar::fire()
{
    if (m_onQuery)
        m_onQuery(m_field->text().trimmed());
}

void UniversalSearchBar::clear()
{
    m_field->clear();
    m_pending.reset();
    // Set by hand, because emptying the field in code does not reach onEdited.
    m_hasText = false;
    m_clear->hide();
    m_field->setFocus();
    if (m_onQuery)
        m_onQuery(QString());
}

void UniversalSearchBar::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_field->setPlaceholderText(l10n.searchChatsHint());
    m_field->setAccessibleName(l10n.searchChatsHint());
    m_clear->setToolTip(l10n.clearSearch());
}

bool UniversalSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    // Esc empties a field with text; only on an empty one does it reach the window's way back.
    const QEvent::Type type = event->type();
    // Qt sends a ShortcutOverride before the KeyPress. Accepting it keeps Esc from triggering a
    // shortcut and has it delivered as a key press, and only that one clears, so the callback runs
    // once.
    if (watched == m_field && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !m_field->text().isEmpty()) {
            if (type == QEvent::KeyPress)
                clear();
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UniversalSearchBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends this event when a translator is installed or removed; the texts set in the
    // constructor would otherwise stay in the old language.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

}  // namespace zelmo
