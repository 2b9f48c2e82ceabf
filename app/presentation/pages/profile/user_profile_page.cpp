/*
 * Builds the profile page of another user: a tinted header, an optional bio, a message button, a
 * reputation section and lists of the user's chats and points. The page constructor lays out every
 * block first and only then starts loadData(), while the reputation section starts its own load(),
 * so the lists and the scores arrive independently. Both loaders start their requests together,
 * collect values and errors through settle() and check that the widget still exists before
 * touching members. Results go into optional members, from which show(), showLists() and
 * showTags() redraw the widgets. The selected tag decides which points shownPoints() returns, and
 * both the drawn rows and the click handler rely on that one method so that their indexes agree.
 */
#include "presentation/pages/profile/user_profile_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/routes.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/text_direction.h"
#include "domain/repositories/profile_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/pages/profile/user_profile_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/chat_flag_avatar.h"
#include "presentation/widgets/map/point_pin.h"
#include "presentation/widgets/reputation/reputation_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <exception>

namespace zelmo {

namespace {

// Plain text format makes Qt show names, titles and bios literally, so a bio holding "<b>hi</b>"
// appears with its tags instead of being read as rich text. The font is read back after the text
// role is set and only its weight is changed; setting the weight first would leave it open to
// being replaced by the role. Without a color the label keeps the one it already has.
QLabel* styledLabel(QWidget* parent, Theme::TextRole role, QFont::Weight weight,
                    std::optional<Theme::ColorRole> color = std::nullopt)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    Theme::setTextRole(label, role);
    QFont f = label->font();
    f.setWeight(weight);
    label->setFont(f);
    if (color)
        Theme::setColorRole(label, *color);
    return label;
}

// The wash behind the avatar and name: the user's colour at 12 %.
class TintedHeader : public QWidget {
public:
    TintedHeader(QColor tint, QWidget* parent) : QWidget(parent), m_tint(tint) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_tint); }

private:
    QColor m_tint;
};

