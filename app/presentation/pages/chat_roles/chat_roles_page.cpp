/*
 * Lists a chat's members and edits one member's role and rights in a bottom sheet. The page loads
 * the members and opens a MemberEditSheet on a copy of the chosen one; the sheet collects changes
 * in its widgets, sends them in one request and then calls back so that the page reloads. The
 * sheet pairs lists by index: segments with assignableRoles, labels and switches with
 * kPermissions, and switches with the fields in rights(), so these orders must change together.
 * Roles and names go through small free functions that hold the rules apart from the widgets.
 */
#include "presentation/pages/chat_roles/chat_roles_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/color_utils.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/pages/chat_roles/member_list_parts.h"
#include "presentation/pages/chat_roles/role_list.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/toggle_switch.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace zelmo {

namespace {

// One segment of the role picker: an outlined box, rounded only at the picker's outer corners,
// tinted blue and semi-bold while chosen. Painted, since its corners change with its place.
class RoleSegment : public QPushButton {
public:
    using QPushButton::QPushButton;
    void setRoundedCorners(bool topLeft, bool topRight, bool bottomRight, bool bottomLeft)
    {
        // The corners are plain data of this class, so Qt does not know that a repaint is due.
        m_corners = {topLeft, topRight, bottomRight, bottomLeft};
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so that the 1-pixel outline covers whole pixels instead of
        // blurring over two. The fill below uses the full rectangle and so reaches the outer edge
        // of that line.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath outline = roundedPath(box);
        if (isChecked())
            p.fillPath(roundedPath(QRectF(rect())), withAlpha(AppColors::seed, 50 / 255.0));
        p.setPen(QPen(translucent(AppColors::neutralGrey, 120), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        QFont f = font();
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Medium);
        p.setFont(f);
        p.setPen(Theme::colorOf(this, Theme::ColorRole::onSurface));
        p.drawText(rect().adjusted(kPaddingX + 1, 1, -kPaddingX - 1, -1), Qt::AlignCenter, text());
    }

private:
    static constexpr int kPaddingX = Spacing::xs;
    static constexpr qreal kRadius = 20;

    // Walks clockwise from the top left. A line stops one radius before a rounded corner and a
    // quarter arc, with a sweep of -90 degrees, finishes it; with radius 0 the lines simply meet.
    // In a 100 by 40 box a rounded top right has its arc in the square from x = 60 to 100, going
    // from (80, 0) to (100, 20).
    QPainterPath roundedPath(const QRectF& r) const
    {
        const qreal tl = m_corners[0] ? kRadius : 0, tr = m_corners[1] ? kRadius : 0;
        const qreal br = m_corners[2] ? kRadius : 0, bl = m_corners[3] ? kRadius : 0;
        QPainterPath path;
        path.moveTo(r.left() + tl, r.top());
        path.lineTo(r.right() - tr, r.top());
        if (tr > 0)
            path.arcTo(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr, 90, -90);
        path.lineTo(r.right(), r.bottom() - br);
        if (br > 0)
            path.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
        path.lineTo(r.left() + bl, r.bottom());
        if (bl > 0)
            path.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
        path.lineTo(r.left(), r.top() + tl);
        if (tl > 0)
            path.arcTo(r.left(), r.top(), 2 * tl, 2 * tl, 180, -90);
        path.closeSubpath();
        return path;
    }

    std::array<bool, 4> m_corners{};  // top left, top right, bottom right, bottom left
};

// The seven rights in the sheet's order: their labels and where each lives in a member.
struct Permission {
    // A pointer to the method rather than a text, so that retranslate can ask again in a new
    // language.
    QString (AppLocalizations::*label)() const;
    bool (ChatMember::*read)() const;
};
// The position here is the index of the label and the switch, and also of the slot in
// MemberEditSheet::rights. A right inserted in one place only would save a switch under the wrong
// right.
const Permission kPermissions[] = {
    {&AppLocalizations::permDeleteMessages, &ChatMember::canDeleteMessages},
    {&AppLocalizations::permPinMessages, &ChatMember::canPinMessages},
    {&AppLocalizations::permManageRoles, &ChatMember::canManageRoles},
    {&AppLocalizations::permCreateMapPoints, &ChatMember::canCreateMapPoints},
    {&AppLocalizations::permBlockUsers, &ChatMember::canBlockUsers},
    {&AppLocalizations::permRemoveUsers, &ChatMember::canRemoveUsers},
    {&AppLocalizations::permManageBanned, &ChatMember::canManageBanned},
};

}  // namespace

// ---- rules

QString roleLabel(const AppLocalizations& l10n, const ChatRole& role)
{
    switch (role.kind()) {
    case ChatRole::owner: return l10n.roleOwner();
    case ChatRole::admin: return l10n.roleAdmin();
    case ChatRole::moderator: return l10n.roleModerator();
    case ChatRole::member: return l10n.roleMember();
    case ChatRole::local: return l10n.roleLocal();
    case ChatRole::viewer: return l10n.roleViewer();
    case ChatRole::banned: return l10n.roleBannedLabel();
    // These kinds have no translated label and fall through to the name the server uses.
    case ChatRole::guest:
    case ChatRole::other: break;
    }
    return role.wireName();
}

QColor roleColor(const ChatRole& role)
{
    switch (role.kind()) {
    case ChatRole::owner: return AppColors::purple;
    case ChatRole::admin: return AppColors::seed;
    case ChatRole::moderator: return AppColors::teal500;
    case ChatRole::viewer: return AppColors::grey;
    case ChatRole::banned: return AppColors::failure;
    // These kinds share the colour returned at the end.
    case ChatRole::member:
    case ChatRole::local:
    case ChatRole::guest:
    case ChatRole::other: break;
    }
    return AppColors::success;
}

// The order is that of the segments on screen, and retranslate finds a segment's role by its index
// here. Owner, banned and guest cannot be picked. The list is built once, so the returned
// reference stays valid.
const QList<ChatRole>& assignableRoles()
{
    static const QList<ChatRole> roles{ChatRole::viewer, ChatRole::member, ChatRole::local, ChatRole::moderator,
                                       ChatRole::admin};
    return roles;
}

// A role the picker does not offer, such as banned, starts with nothing chosen. Saving then leaves
// the role out unless the user picks one.
std::optional<ChatRole> sheetStartRole(const ChatRole& role)
{
    if (assignableRoles().contains(role))
        return role;
    return std::nullopt;
}

// Gives a role only when it would change something: a viewer with viewer chosen gives none, a
// viewer with admin chosen gives admin, and no choice gives none.
std::optional<ChatRole> roleToSend(const ChatRole& memberRole, const std::optional<ChatRole>& chosen)
{
    if (chosen && *chosen != memberRole)
        return chosen;
    return std::nullopt;
}

// The name wins over the username, and an empty one counts as missing. A member without user data
// shows as "User 42" for id 42.
QString memberDisplayName(const ChatMember& member)
{
    if (const auto& user = member.user()) {
        if (user->name() && !user->name()->isEmpty())
            return *user->name();
        if (user->username() && !user->username()->isEmpty())
            return *user->username();
    }
    return QStringLiteral("User ") + QString::number(member.userId());
}

QString avatarLetter(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // The whole first character as a reader sees it: an emoji (with its modifiers) stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    // The finder returns -1 when it has no further boundary; one code unit is taken then. For
    // "ann" the boundary is 1 and the result "A".
    return name.left(end > 0 ? end : 1).toUpper();
}

// ---- sheet

MemberEditSheet::MemberEditSheet(QString chatId, ChatMember member,
                                 std::shared_ptr<ChatModerationRepository> moderation, std::function<void()> onSaved,
                                 OverlayHost* host, QWidget* parent)
    : QWidget(parent), m_chatId(std::move(chatId)), m_member(std::move(member)), m_moderation(std::move(moderation)),
      m_onSaved(std::move(onSaved)), m_host(host), m_role(sheetStartRole(m_member.role()))
{
    setObjectName(QStringLiteral("memberEditSheet"));
    const AppLocalizations l10n = AppLocalizations::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    column->setSpacing(0);

    addHead(column, l10n);
    column->addSpacing(Spacing::sm);

    auto* roleTitle = new QLabel(this);
    m_roleTitle = roleTitle;
    QFont bold = roleTitle->font();
    bold.setBold(true);
    roleTitle->setFont(bold);
    column->addWidget(roleTitle);
    column->addSpacing(Spacing::sm);
    column->addWidget(buildRoleSegments());
    column->addSpacing(Spacing::lg);
    auto* permTitle = new QLabel(this);
    m_permTitle = permTitle;
    permTitle->setFont(bold);
    column->addWidget(permTitle);
    column->addSpacing(Spacing::xs);
    addPermissionSwitches(column);
    column->addSpacing(Spacing::md);
    column->addWidget(buildSaveButton());
    // Comes last because it fills in the texts of widgets created above and then arranges the
    // segments by the width of those texts.
    retranslate();
}

// The member's name with the close button, over a divider.
void MemberEditSheet::addHead(QVBoxLayout* column, const AppLocalizations& l10n)
{
    auto* head = new QHBoxLayout;
    auto* name = new QLabel(memberDisplayName(m_member), this);
    // Names come from users, so markup in them is shown as typed.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    Theme::setTextRole(name, Theme::TextRole::titleLarge);
    head->addWidget(name, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeSheetButton"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(24, 24));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, 24, QPalette::WindowText));
    close->setAccessibleName(l10n.cancel());
    connect(close, &QToolButton::clicked, this, [this] { OverlayHost::close(this); });
    head->addWidget(close);
    column->addLayout(head);
    column->addWidget(dividerLine(this, translucent(AppColors::neutralGrey, 60)));
    m_close = close;
}

// One segment per role; stacked when the row would clip their labels.
QWidget* MemberEditSheet::buildRoleSegments()
{
    auto* segments = new QWidget(this);
    m_segmentRow = new QBoxLayout(QBoxLayout::LeftToRight, segments);
    m_segmentRow->setContentsMargins(0, 0, 0, 0);
    m_segmentRow->setSpacing(0);
    auto* group = new QButtonGroup(this);
    // In an exclusive group, clicking the chosen segment again does not clear it.
    group->setExclusive(true);
    for (const ChatRole& role : assignableRoles()) {
        auto* segment = new RoleSegment(segments);
        // setRole and roleSegment find a segment by this name, so the prefix and the wire name
        // must stay the same in all three.
        segment->setObjectName(QStringLiteral("roleSegment_") + role.wireName());
        segment->setCheckable(true);
        // m_role may be empty; it then equals no role and all the segments start unchecked.
        segment->setChecked(role == m_role);
        segment->setMinimumHeight(40);
        // Ignoring the label's width lets the segments share the row equally and never widen the
        // sheet. Whether the labels fit is decided in arrangeSegments instead.
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        group->addButton(segment);
        m_segmentRow->addWidget(segment, 1);
        m_segments.append(segment);
        connect(segment, &QPushButton::clicked, this, [this, role] { setRole(role); });
    }
    return segments;
}

void MemberEditSheet::addPermissionSwitches(QVBoxLayout* column)
{
    // Appends one label and one switch per right, in the table's order, since later code reaches
    // them by index. The switch starts from what the member's own reader returns.
    for (const Permission& perm : kPermissions) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(this);
        m_permLabels.append(label);
        label->setWordWrap(true);
        auto* toggle = new ToggleSwitch(this);
        toggle->setChecked((m_member.*perm.read)());
        label->setBuddy(toggle);
        row->addWidget(label, 1);
        row->addWidget(toggle);
        row->setContentsMargins(0, Spacing::xs, 0, Spacing::xs);
        column->addLayout(row);
        m_switches.append(toggle);
    }
}

QPushButton* MemberEditSheet::buildSaveButton()
{
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("saveMemberButton"));
    Theme::setVariant(m_save, Theme::ButtonVariant::filled);
    m_save->setDefault(true);
    m_save->setMinimumHeight(44);
    // A layout inside the button centres the spinner on it, where the text stands when nothing is
    // being saved.
    auto* saveRow = new QHBoxLayout(m_save);
    saveRow->setContentsMargins(0, 0, 0, 0);
    auto* busy = new BusySpinner(20, m_save);
    busy->hide();
    m_saveBusy = busy;
    saveRow->addWidget(busy, 0, Qt::AlignCenter);
    connect(m_save, &QPushButton::clicked, this, [this] { detached(saveChanges(), QStringLiteral("member change")); });
    return m_save;
}

