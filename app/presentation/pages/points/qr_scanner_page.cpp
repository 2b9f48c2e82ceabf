/*
 * Reads one code, either from live camera frames or from a still picture, and closes the page's
 * overlay with its text. The constructor lays out the camera view or a notice and, given a
 * scanner, the picture buttons and a paste shortcut. Camera hits go straight to detected(); files
 * and clipboard images pass through readImage() first, which decodes them and then joins the same
 * path. The filter shared by both decides which code may close the page, and the message label
 * carries the failures in between.
 */
#include "presentation/pages/points/qr_scanner_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/platform/code_scanner.h"
#include "core/platform/file_selector.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/overlay_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The camera's picture, filling the view (cover fit) as a viewfinder does.
class CameraPreview : public QWidget {
public:
    explicit CameraPreview(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("cameraPreview"));
        setMinimumSize(240, 240);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Hides QWidget::show() for calls made through a CameraPreview pointer. Several frames that
    // arrive before the next paint cost a single paint of the newest.
    void show(const QImage& frame)
    {
        m_frame = frame;
        update();
    }
    const QImage& frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_frame.isNull())
            return;
        // The picture grows until it covers the view and is centred, so the overflow is cut
        // equally on both sides. A 640x480 frame in a 300x300 view becomes 400x300 and starts at x
        // = (300 - 400) / 2 = -50, which hides 50 pixels left and right.
        const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_frame);
    }

private:
    QImage m_frame;
};

// The file dialog's filter (a string literal cannot stand inside a coroutine with this compiler).
QStringList imageFilters(const AppLocalizations& l10n)
{
    return {l10n.eventScanImageFilter() + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.webp)")};
}

}  // namespace

QrScannerPage::QrScannerPage(const QString& title, std::shared_ptr<CodeScanner> scanner,
                             std::shared_ptr<FileSelector> files, QWidget* parent)
    : QWidget(parent), m_scanner(std::move(scanner)), m_files(std::move(files))
{
    setObjectName(QStringLiteral("qrScannerPage"));
    const AppLocalizations l10n = AppLocalizations::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);  // the dialog pads its content
    column->setSpacing(Spacing::lg);
    auto* heading = new QLabel(title, this);
    QFont f = heading->font();
    f.setPixelSize(FontSize::headlineSmall);
    heading->setFont(f);
    heading->setWordWrap(true);
    column->addWidget(heading);

    // Created before addCameraView(), which writes into it when there is no camera, but added to
    // the column afterwards so that it sits below the picture.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("scannerMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    addCameraView(column);
    column->addWidget(m_message);
    if (m_scanner)
        addPictureSources(column);

    auto* close = new QPushButton(l10n.cancel(), this);
    connect(close, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    column->addWidget(close, 0, Qt::AlignRight);
}

// The header only forward-declares CameraSession, and the unique_ptr needs the complete type to
// delete it.
QrScannerPage::~QrScannerPage() = default;

// The camera's picture, reading codes as it runs; without a camera an icon and why.
void QrScannerPage::addCameraView(QVBoxLayout* column)
{
    if (!hasCamera()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(
            MaterialIcons::pixmap(MaterialIcons::qrCodeScanner, 64, AppColors::grey, false, devicePixelRatioF()));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        m_message->setText(AppLocalizations::current().eventScanNoCamera());
        return;
    }
    auto* preview = new CameraPreview(this);
    m_preview = preview;
    column->addWidget(preview, 1);
    // The callbacks hold raw pointers to the page and its preview. The session is a member of the
    // page, so it is destroyed before the QWidget base deletes the child preview.
    CameraCallbacks callbacks;
    callbacks.frame = [preview](const QImage& frame) { preview->show(frame); };
    callbacks.code = [this](const QString& code) { detected(code); };
    callbacks.failed = [this] { m_message->setText(AppLocalizations::current().eventScanCameraFailed()); };
    m_camera = m_scanner->openCamera(std::move(callbacks));
}

// A picture of the code instead: from a file or the clipboard (also pasted with the usual keys).
void QrScannerPage::addPictureSources(QVBoxLayout* column)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* hint = new QLabel(l10n.eventScanImageHint(), this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(hint, Theme::TextRole::secondary);
    column->addWidget(hint);
    auto* sources = new QHBoxLayout;
    sources->setSpacing(Spacing::sm);
    m_fromFile = new QPushButton(l10n.eventScanFromFile(), this);
    m_fromFile->setObjectName(QStringLiteral("scanFromFile"));
    Theme::setVariant(m_fromFile, Theme::ButtonVariant::outlined);
    connect(m_fromFile, &QPushButton::clicked, this,
            [this] { detached(openImageFile(), QStringLiteral("QR image file")); });
    m_fromClipboard = new QPushButton(l10n.eventScanFromClipboard(), this);
    m_fromClipboard->setObjectName(QStringLiteral("scanFromClipboard"));
    Theme::setVariant(m_fromClipboard, Theme::ButtonVariant::outlined);
    connect(m_fromClipboard, &QPushButton::clicked, this, &QrScannerPage::pasteFromClipboard);
    sources->addWidget(m_fromFile, 1);
    sources->addWidget(m_fromClipboard, 1);
    column->addLayout(sources);
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    // Reacts while the page or one of its children has the focus, not in the whole window as a
    // shortcut does by default.
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, &QrScannerPage::pasteFromClipboard);
}

bool QrScannerPage::hasCamera() const
{
    return m_scanner && m_scanner->hasCamera();
}

void QrScannerPage::detected(const QString& code)
{
    if (m_filter.accept(code))
        m_closer.close(code);
}

void QrScannerPage::readImage(const QImage& image)
{
    // Once a code has been taken, further pictures are dropped before decoding, so no message
    // about a missing code can appear while the page closes.
    if (!m_scanner || m_filter.handled())
        return;
    // A null image, such as a file that could not be read, skips the decoder and ends in the same
    // message as a picture without a code. An empty decoded text counts as no code too.
    const std::optional<QString> code = image.isNull() ? std::nullopt : m_scanner->decodeImage(image);
    if (code && !code->isEmpty())
        detected(*code);
    else
        m_message->setText(AppLocalizations::current().eventScanNoCode());
}

void QrScannerPage::pasteFromClipboard()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard->mimeData();
    QImage image;
    // Image data wins over file links when the clipboard offers both. Of several copied files only
    // the first is tried, and only when it is local.
    if (mime && mime->hasImage()) {
        image = qvariant_cast<QImage>(mime->imageData());
    } else if (mime && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile()) {
        // A picture file copied in a file manager.
        QImageReader reader(mime->urls().first().toLocalFile());
        reader.setAutoTransform(true);
        image = reader.read();
    }
    if (image.isNull()) {
        m_message->setText(AppLocalizations::current().eventScanNoClipboardImage());
        return;
    }
    readImage(image);
}

QCoro::Task<> QrScannerPage::openImageFile()
{
    auto alive = guard(this);
    // A copy of its own keeps the selector alive while the dialog is open, even if the page and
    // its member go away.
    const std::shared_ptr<FileSelector> files = m_files;
    if (!files)
        co_return;
    const std::optional<QString> path = co_await files->openFile(imageFilters(AppLocalizations::current()));
    // The page may be gone after the wait, so this comes before any member is touched. No path
    // ends quietly and leaves the message as it was.
    if (!alive || !path)
        co_return;
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    readImage(reader.read());
}

}  // namespace zelmo
