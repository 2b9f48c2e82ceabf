/*
 * Lets the user check in one chat at a given position and shows how much of the day's free
 * allowance is used. The constructor builds the widgets, renders them once and starts loading the
 * daily count. From then on the count, the chat choice and the submission write state members and
 * call render, which derives the widgets' look from them. Sending ends either by closing the
 * overlay through m_closer or by putting an error line into the dialog. showCheckinDialog turns
 * that whole exchange into one awaited bool.
 */
#include "presentation/pages/map/checkin_dialog.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "data/datasources/request_failure.h"
#include "domain/usecases/checkin_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/map/map_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QCheckBox>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmo {

namespace {

// Plain text format keeps markup inside a failure message or a translated text from being
// interpreted.
QLabel* textLabel(QWidget* parent, const char* name, int pixelSize, int weight = QFont::Normal)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    return label;
}

// A checkbox whose box is drawn from the scheme: the style draws its box a shade off the window
// colour, which on the dark dialog can hardly be seen.
class SchemeCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        // The label control draws within option.rect, so the rectangle is narrowed to the contents
        // here. The indicator must be measured before this, while option.rect still covers the
        // whole widget.
        option.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        p.drawControl(QStyle::CE_CheckBoxLabel, option);

        const ColorScheme& scheme = schemeFor(this);
        const QRectF box = QRectF(indicator).adjusted(1, 1, -1, -1);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(scheme.primary);
            p.drawRoundedRect(box, 2, 2);
            QPen tick(scheme.onPrimary, 2);
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            // The tick's corners are fractions of the box, so it scales with the style's indicator
            // size: in a box 10 wide and high they lie at (2.2, 5.2), (4.2, 7.2) and (7.8, 3) from
            // its top left.
            const QPointF at = box.topLeft();
            const qreal w = box.width(), h = box.height();
            p.drawPolyline(QPolygonF{at + QPointF(0.22 * w, 0.52 * h), at + QPointF(0.42 * w, 0.72 * h),
                                     at + QPointF(0.78 * w, 0.3 * h)});
        } else {
            p.setPen(QPen(scheme.onSurfaceVariant, 2));
            p.setBrush(Qt::NoBrush);
            // A pen 2 wide reaches 1 beyond the path. With the half-pixel inset here and the 1
            // already taken off the indicator, the stroke stays inside the indicator's rectangle.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        }
        // Only the label part of the style is drawn above, which brings no focus frame, so the
        // ring is painted by hand around the whole widget.
        if (AppTheme::hasKeyboardFocus(this)) {
            p.setPen(QPen(scheme.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }
};

}  // namespace

// Only the shown count is capped; paid is judged on the raw one. With a limit of 5, a count of 3
// gives 3 used and not paid, 5 gives 5 and paid, and 7 also gives 5 and paid. A limit of 0 makes
// the first check-in a paid one.
CheckinUsage checkinUsage(int dailyCount, int dailyFreeLimit)
{
    return {std::min(dailyCount, dailyFreeLimit), dailyFreeLimit, dailyCount >= dailyFreeLimit};
}

// QString::number ignores the user's locale, so the decimal separator is a point in every
// language, and the 'f' format keeps trailing zeros.
QPair<QString, QString> checkinCellLabel(double latitude, double longitude)
{
    return {QString::number(mapgrid::cellCenter(latitude), 'f', 3),
            QString::number(mapgrid::cellCenter(longitude), 'f', 3)};
}

// Throws the stored exception again because currentFailureText takes no argument and works on the
// exception being handled. The pointer must not be null.
QString checkinErrorMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        return currentFailureText();
    }
}

