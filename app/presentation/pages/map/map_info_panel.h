#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/point.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

namespace zelmo {

class LineClampLabel;

// The card at the bottom of the world map that shows the tapped point or chat with one action.
// It slides in from below when something is selected and out again when the selection clears.
class MapInfoPanel : public QWidget {
    Q_OBJECT
public:
    explicit MapInfoPanel(QWidget* parent = nullptr);

    void showPoint(const Point& point);
    void showChat(const Chat& chat);
    void clearSelection();

    bool hasSelection() const { return m_point.has_value() || m_chat.has_value(); }
    // 0 = hidden below the map, 1 = fully shown.
    double shownFraction() const { return m_shown; }
    QString titleText() const;
    QString metaText() const;
    QPushButton* actionButton() const { return m_action; }

    // Places the panel at the bottom of its parent for the current slide position.
    void place();

Q_SIGNALS:
    void openPointRequested(const zelmo::Point& point);
    void openChatRequested(const zelmo::Chat& chat);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QVBoxLayout* buildTexts();
    QPushButton* buildAction();
    void buildSlide();
    void slideTo(double target);
    void rebuild();

    std::optional<Point> m_point;
    std::optional<Chat> m_chat;
    double m_shown = 0;
    QVariantAnimation* m_slide = nullptr;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_leading = nullptr;
    LineClampLabel* m_title = nullptr;
    LineClampLabel* m_subtitle = nullptr;
    QLabel* m_meta = nullptr;
    QPushButton* m_action = nullptr;
};

}  // namespace zelmo
