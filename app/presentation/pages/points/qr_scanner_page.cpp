#include "presentation/pages/points/qr_scanner_page.h"

#include "core/async/detached.h"
#include "core/platform/code_scanner.h"
#include "core/theme/material_icons.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/widgets/overlay_host.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {
constexpr uint kIconScanner = 0xE4F7;
}

QString QrScannerPage::noCameraText()
{
    return QStringLiteral("No camera is available on this device.");
}

QrScannerPage::QrScannerPage(const QString& title, std::shared_ptr<CodeScanner> scanner, QWidget* parent)
    : QWidget(parent), m_scanner(std::move(scanner))
{
    setObjectName(QStringLiteral("qrScannerPage"));
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    QFont f = heading->font();
    f.setPixelSize(20);
    heading->setFont(f);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(kIconScanner, 64, QColor(0x9E, 0x9E, 0x9E), false, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("scannerMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);
    auto* close = new QPushButton(AppLocalizations::of(this).cancel(), this);
    connect(close, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    column->addWidget(close, 0, Qt::AlignRight);
    if (hasCamera()) {
        m_message->clear();
        detached(runCamera(), QStringLiteral("QR scanner"));
    } else {
        m_message->setText(noCameraText());
    }
}

bool QrScannerPage::hasCamera() const
{
    return m_scanner && m_scanner->hasCamera();
}

QCoro::Task<> QrScannerPage::runCamera()
{
    QPointer<QrScannerPage> self(this);
    auto scanner = m_scanner;
    const std::optional<QString> code = co_await scanner->scan();
    if (self && code)
        detected(*code);
}

void QrScannerPage::detected(const QString& code)
{
    if (m_filter.accept(code))
        OverlayHost::close(this, code);
}

}  // namespace zelmo