void MemberEditSheet::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_roleTitle->setText(l10n.roleLabel());
    m_permTitle->setText(l10n.additionalPermissions());
    // Segments were created in the order of assignableRoles, so the same index gives the matching
    // role.
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setText(roleLabel(l10n, assignableRoles().at(i)));
    for (int i = 0; i < m_permLabels.size(); ++i) {
        m_permLabels.at(i)->setText((l10n.*kPermissions[i].label)());
        m_switches.at(i)->setAccessibleName(m_permLabels.at(i)->text());
    }
    m_close->setAccessibleName(l10n.cancel());
    // While saving, the text stays empty to leave room for the spinner; setSaving puts it back in
    // the language current by then.
    if (!m_saving)
        m_save->setText(l10n.save());
    // Labels of another length may no longer fit in a row, or may fit again.
    arrangeSegments();
}

// Segments are equally wide, so the widest label decides for all of them. With five segments and a
// widest label of 60 pixels, 5 * 76 = 380 are needed: a sheet 360 wide offers 328 and stacks them,
// one 420 wide offers 388 and keeps the row. It must run again whenever the width, the texts or
// the direction change.
void MemberEditSheet::arrangeSegments()
{
    int needed = 0;
    for (QPushButton* segment : m_segments)
        needed = std::max(needed, segment->fontMetrics().horizontalAdvance(segment->text()) + 16);
    const bool stacked = needed * int(m_segments.size()) > width() - 32;
    m_segmentRow->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int last = int(m_segments.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        // The first segment rounds the picker's leading (or top) corners, the last its trailing
        // (or bottom) ones; a lone segment would round all four.
        const bool first = i == 0;
        const bool lastOne = i == last;
        bool topLeft = false, topRight = false, bottomRight = false, bottomLeft = false;
        if (stacked) {
            topLeft = topRight = first;
            bottomLeft = bottomRight = lastOne;
        } else {
            // A horizontal box layout is mirrored from right to left, so the first segment then
            // sits at the right end and the roundings swap.
            const bool leftEnd = rtl ? lastOne : first;
            const bool rightEnd = rtl ? first : lastOne;
            topLeft = bottomLeft = leftEnd;
            topRight = bottomRight = rightEnd;
        }
        // The cast holds because buildRoleSegments puts nothing but RoleSegment objects into this
        // list.
        static_cast<RoleSegment*>(m_segments.at(i))->setRoundedCorners(topLeft, topRight, bottomRight, bottomLeft);
    }
}

void MemberEditSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeSegments();
}

void MemberEditSheet::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::LayoutDirectionChange)
        arrangeSegments();
    else if (event->type() == QEvent::PaletteChange && m_close)
        m_close->setIcon(MaterialIcons::icon(MaterialIcons::close, 24, QPalette::WindowText));
}

// Updates the stored role and the checked states together, so calling it from code has the same
// effect as a click on a segment.
void MemberEditSheet::setRole(const ChatRole& role)
{
    m_role = role;
    for (QPushButton* segment : m_segments)
        segment->setChecked(segment->objectName() == QStringLiteral("roleSegment_") + role.wireName());
}

// Gives null for a role that has no segment, such as owner.
QPushButton* MemberEditSheet::roleSegment(const ChatRole& role) const
{
    return findChild<QPushButton*>(QStringLiteral("roleSegment_") + role.wireName());
}

// Reads the switches into the fields by position, so the slots must keep the order of
// kPermissions. Each right gets a value, changed or not, unlike the role, which is sent only when
// it differs.
ChatMemberRights MemberEditSheet::rights() const
{
    ChatMemberRights r;
    std::optional<bool>* slots[] = {&r.canDeleteMessages, &r.canPinMessages, &r.canManageRoles, &r.canCreateMapPoints,
                                    &r.canBlockUsers,     &r.canRemoveUsers, &r.canManageBanned};
    for (int i = 0; i < m_switches.size(); ++i)
        *slots[i] = m_switches.at(i)->isChecked();
    return r;
}

