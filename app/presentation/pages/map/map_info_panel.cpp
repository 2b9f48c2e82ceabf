/*
 * Shows a card at the bottom of its parent for either one point or one chat. showPoint and
 * showChat set their own selection and reset the other, rebuild fills the shared widgets from it,
 * and slideTo animates m_shown between 0, below the edge, and 1, fully up. Each animation step
 * calls place, which turns m_shown into the panel's geometry. Clearing the selection slides the
 * card out first and hides it when the animation ends.
 */
#include "presentation/pages/map/map_info_panel.h"

#include "core/theme/app_theme.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/map/line_clamp_label.h"
#include "presentation/widgets/chat_flag_avatar.h"
#include "presentation/widgets/map/point_pin.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zelmo {

namespace {
constexpr int kRadius = 16;
constexpr int kShadow = 10;  // room above the card for its shadow
constexpr int kSlideMs = 250;
}  // namespace

MapInfoPanel::MapInfoPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapInfoPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    // The top margin includes the shadow's room, because paintEvent starts the card kShadow below
    // the widget's top.
    column->setContentsMargins(Spacing::lg, kShadow + Spacing::sm, Spacing::lg, Spacing::lg);
    column->setSpacing(10);
    auto* handle = new QWidget(this);
    // This widget only reserves the handle's space; paintEvent looks it up by this name and draws
    // the handle there, so the two names must match.
    handle->setObjectName(QStringLiteral("mapInfoHandle"));
    handle->setFixedSize(36, 4);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    m_row = new QHBoxLayout;
    m_row->setSpacing(Spacing::md);
    m_row->addLayout(buildTexts(), 1);
    m_row->addWidget(buildAction(), 0, Qt::AlignVCenter);
    column->addLayout(m_row);
    buildSlide();
    hide();
}

// Title and subtitle (two lines each at most) and the meta line.
QVBoxLayout* MapInfoPanel::buildTexts()
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxs);
    m_title = new LineClampLabel(2, this);
    m_title->setObjectName(QStringLiteral("mapInfoTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(FontSize::title);
    tf.setBold(true);
    m_title->setFont(tf);
    m_subtitle = new LineClampLabel(2, this);
    m_subtitle->setObjectName(QStringLiteral("mapInfoSubtitle"));
    QFont sf = m_subtitle->font();
    sf.setPixelSize(FontSize::compact);
    m_subtitle->setFont(sf);
    m_meta = new QLabel(this);
    m_meta->setObjectName(QStringLiteral("mapInfoMeta"));
    m_meta->setTextFormat(Qt::PlainText);
    QFont mf = m_meta->font();
    mf.setPixelSize(FontSize::small);
    m_meta->setFont(mf);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addWidget(m_meta);
    return texts;
}

// Opens the shown point or chat.
QPushButton* MapInfoPanel::buildAction()
{
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("mapInfoAction"));
    Theme::setVariant(m_action, Theme::ButtonVariant::filled);
    m_action->setCursor(Qt::PointingHandCursor);
    // At most one selection is set. While the card slides out after clearing both are empty, and a
    // click does nothing.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_point)
            Q_EMIT openPointRequested(*m_point);
        else if (m_chat)
            Q_EMIT openChatRequested(*m_chat);
    });
    return m_action;
}

// The card slides up from the bottom edge (ease-out) and hides once slid out.
void MapInfoPanel::buildSlide()
{
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // The curve starts at full speed and flattens towards its end point, so the card slows down as
    // it arrives.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_slide->setEasingCurve(easeOut);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        place();
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        // A slide up ends here too, with m_shown at 1, and must not hide the card.
        if (m_shown <= 0)
            hide();
    });
}

void MapInfoPanel::showPoint(const Point& point)
{
    m_point = point;
    m_chat.reset();
    rebuild();
    slideTo(1);
}

void MapInfoPanel::showChat(const Chat& chat)
{
    m_chat = chat;
    m_point.reset();
    rebuild();
    slideTo(1);
}