// Both requests run at once; each outcome is kept so neither is dropped half-way.
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error)
{
    // A failure is stored instead of passed on, so awaiting this task does not throw and the
    // caller still gets to await its other task. The pointers lead to locals of the awaiting
    // coroutine, which therefore has to await this task to its end before it returns.
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

// Turns the repository's summary into the type the section draws, keeping the history in the order
// received. The shared pointer is taken by value so that the coroutine's own frame keeps the
// repository alive across the suspension.
QCoro::Task<UserReputation> readReputation(std::shared_ptr<ProfileRepository> profiles, qint64 userId)
{
    const ReputationSummary summary = co_await profiles->userReputation(userId);
    UserReputation r;
    r.globalScore = summary.globalScore;
    for (const ReputationSummary::Entry& e : summary.history)
        r.history.push_back({e.date, e.score});
    co_return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

UserProfileServices UserProfileServices::over(std::shared_ptr<ProfileRepository> profiles)
{
    UserProfileServices s;
    // Each of these functions holds its own copy of the shared pointer, so the repository lives at
    // least as long as any copy of the services.
    s.points = [profiles](qint64 id) { return profiles->userPoints(id); };
    s.chats = [profiles](qint64 id) { return profiles->userPublicChats(id); };
    s.reputation = [profiles](qint64 id) { return readReputation(profiles, id); };
    s.chatReputation = [profiles](QString chat, qint64 id) { return profiles->chatReputation(std::move(chat), id); };
    return s;
}

// ---------------------------------------------------------------------------------------------

UserReputationSection::UserReputationSection(qint64 userId, std::optional<QString> chatId,
                                             std::optional<QString> chatName, UserProfileServices services,
                                             QWidget* parent)
    : QWidget(parent), m_userId(userId), m_chatId(std::move(chatId)), m_chatName(std::move(chatName)),
      m_services(std::move(services))
{
    // The order below matters: retranslate() and show() use the tabs, labels, meters and chart
    // without null checks, so buildContent() has to run before them. load() comes last because it
    // may finish without suspending and then calls show() itself.
    setObjectName(QStringLiteral("userReputation"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    m_spinner = centredPage(new BusySpinner(36, SpinnerLook{.stroke = 4, .inset = 4, .color = std::nullopt}), m_stack);
    m_spinner->setFixedHeight(160);
    m_stack->addWidget(m_spinner);

    m_content = buildContent();
    m_stack->addWidget(m_content);

    retranslate();
    show();
    detached(load(), QStringLiteral("user reputation"));
}

// The chat/overall tabs (only when opened from a chat) over the two tab pages.
QWidget* UserReputationSection::buildContent()
{
    m_content = new QWidget(m_stack);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new QTabBar(m_content);
    m_tabs->setObjectName(QStringLiteral("reputationTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    Theme::setUnderlinedTabs(m_tabs);
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    // The tab bar is created even without a chat, only hidden, so retranslate() can set both tab
    // texts unconditionally.
    m_tabs->setVisible(m_chatId.has_value());
    column->addWidget(m_tabs);
    if (m_chatId)
        column->addSpacing(Spacing::lg);
    // Both tab pages in one column, only the chosen one shown: the column is as high as it.
    m_tabPages = new QWidget(m_content);
    auto* pages = new QVBoxLayout(m_tabPages);
    pages->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tabPages);

    QWidget* chatPage = buildChatTab();
    QWidget* globalPage = buildGlobalTab();
    pages->addWidget(chatPage);
    pages->addWidget(globalPage);
    // The chat page needs both a chat and index 0. Without a chat the hidden tab bar stays at
    // index 0, and the overall page is the one shown.
    const auto showTab = [this, chatPage, globalPage](int index) {
        const bool chatShown = m_chatId && index == 0;
        chatPage->setVisible(chatShown);
        globalPage->setVisible(!chatShown);
    };
    connect(m_tabs, &QTabBar::currentChanged, this, showTab);
    // The first addTab() already made tab 0 current before the signal was connected, so the
    // starting state has to be set by hand. Otherwise both pages would be visible at once.
    showTab(0);
    return m_content;
}

// The score in the chat the profile was opened from.
QWidget* UserReputationSection::buildChatTab()
{
    auto* chatPage = new QWidget(m_tabPages);
    auto* chatColumn = new QVBoxLayout(chatPage);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    chatColumn->setSpacing(0);
    m_chatTitle = styledLabel(chatPage, Theme::TextRole::bodyCompact, QFont::Medium, Theme::ColorRole::greyDark);
    m_chatTitle->setAlignment(Qt::AlignCenter);
    chatColumn->addWidget(m_chatTitle);
    chatColumn->addSpacing(Spacing::sm);
    // The meter starts at the neutral score and gets its real value in show() once loading has
    // ended. It is built even when there is no chat, since show() sets its score in either case.
    m_chatMeter = new ReputationMeter(Reputation::kNeutral, 160, chatPage);
    chatColumn->addWidget(m_chatMeter, 0, Qt::AlignHCenter);
    return chatPage;
}

// The overall score and its recent history.
QWidget* UserReputationSection::buildGlobalTab()
{
    auto* globalPage = new QWidget(m_tabPages);
    auto* globalColumn = new QVBoxLayout(globalPage);
    globalColumn->setContentsMargins(0, 0, 0, 0);
    globalColumn->setSpacing(0);
    m_globalTitle = styledLabel(globalPage, Theme::TextRole::bodyCompact, QFont::Medium, Theme::ColorRole::greyDark);
    m_globalTitle->setAlignment(Qt::AlignCenter);
    globalColumn->addWidget(m_globalTitle);
    globalColumn->addSpacing(Spacing::sm);
    m_globalMeter = new ReputationMeter(Reputation::kNeutral, 160, globalPage);
    globalColumn->addWidget(m_globalMeter, 0, Qt::AlignHCenter);
    // The history has a container of its own, including the gap above it as a top margin, so that
    // hiding it removes the heading, the chart and the gap together.
    m_history = new QWidget(globalPage);
    auto* historyColumn = new QVBoxLayout(m_history);
    historyColumn->setContentsMargins(0, Spacing::xl, 0, 0);
    historyColumn->setSpacing(Spacing::sm);
    m_historyTitle = styledLabel(m_history, Theme::TextRole::bodyCompact, QFont::Medium, Theme::ColorRole::greyDark);
    historyColumn->addWidget(m_historyTitle);
    m_chart = new ReputationChart({}, 100, m_history);
    historyColumn->addWidget(m_chart);
    globalColumn->addWidget(m_history);
    return globalPage;
}

// Fetches the overall score and, if the profile was opened from a chat, the score in that chat.
// Results are held in locals until both requests have ended and are copied to the members
// together, so the section does not show one score while the other is still on its way.
QCoro::Task<> UserReputationSection::load()
{
    auto alive = guard(this);
    std::optional<UserReputation> global;
    std::optional<qint64> chat;
    std::exception_ptr globalError, chatError;
    QCoro::Task<> first = settle(m_services.reputation(m_userId), &global, &globalError);
    // The second task is created before the first is awaited, which is what lets the requests
    // overlap. Without a chat, chatError stays null and chat stays unset, so the check further
    // down depends on the overall request alone.
    if (m_chatId) {
        QCoro::Task<> second = settle(m_services.chatReputation(*m_chatId, m_userId), &chat, &chatError);
        co_await std::move(first);
        co_await std::move(second);
    } else {
        co_await std::move(first);
    }
    // The section may have been destroyed while the requests were running. Nothing before this
    // point touches a member after a suspension, and nothing after it may run once the guard has
    // failed.
    if (!alive)
        co_return;
    m_loading = false;
    // Either failing leaves both meters at 100 without a history.
    if (!globalError && !chatError && global) {
        m_globalScore = global->globalScore;
        m_historyPoints = global->history;
        m_chatScore = chat;
    }
    show();
}

// Brings the widgets in line with the loading flag and the stored scores; it can be called
// repeatedly. It hides QWidget::show() for calls made through this class and does not make the
// section itself visible.
void UserReputationSection::show()
{
    m_stack->setCurrentWidget(m_loading ? m_spinner : m_content);
    // A box 160 high while loading; afterwards as high as the content.
    m_stack->setMinimumHeight(m_loading ? 160 : 0);
    // While loading, minimum and maximum are both 160, which pins the height. Afterwards
    // QWIDGETSIZE_MAX lifts the cap again, and the Maximum policy lets the size hint be the upper
    // limit so the stack does not take spare room in the page.
    m_stack->setMaximumHeight(m_loading ? 160 : QWIDGETSIZE_MAX);
    m_stack->setSizePolicy(QSizePolicy::Preferred, m_loading ? QSizePolicy::Fixed : QSizePolicy::Maximum);
    m_globalMeter->setScore(m_globalScore.value_or(Reputation::kNeutral));
    m_chatMeter->setScore(m_chatScore.value_or(Reputation::kNeutral));
    m_chart->setPoints(m_historyPoints);
    // A user without history points gets no heading and no empty chart. The same happens after a
    // failed load, as the list is then still empty.
    m_history->setVisible(!m_historyPoints.isEmpty());
}

// Sets the texts of the tabs and titles, which are all created empty. The chat tab uses a
// shortened name while the title above the meter uses the full one, or the text for an unknown
// chat when there is no name.
void UserReputationSection::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_tabs->setTabText(0, UserProfileRules::shortChatName(m_chatName, l10n));
    m_tabs->setTabText(1, l10n.overallReputation());
    m_chatTitle->setText(l10n.repInChatTitle(m_chatName.value_or(l10n.unknownChat())));
    m_globalTitle->setText(l10n.overallReputation());
    m_historyTitle->setText(l10n.reputationHistory4Months());
}

void UserReputationSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

// ---------------------------------------------------------------------------------------------

UserProfilePage::UserProfilePage(PageContext context, Dependencies deps, UserProfileArguments args, QWidget* parent)
    : ScrollFormPage(parent), m_context(std::move(context)), m_deps(std::move(deps)), m_args(std::move(args))
{
    // The color is worked out before buildHeader(), which uses it for both the wash and the
    // avatar. retranslate() has to follow addLists(), because it writes to the list titles without
    // a null check.
    setObjectName(QStringLiteral("userProfilePage"));
    m_color = UserProfileRules::avatarColor(m_args.avatarColor);
    // A user without a username is titled by name.
    topBar()->setTitle(m_args.username.isEmpty() ? UserProfileRules::displayName(m_args.name, m_args.username)
                                                 : usernameHandle(m_args.username));
    scrollArea()->setObjectName(QStringLiteral("userProfileContent"));
    scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QWidget* body = this->body();
    QVBoxLayout* col = form();
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(buildHeader(body));

    if (m_args.bio && !m_args.bio->isEmpty())
        col->addWidget(buildAbout(body));

    // Without a user id there is nothing to message or to look up, so both the button and the
    // reputation section are left out and m_reputation is not set here.
    if (m_args.userId) {
        const std::optional<qint64> me = m_deps.signedInUserId ? m_deps.signedInUserId() : std::nullopt;
        // This compares two optionals. With user 7 signed in and profile 7 open they are equal and
        // the button is left out; with nobody signed in, the empty value differs from any id and
        // the button appears.
        if (me != m_args.userId)
            col->addWidget(buildDirectMessageButton(body));
        col->addWidget(buildReputation(body));
    }

    addLists(body, col);

    col->addSpacing(Spacing::xxl);
    col->addStretch();
    retranslate();
    detached(loadData(), QStringLiteral("user profile lists"));
}

// "About" and the user's bio.
QWidget* UserProfilePage::buildAbout(QWidget* body)
{
    auto* about = new QWidget(body);
    auto* aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, 0);
    aboutColumn->setSpacing(Spacing::sm);
    m_aboutTitle = styledLabel(about, Theme::TextRole::bodyCompact, QFont::DemiBold, Theme::ColorRole::grey);
    QFont spaced = m_aboutTitle->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_aboutTitle->setFont(spaced);
    aboutColumn->addWidget(m_aboutTitle);
    QLabel* bio = styledLabel(about, Theme::TextRole::bodyLarge, QFont::Normal);
    bio->setObjectName(QStringLiteral("userBio"));
    alignWithInterface(bio);
    bio->setText(*m_args.bio);
    aboutColumn->addWidget(bio);
    return about;
}

QWidget* UserProfilePage::buildDirectMessageButton(QWidget* body)
{
    auto* dmBox = new QWidget(body);
    auto* dmRow = new QVBoxLayout(dmBox);
    dmRow->setContentsMargins(Spacing::xxl, Spacing::xl, Spacing::xxl, 0);
    m_dm = new QPushButton(AppLocalizations::current().sendDirectMessage(), dmBox);
    m_dm->setObjectName(QStringLiteral("dm_button"));
    Theme::setVariant(m_dm, Theme::ButtonVariant::tonal);
    m_dm->setIcon(MaterialIcons::icon(MaterialIcons::chat, 20, QPalette::ButtonText));
    m_dm->setMinimumHeight(44);
    connect(m_dm, &QPushButton::clicked, this, &UserProfilePage::openDirectMessage);
    dmRow->addWidget(m_dm);
    return dmBox;
}

QWidget* UserProfilePage::buildReputation(QWidget* body)
{
    auto* repBox = new QWidget(body);
    auto* repColumn = new QVBoxLayout(repBox);
    repColumn->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, 0);
    m_reputation =
        new UserReputationSection(*m_args.userId, m_args.fromChatId, m_args.fromChatName, m_deps.services, repBox);
    repColumn->addWidget(m_reputation);
    return repBox;
}

// The user's chats, and their points with the tag filter; both hidden until loaded.
void UserProfilePage::addLists(QWidget* body, QVBoxLayout* col)
{
    // Makes one titled, hidden block and stores its parts in the members passed by reference, so
    // the chats and the points share the same layout. It returns the block's column to let the
    // caller insert further widgets.
    auto listBlock = [&](QWidget*& block, QLabel*& title, ProfileRowList*& rows) {
        block = new QWidget(body);
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(0);
        title = styledLabel(block, Theme::TextRole::titleLarge, QFont::Bold);
        auto* titleBox = new QVBoxLayout;
        titleBox->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::sm);
        titleBox->addWidget(title);
        blockColumn->addLayout(titleBox);
        rows = new ProfileRowList(block);
        blockColumn->addWidget(rows);
        block->hide();
        col->addWidget(block);
        return blockColumn;
    };
    listBlock(m_chatsBlock, m_chatsTitle, m_chatRows);
    m_chatRows->setObjectName(QStringLiteral("userChats"));
    connect(m_chatRows, &ProfileRowList::rowActivated, this, &UserProfilePage::openChat);
    QVBoxLayout* pointsColumn = listBlock(m_pointsBlock, m_pointsTitle, m_pointRows);
    m_pointRows->setObjectName(QStringLiteral("userPoints"));
    connect(m_pointRows, &ProfileRowList::rowActivated, this, &UserProfilePage::openPoint);
    auto* tagScroll = new QScrollArea(m_pointsBlock);
    tagScroll->setFixedHeight(44);
    // Lets the scroll area stretch the chip row to its own width, so the stretch at the end of the
    // row keeps a few chips at the leading side. A row wider than the view can be scrolled
    // sideways.
    tagScroll->setWidgetResizable(true);
    tagScroll->setFrameShape(QFrame::NoFrame);
    tagScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tagRow = new QWidget(tagScroll);
    m_tagRow->setObjectName(QStringLiteral("tagFilter"));
    auto* tagLayout = new QHBoxLayout(m_tagRow);
    tagLayout->setContentsMargins(Spacing::lg, Spacing::xs, Spacing::lg, Spacing::xs);
    tagLayout->setSpacing(Spacing::sm);
    tagScroll->setWidget(m_tagRow);
    m_tagScroll = tagScroll;
    // Position 0 of the column holds the title layout and position 1 the row list, so inserting at
    // 1 puts the filter between them and moves the rows to 2.
    pointsColumn->insertWidget(1, tagScroll);
}

QWidget* UserProfilePage::buildHeader(QWidget* parent)
{
    QColor tint = m_color;
    // The alpha is scaled from the color's own value instead of being set outright, so a
    // translucent color gets a fainter wash. For an opaque color 0.12 * 255 is 30.6, which the
    // cast cuts to 30.
    tint.setAlpha(int(0.12 * m_color.alpha()));
    auto* header = new TintedHeader(tint, parent);
    header->setObjectName(QStringLiteral("userHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(Spacing::lg, Spacing::xxxl, Spacing::lg, Spacing::xxxl);
    column->setSpacing(0);
    auto* avatar = new ProfileAvatarView({52, 70, 52, QColor(Qt::white)}, header);
    avatar->setFill(m_color);
    avatar->setEmoji(m_args.avatarEmoji);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(Spacing::lg);
    m_name = styledLabel(header, Theme::TextRole::headline, QFont::Bold);
    m_name->setObjectName(QStringLiteral("userName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setText(UserProfileRules::displayName(m_args.name, m_args.username));
    column->addWidget(m_name);
    column->addSpacing(Spacing::xs);
    QLabel* handle = styledLabel(header, Theme::TextRole::titleMedium, QFont::Normal, Theme::ColorRole::greyDark);
    handle->setAlignment(Qt::AlignCenter);
    handle->setText(usernameHandle(m_args.username));
    // With an empty username the name above is the only line of text, and no bare handle is shown
    // below it.
    handle->setVisible(!m_args.username.isEmpty());
    column->addWidget(handle);
    return header;
}

// Loads points and chats together and shows them only if both succeed. Without a user id, or with
// either of the two services unset, it returns at once and the blocks stay hidden as addLists()
// left them.
QCoro::Task<> UserProfilePage::loadData()
{
    if (!m_args.userId || !m_deps.services.points || !m_deps.services.chats)
        co_return;
    auto alive = guard(this);
    std::optional<QList<Point>> points;
    std::optional<QList<Chat>> chats;
    std::exception_ptr pointsError, chatsError;
    QCoro::Task<> first = settle(m_deps.services.points(*m_args.userId), &points, &pointsError);
    QCoro::Task<> second = settle(m_deps.services.chats(*m_args.userId), &chats, &chatsError);
    // Both tasks write to locals of this coroutine, so both are awaited before any early return,
    // even if the first has already failed.
    co_await std::move(first);
    co_await std::move(second);
    // Either failing keeps both blocks hidden, without a message.
    if (!alive || pointsError || chatsError)
        co_return;
    m_points = std::move(points);
    m_chats = std::move(chats);
    showLists();
}

// Fills the chat rows and sets the visibility of both blocks; the point rows are left to
// showTags(), since they depend on the filter. The visibility of the points block follows the full
// list of points, not the filtered one.
void UserProfilePage::showLists()
{
    const QColor surface = palette().color(QPalette::Base);
    std::vector<ProfileRowList::Row> chatRows;
    for (const Chat& chat : m_chats.value_or(QList<Chat>())) {
        ProfileRowList::Row row;
        const ChatAvatarSpec spec{chat.color(), chat.icon(), false};
        // The painter keeps its own copies of the avatar data and the background color, because it
        // is handed on with the row and the loop variable is gone by the time the row is painted.
        // The avatar is centred across the box and takes its full height.
        row.paintLead = [spec, surface](QPainter& p, const QRectF& box) {
            const QSizeF size = chatFlagAvatarSize(box.height());
            paintChatFlagAvatar(p, QPointF(box.center().x() - size.width() / 2, box.top()), box.height(), spec,
                                surface);
        };
        row.title = chat.name();
        // A chat without a description gets an empty subtitle.
        row.subtitle = chat.description().value_or(QString());
        row.trailing = QString::number(chat.memberCount());
        chatRows.push_back(std::move(row));
    }
    m_chatRows->setRows(std::move(chatRows));
    m_chatsBlock->setVisible(m_chats && !m_chats->isEmpty());
    m_pointsBlock->setVisible(m_points && !m_points->isEmpty());
    showTags();
}

// Rebuilds the chips and the point rows from m_points and m_selectedTag. Doing both here keeps the
// marked chip and the listed points in step, so any change to either member has to be followed by
// a call to this method.
void UserProfilePage::showTags()
{
    auto* layout = static_cast<QHBoxLayout*>(m_tagRow->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Tags are collected from all points, not from the filtered ones, so the other chips remain
    // available after one has been chosen.
    const QStringList tags = UserProfileRules::collectTags(m_points.value_or(QList<Point>()));
    m_tagScroll->setVisible(!tags.isEmpty());
    auto chip = [&](const QString& text, std::optional<QString> tag) {
        auto* button = new QPushButton(text, m_tagRow);
        button->setObjectName(QStringLiteral("tagChip"));
        button->setCheckable(true);
        // An unset tag stands for no filter. Comparing the optionals therefore marks the first
        // chip while m_selectedTag is empty, and otherwise the chip whose tag equals it.
        button->setChecked(tag == m_selectedTag);
        Theme::setChip(button, tag == m_selectedTag);
        connect(button, &QPushButton::clicked, this, [this, tag] { selectTag(tag); });
        layout->addWidget(button);
    };
    if (!tags.isEmpty()) {
        chip(AppLocalizations::current().allFilter(), std::nullopt);
        for (const QString& tag : tags)
            chip(tag, tag);
    }
    // Clearing the layout also took out the previous stretch, so it is added again on each
    // rebuild, after the chips.
    layout->addStretch();

    std::vector<ProfileRowList::Row> pointRows;
    for (const Point& point : shownPoints()) {
        ProfileRowList::Row row;
        const QColor color = pointPinColor(point.color());
        const QString emoji = point.emoji();
        row.paintLead = [color, emoji](QPainter& p, const QRectF& box) {
            const QSizeF pin = pointPinSize(box.height() / 1.4);
            paintPointPin(p, QRectF(box.center().x() - pin.width() / 2, box.top(), pin.width(), pin.height()), color,
                          emoji);
        };
        row.title = point.name();
        row.subtitle = point.description();
        pointRows.push_back(std::move(row));
    }
    m_pointRows->setRows(std::move(pointRows));
}

// Gives the chip texts in the order the chips were created: the one for no filter first, then the
// tags. The list is empty before the points have loaded and when no point has a tag.
QStringList UserProfilePage::tagChipTexts() const
{
    QStringList out;
    for (QPushButton* b : m_tagRow->findChildren<QPushButton*>(QStringLiteral("tagChip")))
        out << b->text();
    return out;
}

// The filtered points in the order of the rows on screen. Row indexes from m_pointRows are
// positions in this list and not in m_points.
QList<Point> UserProfilePage::shownPoints() const
{
    return UserProfileRules::pointsWithTag(m_points.value_or(QList<Point>()), m_selectedTag);
}

// Choosing the tag that is already selected keeps it selected; the filter is cleared by passing an
// empty optional, as the first chip does.
void UserProfilePage::selectTag(const std::optional<QString>& tag)
{
    m_selectedTag = tag;
    showTags();
}

void UserProfilePage::openDirectMessage()
{
    if (!m_args.userId)
        return;
    // The chat with this user lies under the profile: back to it rather than a second copy.
    if (m_args.fromDirectChat) {
        m_context.nav().close(this);
        return;
    }
    ChatScreenArguments direct;
    // The chat id is derived from the user's id, so user 42 gives "dm-42". The id is also passed
    // separately as peerUserId.
    direct.chatId = QStringLiteral("dm-") + QString::number(*m_args.userId);
    // The title is the name, or the username when no name was given.
    direct.title = m_args.name.value_or(m_args.username);
    direct.direct = true;
    direct.peerUserId = m_args.userId;
    direct.peerUsername = m_args.username;
    detached(m_context.nav().openOver(routes::chat(std::move(direct))), QStringLiteral("direct chat"));
}

// Opens the chat of the activated row, or goes back when chatRowAction() says so for the chat the
// profile was opened from. The index is checked because it comes from the list widget, while the
// chats are held here.
void UserProfilePage::openChat(int index)
{
    if (!m_chats || index < 0 || index >= m_chats->size())
        return;
    const Chat& chat = m_chats->at(index);
    const UserProfileRules::ChatRowAction action = UserProfileRules::chatRowAction(chat, m_args.fromChatId);
    AppNavigator& nav = m_context.nav();
    if (!action.goesBack)
        detached(nav.openOver(routes::chat(action.reference, chat.name())), QStringLiteral("chat of a profile"));
    else if (nav.isWide())
        nav.popPane();
    else
        nav.pop();
}

// The index is looked up in the filtered list. With points A (food), B (park) and C (food) and the
// tag food selected, index 1 is C; looking it up in m_points would open B.
void UserProfilePage::openPoint(int index)
{
    const QList<Point> points = shownPoints();
    if (index < 0 || index >= points.size())
        return;
    detached(m_context.nav().openOver(routes::pointDetails(points.at(index).id())),
             QStringLiteral("point of a profile"));
}

void UserProfilePage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    // The title exists only if the profile has a bio that is not empty, unlike the two list
    // titles, which addLists() always creates.
    if (m_aboutTitle)
        m_aboutTitle->setText(l10n.aboutSection());
    m_chatsTitle->setText(l10n.chatsTitle());
    m_pointsTitle->setText(l10n.pointsTitle());
    // The chip for no filter carries a translated text, so the chips are rebuilt when the language
    // changes. Before the points have loaded there are no chips to update, which is also the case
    // when the constructor calls this method.
    if (m_points)
        showTags();
}

void UserProfilePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

}  // namespace zelmo
