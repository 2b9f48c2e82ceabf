#include "presentation/pages/point_edit/point_edit_page.h"

#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/json/json.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "data/datasources/api_data_source.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/point_edit/point_form_rules.h"
#include "presentation/widgets/failure_text.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/map/point_pin.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/username_editing.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace zelmo {

namespace {
constexpr uint kDeleteIcon = 0xE1BB;
constexpr uint kAddIcon = 0xE047;
constexpr int kNameMax = 50;
constexpr int kDescriptionMax = 2000;
const QColor kRed{0xF4, 0x43, 0x36};

QCoro::Task<QString> changePointUsername(std::shared_ptr<ApiDataSource> api, QString pointId, QString value)
{
    const Point point = co_await api->changePointUsername(pointId, value);
    co_return point.username().value_or(QString());
}

QCoro::Task<QString> restorePointUsername(std::shared_ptr<ApiDataSource> api, QString pointId, QString value)
{
    const Point point = co_await api->restorePointUsername(pointId, value);
    co_return point.username().value_or(QString());
}

QCoro::Task<std::optional<Json>> baseCostOf(std::shared_ptr<ApiDataSource> api, QString pointId)
{
    try {
        co_return co_await api->getPointBaseCost(pointId);
    } catch (...) {
        qCWarning(lcMap).noquote() << "Reading the point's username cost failed:" << currentExceptionText();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QList<Json>>> usernameHistoryOf(std::shared_ptr<ApiDataSource> api, QString pointId)
{
    try {
        co_return co_await api->getPointUsernameHistory(pointId);
    } catch (...) {
        qCWarning(lcMap).noquote() << "Reading the point's username history failed:" << currentExceptionText();
        co_return std::nullopt;
    }
}

// A switch with its title (and an optional subtitle) in one row.
QWidget* switchRow(QWidget* parent, ToggleSwitch* toggle, QLabel* title, QLabel* subtitle)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    if (subtitle)
        texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}
}  // namespace

struct PointEditPage::Texts {
    QLabel* emojiHeader;
    QLabel* colorHeader;
    QLabel* nameHeader;
    QLabel* descriptionHeader;
    QLabel* hoursHeader;
    QLabel* phoneTitle;
    QLabel* websiteTitle;
    QLabel* autoRenewTitle;
    QLabel* autoRenewSubtitle;
    QLabel* usernameHeader;
};

PointEditPage::PointEditPage(Point point, std::shared_ptr<ApiDataSource> api, AppRouter* router, QWidget* parent)
    : QWidget(parent), m_point(std::move(point)), m_api(std::move(api)), m_router(router), m_texts(new Texts{})
{
    setObjectName(QStringLiteral("pointEditPage"));
    const PointEditValues initial = pointEditInitialValues(m_point);
    _emoji = initial.emoji;
    _color = initial.color;
    Texts& t = *m_texts;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topBar = new PageTopBar(QString(), this);
    m_topBar = topBar;
    m_delete = new QToolButton(topBar);
    m_delete->setObjectName(QStringLiteral("deletePointButton"));
    m_delete->setAutoRaise(true);
    m_delete->setIconSize(QSize(24, 24));
    m_delete->setIcon(QIcon(MaterialIcons::pixmap(kDeleteIcon, 24, kRed)));
    m_delete->setCursor(Qt::PointingHandCursor);
    connect(m_delete, &QToolButton::clicked, this, [this] { detached(_delete(), QStringLiteral("edit point: delete")); });
    topBar->addAction(m_delete);
    column->addWidget(topBar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(16, 16, 16, 24);
    form->setSpacing(8);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    m_pin = new PointMarkerWidget(_emoji, pointColorToHex(_color), 56, body);
    form->addWidget(m_pin, 0, Qt::AlignHCenter);
    form->addSpacing(16);

    t.emojiHeader = formSectionHeader(body);
    form->addWidget(t.emojiHeader);
    m_emoji = new EmojiPicker(body);
    m_emoji->setSelectedEmoji(_emoji);
    connect(m_emoji, &EmojiPicker::emojiPicked, this, [this](const QString& emoji) {
        _emoji = emoji;
        refresh();
    });
    form->addWidget(m_emoji);
    form->addSpacing(16);

    t.colorHeader = formSectionHeader(body);
    form->addWidget(t.colorHeader);
    m_colors = new ColorPicker(body);
    m_colors->setSelectedColor(_color);
    connect(m_colors, &ColorPicker::colorPicked, this, [this](const QColor& color) {
        _color = color;
        refresh();
    });
    form->addWidget(m_colors);
    form->addSpacing(16);

    t.nameHeader = formSectionHeader(body);
    form->addWidget(t.nameHeader);
    _nameCtrl = new QLineEdit(initial.name, body);
    _nameCtrl->setObjectName(QStringLiteral("pointNameField"));
    _nameCtrl->setMaxLength(kNameMax);
    connect(_nameCtrl, &QLineEdit::returnPressed, this, &PointEditPage::_save);
    form->addWidget(_nameCtrl);
    m_nameError = formFieldError(body);
    form->addWidget(m_nameError);
    form->addSpacing(8);

    t.descriptionHeader = formSectionHeader(body);
    form->addWidget(t.descriptionHeader);
    _descCtrl = new QPlainTextEdit(initial.description, body);
    _descCtrl->setTabChangesFocus(true);
    _descCtrl->setFixedHeight(QFontMetrics(_descCtrl->font()).lineSpacing() * 3 + 30);
    limitPlainText(_descCtrl, kDescriptionMax);
    form->addWidget(_descCtrl);
    form->addSpacing(8);

    m_tags = new PointTagsEditor(initial.tags, body);
    connect(m_tags, &PointTagsEditor::tagsChanged, this, [this] { refresh(); });
    form->addWidget(m_tags);
    form->addSpacing(8);

    t.hoursHeader = formSectionHeader(body);
    form->addWidget(t.hoursHeader);
    _hoursCtrl = new QLineEdit(initial.workingHours, body);
    _hoursCtrl->setPlaceholderText(QStringLiteral("Mon–Fri 9:00–18:00"));
    form->addWidget(_hoursCtrl);
    form->addSpacing(8);

    m_phoneSwitch = new ToggleSwitch(body);
    m_phoneSwitch->setObjectName(QStringLiteral("phoneSwitch"));
    m_phoneSwitch->setChecked(initial.phoneEnabled);
    t.phoneTitle = new QLabel(body);
    form->addWidget(switchRow(body, m_phoneSwitch, t.phoneTitle, nullptr));
    _phoneCtrl = new QLineEdit(initial.phone, body);
    _phoneCtrl->setObjectName(QStringLiteral("phoneField"));
    _phoneCtrl->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addWidget(_phoneCtrl);
    m_websiteSwitch = new ToggleSwitch(body);
    m_websiteSwitch->setObjectName(QStringLiteral("websiteSwitch"));
    m_websiteSwitch->setChecked(initial.websiteEnabled);
    t.websiteTitle = new QLabel(body);
    form->addWidget(switchRow(body, m_websiteSwitch, t.websiteTitle, nullptr));
    _websiteCtrl = new QLineEdit(initial.website, body);
    _websiteCtrl->setObjectName(QStringLiteral("websiteField"));
    _websiteCtrl->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    form->addWidget(_websiteCtrl);
    connect(m_phoneSwitch, &QAbstractButton::toggled, this, [this] { refresh(); });
    connect(m_websiteSwitch, &QAbstractButton::toggled, this, [this] { refresh(); });
    m_autoRenew = new ToggleSwitch(body);
    m_autoRenew->setChecked(initial.autoRenew);
    t.autoRenewTitle = new QLabel(body);
    t.autoRenewSubtitle = formHint(body);
    form->addWidget(switchRow(body, m_autoRenew, t.autoRenewTitle, t.autoRenewSubtitle));
    form->addSpacing(8);

    t.usernameHeader = formSectionHeader(body);
    form->addWidget(t.usernameHeader);
    const QString pointId = QString::number(m_point.id());
    std::shared_ptr<ApiDataSource> pointApi = m_api;
    UsernameSection::Calls calls;
    calls.change = [pointApi, pointId](QString value) { return changePointUsername(pointApi, pointId, std::move(value)); };
    calls.restore = [pointApi, pointId](QString value) {
        return restorePointUsername(pointApi, pointId, std::move(value));
    };
    calls.history = [pointApi, pointId] { return pointApi->getPointUsernameHistory(pointId); };
    m_username = new UsernameSection(m_point.username().value_or(QString()), std::move(calls), m_router, body);
    form->addWidget(m_username);
    form->addSpacing(8);

    m_costBox = new QWidget(body);
    m_costBox->setObjectName(QStringLiteral("costBox"));
    m_costBox->setAttribute(Qt::WA_StyledBackground);
    auto* costLine = new QVBoxLayout(m_costBox);
    costLine->setContentsMargins(12, 12, 12, 12);
    m_cost = new QLabel(m_costBox);
    m_cost->setObjectName(QStringLiteral("monthlyCost"));
    costLine->addWidget(m_cost);
    m_costBox->hide();
    form->addWidget(m_costBox);
    form->addSpacing(16);

    m_save = new BusyButton({.spinnerSize = 20, .spinnerLook = {.stroke = 2, .color = QColor(Qt::white)}}, body);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setProperty("variant", QStringLiteral("filled"));
    m_save->setFixedHeight(48);
    connect(m_save, &QPushButton::clicked, this, &PointEditPage::_save);
    form->addWidget(m_save);
    form->addStretch();

    retranslate();
    refresh();
    detached(_loadCostAndHistory(), QStringLiteral("edit point: cost and history"));
}

PointEditPage::~PointEditPage() = default;

QLineEdit* PointEditPage::usernameField() const
{
    return m_username->field();
}

UsernameHistoryList* PointEditPage::historyList() const
{
    return m_username->historyList();
}

void PointEditPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::of(this);
    static_cast<PageTopBar*>(m_topBar)->setTitle(l10n.editPoint());
    m_delete->setToolTip(l10n.deletePoint());
    Texts& t = *m_texts;
    t.emojiHeader->setText(l10n.pointEmoji());
    t.colorHeader->setText(l10n.pointColor());
    t.nameHeader->setText(l10n.pointName());
    _nameCtrl->setPlaceholderText(l10n.pointName());
    t.descriptionHeader->setText(l10n.pointDescription());
    _descCtrl->setPlaceholderText(l10n.pointDescription());
    t.hoursHeader->setText(l10n.workingHoursLabel());
    t.phoneTitle->setText(l10n.pointPhone());
    _phoneCtrl->setPlaceholderText(l10n.phoneNumber());
    t.websiteTitle->setText(l10n.pointWebsite());
    _websiteCtrl->setPlaceholderText(l10n.websiteUrl());
    t.autoRenewTitle->setText(l10n.pointAutoRenew());
    t.autoRenewSubtitle->setText(l10n.autoRenewDescription());
    t.usernameHeader->setText(l10n.pointUsernameTitle());
    m_save->setLabel(l10n.save());
    if (m_nameError->isVisible())
        m_nameError->setText(l10n.pointNameRequired());
    refresh();
}

void PointEditPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

qint64 PointEditPage::estimatedMonthlyCost() const
{
    return pointMonthlyCost(baseCost, chatCommission, m_phoneSwitch->isChecked(), _phoneCtrl->text(),
                            m_websiteSwitch->isChecked(), _websiteCtrl->text(), m_tags->tags().size());
}

void PointEditPage::refresh()
{
    m_pin->setPoint(_emoji, pointColorToHex(_color));
    _phoneCtrl->setVisible(m_phoneSwitch->isChecked());
    _websiteCtrl->setVisible(m_websiteSwitch->isChecked());
    m_costBox->setVisible(costLoaded);
    const ColorScheme& s = schemeFor(this);
    m_costBox->setStyleSheet(QStringLiteral("#costBox { background: %1; border-radius: 10px; }")
                                 .arg(s.primaryContainer.name()));
    m_cost->setText(AppLocalizations::of(this).pointMonthlyCostCalc(int(estimatedMonthlyCost())));
    m_save->setBusy(saving);
    m_delete->setEnabled(!saving);
}

void PointEditPage::snack(const QString& text, bool failure)
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnackBar(failure ? SnackBar::failure(text) : SnackBar::success(text));
}