// Keeps the flag, the button and the spinner in step. The disabled button blocks further clicks,
// and the flag tells retranslate and saveChanges that a request is running.
void MemberEditSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QString() : AppLocalizations::current().save());
    m_saveBusy->setVisible(saving);
}

// Sends the role and rights, then closes the sheet and tells the page. What the request needs is
// copied into locals first, because the sheet can be closed and destroyed while waiting.
QCoro::Task<> MemberEditSheet::saveChanges()
{
    if (m_saving)
        co_return;
    auto alive = guard(this);
    setSaving(true);
    auto moderation = m_moderation;
    const QString chatId = m_chatId;
    const qint64 userId = m_member.userId();
    const std::optional<ChatRole> chosen = roleToSend(m_member.role(), m_role);
    const std::optional<QString> role = chosen ? std::optional<QString>(chosen->wireName()) : std::nullopt;
    const ChatMemberRights rights = this->rights();
    // Copied because the sheet may be gone once it has been closed, and its member with it.
    const std::function<void()> onSaved = m_onSaved;
    try {
        co_await moderation->updateChatMember(chatId, userId, role, rights);
        if (!alive)
            co_return;
        // Done before closing, since after the close only locals may be used.
        setSaving(false);
        OverlayHost::close(this);
        if (onSaved)
            onSaved();
    } catch (...) {
        const QString text = currentFailureText();
        if (alive) {
            // The sheet stays open with its choices and the button is enabled again, so the user
            // can try once more.
            showActionError(m_host, text);
            setSaving(false);
        }
    }
}