// rebuild is not called, so the card keeps its last content while it slides out.
void MapInfoPanel::clearSelection()
{
    if (!hasSelection())
        return;
    m_point.reset();
    m_chat.reset();
    slideTo(0);
}

QString MapInfoPanel::titleText() const
{
    return m_title->text();
}
QString MapInfoPanel::metaText() const
{
    // isVisible also depends on the parents, so the result is empty while the panel itself is
    // hidden, even for a chat.
    return m_meta->isVisible() ? m_meta->text() : QString();
}

void MapInfoPanel::rebuild()
{
    const AppLocalizations l10n = AppLocalizations::current();
    // The two kinds need different widget types, so the leading one is made anew each time.
    // Deleting it also takes it out of the layout, and on the first call the pointer is null,
    // which delete accepts.
    delete m_leading;
    m_leading = nullptr;
    QString subtitle;
    if (m_point) {
        m_leading = new PointMarkerWidget(m_point->emoji(), m_point->color(), 36, this);
        m_title->setText(m_point->name());
        subtitle = m_point->description();
        m_meta->hide();
        m_action->setText(l10n.openPoint());
    } else if (m_chat) {
        m_leading = new ChatFlagAvatar(m_chat->color(), m_chat->icon(), 36, m_chat->isDirect(), this);
        m_title->setText(m_chat->name());
        subtitle = m_chat->description().value_or(QString());
        m_meta->setText(l10n.membersCount(m_chat->memberCount()));
        m_meta->show();
        m_action->setText(l10n.openChat());
    }
    if (m_leading) {
        m_leading->setObjectName(QStringLiteral("mapInfoLeading"));
        // Index 0 puts it before the texts and the button, which the constructor has already
        // added.
        m_row->insertWidget(0, m_leading, 0, Qt::AlignVCenter);
    }
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    Theme::setColorRole(m_meta, Theme::ColorRole::grey);
    place();
}

void MapInfoPanel::slideTo(double target)
{
    show();
    raise();
    // Starting from the current m_shown avoids a jump: a slide up stopped at 0.4 turns back from
    // 0.4. stop() does not emit finished, so the interrupted slide cannot hide the card.
    m_slide->stop();
    m_slide->setStartValue(m_shown);
    m_slide->setEndValue(target);
    m_slide->start();
}

void MapInfoPanel::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    const int w = host->width();
    // heightForWidth gives -1 when the layout has no width-dependent height; the size hint then
    // decides.
    const int h = std::max(heightForWidth(w), sizeHint().height());
    // In a host 800 high with a card of 120, m_shown at 0 puts the top at 800, just out of sight,
    // 0.5 puts it at 740 and 1 at 680.
    const int top = host->height() - int(std::round(h * m_shown));
    setGeometry(0, top, w, h);
}

void MapInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card reaches kRadius below the widget, so its lower rounded corners are cut off and it
    // meets the bottom edge squarely.
    const QRectF card = QRectF(rect()).adjusted(0, kShadow, 0, kRadius);
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    // A soft shadow above the card.
    for (int i = kShadow; i > 0; --i) {
        // Each layer reaches i pixels above the card. All ten overlap right at its edge and only
        // one covers the topmost pixel row, so the faint fills add up to a fade.
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(0, -i, 0, 0), kRadius + i, kRadius + i);
        p.fillPath(ring, translucent(Qt::black, 3));
    }
    p.fillPath(path, palette().color(QPalette::Base));
    // The grey handle.
    if (auto* handle = findChild<QWidget*>(QStringLiteral("mapInfoHandle"))) {
        p.setPen(Qt::NoPen);
        QColor handleColor = AppColors::grey;
        handleColor.setAlpha(140);
        p.setBrush(handleColor);
        p.drawRoundedRect(QRectF(handle->geometry()), 2, 2);
    }
}

void MapInfoPanel::changeEvent(QEvent* event)
{
    // The button and member texts were translated when they were set, so they are filled again.
    // Without a selection the next showPoint or showChat does that.
    if (event->type() == QEvent::LanguageChange && hasSelection())
        rebuild();
    QWidget::changeEvent(event);
}

}  // namespace zelmo