void PointEditPage::_addTag()
{
    m_tags->addTyped();
}

const QStringList& PointEditPage::tags() const
{
    return m_tags->tags();
}

QLineEdit* PointEditPage::tagField() const
{
    return m_tags->field();
}

PointTagChips* PointEditPage::tagChips() const
{
    return m_tags->chips();
}

void PointEditPage::_save()
{
    if (saving)
        return;
    const bool nameOk = !_nameCtrl->text().trimmed().isEmpty();
    showFieldError(_nameCtrl, m_nameError,
                   nameOk ? std::nullopt : std::optional<QString>(AppLocalizations::of(this).pointNameRequired()));
    if (!nameOk)
        return;
    saving = true;
    refresh();
    detached(saveNow(), QStringLiteral("edit point: save"));
}

QCoro::Task<> PointEditPage::saveNow()
{
    QPointer<PointEditPage> self(this);
    PointEditValues values;
    values.name = _nameCtrl->text();
    values.description = _descCtrl->toPlainText();
    values.emoji = _emoji;
    values.color = _color;
    values.workingHours = _hoursCtrl->text();
    values.phone = _phoneCtrl->text();
    values.website = _websiteCtrl->text();
    values.phoneEnabled = m_phoneSwitch->isChecked();
    values.websiteEnabled = m_websiteSwitch->isChecked();
    values.autoRenew = m_autoRenew->isChecked();
    values.tags = m_tags->tags();
    const Json body = pointUpdateBody(values);
    const QString pointId = QString::number(m_point.id());
    try {
        const Point updated = co_await m_api->updatePoint(pointId, body);
        if (!self)
            co_return;
        saving = false;
        closeWith(updated);
    } catch (...) {
        const QString error = currentFailureText();
        if (!self)
            co_return;
        saving = false;
        refresh();
        snack(error, true);
    }
}