CheckinDialog::CheckinDialog(double latitude, double longitude, QList<Chat> chats,
                             std::shared_ptr<CheckinUsecase> usecase, OverlayHost* host,
                             std::shared_ptr<AppNavigator> navigator, QWidget* parent)
    : QWidget(parent), m_latitude(latitude), m_longitude(longitude), m_chats(std::move(chats)),
      m_usecase(std::move(usecase)), m_host(host), m_navigator(std::move(navigator))
{
    setObjectName(QStringLiteral("checkinDialog"));
    // The first chat is preselected. With an empty list m_selected stays unset, which keeps the
    // button disabled and makes submit return at once.
    if (!m_chats.isEmpty())
        m_selected = m_chats.first();
    const AppLocalizations l10n = AppLocalizations::current();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = textLabel(this, "dialogTitle", FontSize::headlineSmall);
    title->setText(l10n.checkinDialogTitle());
    column->addWidget(title);
    column->addSpacing(Spacing::lg);

    m_square = textLabel(this, "checkinSquare", FontSize::compact);
    Theme::setTextColor(m_square, AppColors::grey);
    const auto [lat, lng] = checkinCellLabel(m_latitude, m_longitude);
    m_square->setText(l10n.checkinSquareLabel(lat, lng));
    column->addWidget(m_square);
    column->addSpacing(Spacing::md);
    addDailyUsage(column);
    column->addSpacing(Spacing::lg);
    addChatChoice(column);
    column->addSpacing(Spacing::md);

    m_notifyBox = new SchemeCheckBox(l10n.checkinNotifyChat(), this);
    m_notifyBox->setObjectName(QStringLiteral("checkinNotify"));
    QFont nf = m_notifyBox->font();
    nf.setPixelSize(FontSize::body);
    m_notifyBox->setFont(nf);
    // Set before the connection, so no changed() goes out during construction. m_notify starts as
    // true by itself; the two initial values must agree.
    m_notifyBox->setChecked(true);
    connect(m_notifyBox, &QCheckBox::toggled, this, [this](bool on) {
        m_notify = on;
        Q_EMIT changed();
    });
    column->addWidget(m_notifyBox);

    m_errorLabel = textLabel(this, "checkinErrorText", FontSize::small);
    Theme::setTextColor(m_errorLabel, AppColors::failure);
    m_errorLabel->setContentsMargins(0, Spacing::sm, 0, 0);
    column->addWidget(m_errorLabel);
    column->addSpacing(Spacing::xl);
    column->addLayout(buildActions());

    render();
    // The task runs at once up to its first suspension and ends in render, so it has to start
    // after all the widgets exist.
    detached(loadDailyCount(), QStringLiteral("daily check-in count"));
}

// Today's free check-ins used (a busy bar until known) and the warning once they are spent.
void CheckinDialog::addDailyUsage(QVBoxLayout* column)
{
    m_progress = new QProgressBar(this);
    // Equal bounds put the bar into its indeterminate state, so no value is ever set on it.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);
    m_usage = textLabel(this, "checkinUsage", FontSize::compact, QFont::Medium);
    column->addWidget(m_usage);
    m_paidWarning = textLabel(this, "checkinPaidWarning", FontSize::small);
    m_paidWarning->setText(AppLocalizations::current().checkinPaidWarning());
    Theme::setTextColor(m_paidWarning, AppColors::warning);
    m_paidWarning->setContentsMargins(0, Spacing::xs, 0, 0);
    column->addWidget(m_paidWarning);
}

// The one chat by name, or a choice among several.
void CheckinDialog::addChatChoice(QVBoxLayout* column)
{
    const AppLocalizations l10n = AppLocalizations::current();
    // With one chat no combo box is made and m_choice stays null, which render checks for. An
    // empty list takes the other branch and gets a disabled, empty combo box.
    if (m_chats.size() == 1) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* icon = new QLabel(this);
        MaterialIcons::showOn(icon, MaterialIcons::chatBubbleOutline, 16, QPalette::WindowText,
                              layoutDirection() == Qt::RightToLeft);
        row->addWidget(icon);
        auto* name = new ElidedLabel(m_chats.first().name(), this);
        name->setToolTip(m_chats.first().name());
        name->setObjectName(QStringLiteral("checkinChatName"));
        QFont f = name->font();
        f.setWeight(QFont::DemiBold);
        name->setFont(f);
        row->addWidget(name, 1);
        column->addLayout(row);
    } else {
        auto* prompt = textLabel(this, "checkinSelectChat", FontSize::compact);
        prompt->setText(l10n.checkinSelectChat());
        column->addWidget(prompt);
        column->addSpacing(6);
        m_choice = new QComboBox(this);
        m_choice->setObjectName(QStringLiteral("checkinChatChoice"));
        // The width follows the minimum length of 12 characters and not the longest item, so a
        // long chat name cannot stretch the dialog.
        m_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_choice->setMinimumContentsLength(12);
        for (const Chat& c : std::as_const(m_chats))
            m_choice->addItem(c.name());
        m_choice->setEnabled(!m_chats.isEmpty());
        // Connected after the items are added, because the first addItem already makes index 0
        // current. An earlier connection would call render while the error label and the buttons
        // are still null. Nothing is lost, as m_selected already holds the first chat.
        connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
            // The index is -1 when the combo box has no current item; the selection then stays as
            // it was.
            if (index >= 0 && index < m_chats.size())
                m_selected = m_chats.at(index);
            render();
        });
        column->addWidget(m_choice);
    }
}

