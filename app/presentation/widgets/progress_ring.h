#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QTimer;

namespace zelmo {

// A turning arc while something runs; it only turns while shown. Without a colour it uses the
// palette's highlight.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    std::optional<QColor> m_color;
    int m_angle = 0;
};

// A push button that shows a progress ring in place of its label while busy (and is then
// disabled).
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(int ringSize, std::optional<QColor> ringColor, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // An icon before the label (hidden with it while busy).
    void setLabelIcon(const QIcon& icon);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Enabled when not busy and `enabled`.
    void setAvailable(bool enabled);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    ProgressRing* m_ring;
    QString m_label;
    QIcon m_icon;
    bool m_busy = false;
    bool m_available = true;
};

}  // namespace zelmo