void PointEditPage::closeWith(std::any result)
{
    m_result = result;
    Q_EMIT closed();
    closePageWithResult(this, m_router, std::move(result));
}

QCoro::Task<> PointEditPage::_delete()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host || saving)
        co_return;
    QPointer<PointEditPage> self(this);
    const AppLocalizations l10n = AppLocalizations::of(this);
    auto* dialog = new AlertDialogContent(l10n.deletePoint(), l10n.deletePointConfirm());
    dialog->addAction(l10n.cancel(), false, [dialog] { OverlayHost::close(dialog, false); });
    QPushButton* confirm = dialog->addAction(l10n.deletePoint(), true, [dialog] { OverlayHost::close(dialog, true); });
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: #F44336; color: white; }"));
    const std::any answer = co_await host->showDialog(dialog);
    const bool* yes = std::any_cast<bool>(&answer);
    if (!self || !yes || !*yes)
        co_return;
    try {
        const QString pointId = QString::number(m_point.id());
        co_await m_api->deletePoint(pointId);
        if (!self)
            co_return;
        closeWith(QStringLiteral("deleted"));
    } catch (...) {
        const QString error = currentFailureText();
        if (self)
            snack(error, true);
    }
}

QCoro::Task<> PointEditPage::_loadCostAndHistory()
{
    QPointer<PointEditPage> self(this);
    const QString pointId = QString::number(m_point.id());
    // Both requests run together; neither throws, so neither is dropped while the other runs.
    QCoro::Task<std::optional<Json>> costTask = baseCostOf(m_api, pointId);
    QCoro::Task<std::optional<QList<Json>>> historyTask = usernameHistoryOf(m_api, pointId);
    const std::optional<Json> cost = co_await std::move(costTask);
    const std::optional<QList<Json>> history = co_await std::move(historyTask);
    if (!self)
        co_return;
    if (cost && history) {
        try {
            const Json* base = cost->is_object() ? json::field(*cost, "base_cost") : nullptr;
            const Json* fee = cost->is_object() ? json::field(*cost, "chat_commission") : nullptr;
            const qint64 newBase = base ? json::asTruncatedInt(*base) : 1;
            const qint64 newFee = fee ? json::asTruncatedInt(*fee) : 0;
            baseCost = newBase;
            chatCommission = newFee;
            m_username->setHistory(*history);
        } catch (...) {
            // An answer of the wrong shape counts as a failed load.
            qCWarning(lcMap).noquote() << "Reading the point's username costs failed:" << currentExceptionText();
        }
    }
    costLoaded = true;
    refresh();
}

