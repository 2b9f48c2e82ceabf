#pragma once

#include "domain/entities/point.h"

#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include "core/navigation/back_navigation.h"
#include "presentation/widgets/overlay_closer.h"

#include <functional>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPushButton;

namespace zelmo {

class MapView;

// An icon, then the label in small grey text above the value (only the value without a label).
QWidget* makeInfoRow(uint icon, const QString& label, const QString& value, QWidget* parent);
// One contact: an icon by its type, "label: " in grey when there is a label, then the value.
QWidget* makeContactRow(const PointContact& contact, QWidget* parent);
// The contact type's icon: "phone", "website", "social", or the generic one.
uint contactIcon(const QString& type);

// The tags as rounded chips that wrap onto more lines; a click reports the tag.
class TagChips : public QWidget {
    Q_OBJECT
public:
    TagChips(QStringList tags, std::function<void(const QString&)> onTap, QWidget* parent = nullptr);
    const QStringList& tags() const { return m_tags; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<QRect> layoutFor(int width) const;

    QStringList m_tags;
    std::function<void(const QString&)> m_onTap;
};

// Buttons of equal width in a row, 8 pixels apart; stacked in a column when the widest text
// would not fit its share of the row (narrow windows, long translations).
class EqualButtonRow : public QWidget {
    Q_OBJECT
public:
    explicit EqualButtonRow(QWidget* parent = nullptr);
    void addButton(QPushButton* button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    QBoxLayout* m_layout;
    std::vector<QPushButton*> m_buttons;
};

// The report dialog: one choice per reason; "Report" is enabled once a reason is chosen and
// closes the dialog with its code.
class PointReportDialog : public QWidget {
    Q_OBJECT
public:
    explicit PointReportDialog(QWidget* parent = nullptr);
    // Shown with it, the overlay yields what the content closed with.
    const OverlayCloser<QString>& closer() const { return m_closer; }
    QPushButton* reportButton() const { return m_report; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Chooses the reason with this code (tests and keyboard).
    void choose(const QString& code);
    QString chosen() const;

private:
    const OverlayCloser<QString> m_closer{this};
    QButtonGroup* m_group;
    QPushButton* m_cancel;
    QPushButton* m_report;
};

// The map of the details page: the preview (no gestures, an expand button) and the full-page
// map over it, which the user closes again with its close button, Esc or Back.
class PointMapStack : public QStackedWidget, public BackStack {
    Q_OBJECT
public:
    PointMapStack(QWidget* details, QWidget* parent = nullptr);

    bool canGoBackFrom(const QWidget* page) const override { return indexOf(const_cast<QWidget*>(page)) > 0; }
    bool goBack() override;
    QWidget* backStackWidget() override { return this; }

    // The point on a map filling the page: centred at zoom 16, dragging and zooming only.
    void openFullMap(const Point& point);
    MapView* fullMap() const { return m_fullMap; }

Q_SIGNALS:
    void fullMapShown(bool shown);

private:
    QWidget* m_fullPage = nullptr;
    MapView* m_fullMap = nullptr;
};

// The 200-pixel preview: the point's pin on a still map, and the expand button in the corner.
class PointMapPreview : public QWidget {
    Q_OBJECT
public:
    explicit PointMapPreview(const Point& point, QWidget* parent = nullptr);
    MapView* map() const { return m_map; }
    QWidget* expandButton() const { return m_expand; }

Q_SIGNALS:
    void expandRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MapView* m_map;
    QWidget* m_expand;
};

}  // namespace zelmo