// ---- page

ChatRolesPage::ChatRolesPage(PageContext context, Dependencies deps, QString chatId, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps)), m_chatId(std::move(chatId))
{
    setObjectName(QStringLiteral("chatRolesPage"));
    m_refresh = addRefreshButton(topBar());
    connect(m_refresh, &QToolButton::clicked, this, [this] { detached(fetchContent(), QStringLiteral("members")); });
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("rolesList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Lets the list take the height of one row for all of them, which holds only while the
    // delegate gives rows the same height.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the list's width: the vertical bar's arrival must not make them scroll sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new RoleListModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RoleRowDelegate(m_model, m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openRow(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        // A click both clicks and activates on some styles; the keyboard only activates.
        if (!m_list->underMouse())
            openRow(index.row());
    });
    // There is no empty state here, and accordingly fetchContent reports its content as not empty
    // even for an empty list.
    setContent(m_list, nullptr);
    connect(this, &LoadStatePage::retryRequested, this,
            [this] { detached(fetchContent(), QStringLiteral("members")); });
    retranslate();
    detached(fetchContent(), QStringLiteral("members"));
}

void ChatRolesPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.manageRoles());
    m_refresh->setToolTip(l10n.retry());
    // The members themselves do not change with the language, so the rows are repainted and the
    // model is not reset.
    m_list->viewport()->update();
}

void ChatRolesPage::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        paintRefreshIcon(m_refresh, Theme::colorOf(this, Theme::ColorRole::onSurfaceVariant));
}

// The turn is tested after the wait, before the model or the page is touched, so a lapsed load
// leaves no trace. The repository and the id are held in locals, which keeps them valid if the
// page goes meanwhile.
QCoro::Task<> ChatRolesPage::fetchContent()
{
    const LoadTurn turn = m_loads.begin(this);
    showLoading();
    auto moderation = m_deps.moderation;
    const QString chatId = m_chatId;
    try {
        QList<ChatMember> members = co_await moderation->getChatMembers(chatId);
        if (!turn)
            co_return;
        m_model->reset(std::move(members));
        showContent(false);
    } catch (...) {
        const QString text = currentFailureText();
        if (turn)
            showFailure(text);
    }
}

void ChatRolesPage::openRow(int row)
{
    if (row < 0 || row >= m_model->members.size())
        return;
    // A copy, because a reload can replace the model's list while the sheet is open.
    const ChatMember member = m_model->members.at(row);
    // The owner's row does not open a sheet, as the owner's role and rights are not edited here.
    if (member.role() == ChatRole::owner)
        return;
    detached(showEditMember(member), QStringLiteral("member sheet"));
}

QCoro::Task<> ChatRolesPage::showEditMember(ChatMember member)
{
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    // Holds a guard instead of a bare pointer, because the save may finish after the page is gone;
    // the callback then does nothing.
    std::function<void()> onSaved = [alive = guard(this)] {
        if (alive)
            detached(alive.get()->fetchContent(), QStringLiteral("members"));
    };
    auto* sheet = new MemberEditSheet(m_chatId, std::move(member), m_deps.moderation, std::move(onSaved), host, this);
    // Released from the page before it is shown, so destroying the page does not delete the sheet
    // as one of its children.
    sheet->setParent(nullptr);
    co_await host->showBottomSheet(sheet);
}

}  // namespace zelmo