// ----------------------------------------------------------------------------- tags editor

PointTagsEditor::PointTagsEditor(QStringList tags, QWidget* parent) : QWidget(parent), m_tags(std::move(tags))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_header = formSectionHeader(this);
    column->addWidget(m_header);
    m_limit = formHint(this);
    column->addWidget(m_limit);
    m_chips = new PointTagChips(this);
    connect(m_chips, &PointTagChips::removeRequested, this, [this](int index) {
        if (index >= 0 && index < m_tags.size())
            m_tags.removeAt(index);
        sync();
        Q_EMIT tagsChanged();
    });
    column->addWidget(m_chips);
    m_row = new QWidget(this);
    auto* line = new QHBoxLayout(m_row);
    line->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(m_row);
    m_field->setObjectName(QStringLiteral("tagField"));
    connect(m_field, &QLineEdit::returnPressed, this, &PointTagsEditor::addTyped);
    line->addWidget(m_field, 1);
    m_add = new QPushButton(m_row);
    m_add->setObjectName(QStringLiteral("addTagButton"));
    m_add->setProperty("variant", QStringLiteral("text"));
    m_add->setIcon(QIcon(MaterialIcons::pixmap(kAddIcon, 20, schemeFor(this).primary)));
    connect(m_add, &QPushButton::clicked, this, &PointTagsEditor::addTyped);
    line->addWidget(m_add);
    column->addWidget(m_row);
    retranslate();
    sync();
}