// Cancel and Check in (busy while it runs).
QHBoxLayout* CheckinDialog::buildActions()
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* actions = new QHBoxLayout;
    actions->setSpacing(Spacing::sm);
    actions->addStretch(1);
    m_cancel = new QPushButton(l10n.cancel(), this);
    m_cancel->setObjectName(QStringLiteral("checkinCancel"));
    m_cancel->setFlat(true);
    Theme::setVariant(m_cancel, Theme::ButtonVariant::text);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_closer.close(false); });
    actions->addWidget(m_cancel);
    m_submit = new QPushButton(l10n.checkinButton(), this);
    m_submit->setObjectName(QStringLiteral("checkinSubmit"));
    Theme::setVariant(m_submit, Theme::ButtonVariant::filled);
    m_submit->setDefault(true);
    // render empties the button's text while a check-in runs. Fixing the minimum width from the
    // full label, and at no less than 96, keeps the button from shrinking around the spinner.
    m_submit->setMinimumWidth(std::max(m_submit->sizeHint().width(), 96));
    // The spinner is a child of the button, and render finds it there by its type.
    auto* busy = new BusySpinner(18, SpinnerLook{.color = QColor(Qt::white)}, m_submit);
    busy->setObjectName(QStringLiteral("checkinSubmitBusy"));
    busy->hide();
    auto* centre = new QHBoxLayout(m_submit);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(busy, 0, Qt::AlignCenter);
    connect(m_submit, &QPushButton::clicked, this, &CheckinDialog::submit);
    actions->addWidget(m_submit);
    return actions;
}

QString CheckinDialog::usageText() const
{
    // The label cannot be read directly while loading: the first render has already written the
    // "unknown" text into it, though it is hidden.
    return m_countLoading ? QString() : m_usage->text();
}
QString CheckinDialog::squareText() const
{
    return m_square->text();
}

// Safe to repeat, since it only reads the state members and writes the widgets. Code that changes
// the submission, count, selection or error state calls it afterwards, and its closing changed()
// tells listeners that the widgets match the state.
void CheckinDialog::render()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const CheckinUsage usage = checkinUsage(m_dailyCount, m_dailyLimit);
    // While loading only the bar shows. A known count of 2 out of 5 then gives a green line
    // without a warning, 5 out of 5 gives the warning colour and the paid warning, and a failed
    // load gives the same colour with the "may cost" text.
    m_progress->setVisible(m_countLoading);
    m_usage->setVisible(!m_countLoading);
    // An unknown count is no free check-in: say so and warn that this one may be paid.
    m_usage->setText(m_countKnown ? l10n.checkinDailyUsage(usage.limit, usage.used) : l10n.checkinUsageUnknown());
    Theme::setTextColor(m_usage, usage.paid || !m_countKnown ? AppColors::warning : AppColors::green700);
    m_paidWarning->setText(m_countKnown ? l10n.checkinPaidWarning() : l10n.checkinMayCost());
    m_paidWarning->setVisible(!m_countLoading && (usage.paid || !m_countKnown));
    m_errorLabel->setVisible(m_error.has_value());
    if (m_error)
        m_errorLabel->setText(l10n.checkinError(*m_error));
    // With Cancel disabled during the request, this button cannot report false for a check-in that
    // may still succeed.
    m_cancel->setEnabled(!m_submitting);
    m_submit->setEnabled(!m_submitting && m_selected.has_value());
    m_submit->setText(m_submitting ? QString() : l10n.checkinButton());
    if (auto* busy = m_submit->findChild<BusySpinner*>())
        busy->setVisible(m_submitting);
    if (m_choice)
        m_choice->setEnabled(!m_submitting && !m_chats.isEmpty());
    Q_EMIT changed();
}