void PointTagsEditor::addTyped()
{
    if (!addPointTag(m_tags, m_field->text()))
        return;
    m_field->clear();
    sync();
    Q_EMIT tagsChanged();
}

void PointTagsEditor::sync()
{
    m_chips->setTags(m_tags);
    m_chips->setVisible(!m_tags.isEmpty());
    m_row->setVisible(m_tags.size() < kMaxPointTags);
}

void PointTagsEditor::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::of(this);
    m_header->setText(l10n.pointTags());
    m_limit->setText(l10n.pointTagsLimit());
    m_field->setPlaceholderText(l10n.pointTagsHint());
}

void PointTagsEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// ------------------------------------------------------------------------------- tag chips

namespace {
constexpr int kChipHeight = 32;
constexpr int kChipGap = 8;
constexpr int kRemoveSize = 14;

int textWidth(const QFontMetricsF& fm, const QString& text)
{
    return int(std::ceil(fm.horizontalAdvance(text))) + 1;
}

// The text rectangle inside a chip, beside its ×.
QRect chipTextRect(const QRect& chip, bool rtl)
{
    return rtl ? chip.adjusted(8 + kRemoveSize + 6, 0, -12, 0) : chip.adjusted(12, 0, -(8 + kRemoveSize + 6), 0);
}
}  // namespace

PointTagChips::PointTagChips(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void PointTagChips::setTags(QStringList tags)
{
    m_tags = std::move(tags);
    updateGeometry();
    update();
}

QList<QRect> PointTagChips::chipRects(int width) const
{
    QList<QRect> out;
    const QFontMetricsF fm(font());
    int x = 0, y = 0;
    for (const QString& tag : m_tags) {
        // Rounded up with a pixel to spare: a chip sized to the rounded-down advance cuts even "#a".
        const int w = std::min(width, 12 + textWidth(fm, tag) + 6 + kRemoveSize + 8);
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        QRect r(x, y, w, kChipHeight);
        if (layoutDirection() == Qt::RightToLeft)
            r.moveLeft(width - x - w);
        out.append(r);
        x += w + kChipGap;
    }
    return out;
}

QRect PointTagChips::removeRect(int index) const
{
    const QList<QRect> rects = chipRects(width());
    if (index < 0 || index >= rects.size())
        return {};
    const QRect r = rects.at(index);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? r.left() + 8 : r.right() - 8 - kRemoveSize;
    return {x, r.center().y() - kRemoveSize / 2, kRemoveSize, kRemoveSize};
}

QString PointTagChips::shownText(int index) const
{
    const QList<QRect> rects = chipRects(width());
    if (index < 0 || index >= rects.size())
        return {};
    const QString& tag = m_tags.at(index);
    const QFontMetricsF fm(font());
    const int room = chipTextRect(rects.at(index), layoutDirection() == Qt::RightToLeft).width();
    return textWidth(fm, tag) <= room ? tag : fm.elidedText(tag, Qt::ElideRight, room);
}

int PointTagChips::heightForWidth(int width) const
{
    const QList<QRect> rects = chipRects(width);
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

QSize PointTagChips::sizeHint() const
{
    return {300, heightForWidth(300)};
}

void PointTagChips::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = schemeFor(this);
    const QList<QRect> rects = chipRects(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < rects.size(); ++i) {
        const QRect r = rects.at(i);
        p.setPen(QPen(s.outlineVariant, 1));
        p.setBrush(s.secondaryContainer);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(s.onSecondaryContainer);
        p.drawText(chipTextRect(r, rtl), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownText(i));
        p.drawPixmap(removeRect(i).topLeft(),
                     MaterialIcons::pixmap(MaterialIcons::close, kRemoveSize, s.onSecondaryContainer, false,
                                           devicePixelRatioF()));
    }
}

void PointTagChips::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_tags.size(); ++i) {
        if (removeRect(i).adjusted(-6, -6, 6, 6).contains(event->position().toPoint())) {
            Q_EMIT removeRequested(i);
            return;
        }
    }
}

}  // namespace zelmo