QCoro::Task<> CheckinDialog::loadDailyCount()
{
    auto alive = guard(this);
    // A copy in the coroutine's frame keeps the use case alive if the dialog, and m_usecase with
    // it, is destroyed during the wait.
    auto usecase = m_usecase;
    try {
        const DailyCheckins counters = co_await usecase->getDailyCheckinCount();
        if (!alive)
            co_return;
        m_dailyCount = int(counters.dailyCount);
        m_dailyLimit = int(counters.dailyFreeLimit);
        m_countKnown = true;
    } catch (...) {
        qCWarning(lcMap).noquote() << "Loading the check-in progress failed:" << currentExceptionText();
        m_countKnown = false;
    }
    if (!alive)
        co_return;
    // Reached after success and failure alike, so the busy bar goes away in both cases. A failed
    // load does not block submitting.
    m_countLoading = false;
    render();
}

// The checks repeat what the disabled button enforces, because Enter comes in through
// keyPressEvent whatever the button's state.
void CheckinDialog::submit()
{
    if (!m_selected || m_submitting)
        return;
    detached(sendCheckin(), QStringLiteral("check-in"));
}

QCoro::Task<> CheckinDialog::sendCheckin()
{
    auto alive = guard(this);
    // Set before the first suspension, so it already holds when submit returns and a second Enter
    // is ignored.
    m_submitting = true;
    m_error.reset();
    render();
    auto usecase = m_usecase;
    // The exception is kept here and looked at after the alive check, so one check covers success
    // and failure.
    std::exception_ptr failure;
    try {
        // Arguments are bound outside co_await: g++ 12 destroys temporaries there twice.
        auto request = usecase->performCheckin(QString::number(m_selected->id()), m_latitude, m_longitude, m_notify);
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (!failure) {
        // m_submitting stays true on the paths that close the dialog, so nothing can be sent again
        // while the overlay goes away.
        m_closer.close(true);
        co_return;
    }
    const QString message = checkinErrorMessage(failure);
    // Local copies, so that the code following close() reads no member of the dialog. The host is
    // watched by a QPointer, as it may be gone by then too.
    QPointer<OverlayHost> host = m_host;
    std::shared_ptr<AppNavigator> navigator = m_navigator;
    if (isInsufficientFundsError(message)) {
        m_closer.close(false);
        if (host && navigator)
            showInsufficientFundsDialog(host, std::move(navigator));
    } else if (isEmailNotVerifiedError(message)) {
        m_closer.close(false);
        if (host)
            showEmailNotVerifiedDialog(host);
    } else {
        // The only outcome that leaves the dialog open: the flag is dropped so that the user can
        // try again, and the next attempt clears the error.
        m_error = message;
        m_submitting = false;
        render();
    }
}

// Gets the keys that the focused child leaves unhandled. Key_Return is the main key and Key_Enter
// the one on the keypad. Other keys go to the base class, which passes them on to the parent, so
// Escape is not swallowed here.
void CheckinDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<bool> showCheckinDialog(QPointer<OverlayHost> host, QList<Chat> chats, double latitude, double longitude,
                                    std::shared_ptr<CheckinUsecase> usecase, std::shared_ptr<AppNavigator> navigator)
{
    // Tested before the dialog is created, so nothing is allocated that no overlay would show.
    if (!host)
        co_return false;
    auto* dialog =
        new CheckinDialog(latitude, longitude, std::move(chats), std::move(usecase), host, std::move(navigator));
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->closer());
    const std::optional<bool> ok = co_await std::move(shown);
    // An empty optional means the overlay ended without a result from the dialog, which counts as
    // no check-in.
    co_return ok.value_or(false);
}

}  // namespace zelmo
