#pragma once

#include "domain/entities/point.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <any>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zelmo {

class ApiDataSource;
class AppRouter;
class BusyButton;
class ColorPicker;
class EmojiPicker;
class PointMarkerWidget;
class PointTagChips;
class ToggleSwitch;
class UsernameHistoryList;
class UsernameSection;

// The owner edits a point (not its place or chat), changes its username and may delete it.
// Closes with the updated Point, or with the text "deleted".
class PointEditPage : public QWidget {
    Q_OBJECT
public:
    PointEditPage(Point point, std::shared_ptr<ApiDataSource> api, AppRouter* router, QWidget* parent = nullptr);
    ~PointEditPage() override;

    // What the page closed with (empty while open).
    const std::any& result() const { return m_result; }

    EmojiPicker* emojiPicker() const { return m_emoji; }
    ColorPicker* colorPicker() const { return m_colors; }
    QLineEdit* nameField() const { return _nameCtrl; }
    QLabel* nameError() const { return m_nameError; }
    QLineEdit* tagField() const { return m_tagField; }
    PointTagChips* tagChips() const { return m_chips; }
    QLineEdit* phoneField() const { return _phoneCtrl; }
    QLineEdit* websiteField() const { return _websiteCtrl; }
    ToggleSwitch* phoneSwitch() const { return m_phoneSwitch; }
    ToggleSwitch* websiteSwitch() const { return m_websiteSwitch; }
    QLineEdit* usernameField() const;
    UsernameHistoryList* historyList() const;
    QLabel* costLabel() const { return m_cost; }
    BusyButton* saveButton() const { return m_save; }
    QToolButton* deleteButton() const { return m_delete; }
    const QStringList& tags() const { return _tags; }
    const QColor& color() const { return _color; }
    qint64 estimatedMonthlyCost() const;

    void _save();
    void _addTag();

Q_SIGNALS:
    void closed();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> saveNow();
    QCoro::Task<> _delete();
    QCoro::Task<> _loadCostAndHistory();
    void closeWith(std::any result);
    void refresh();
    void retranslate();
    void snack(const QString& text, bool failure);

    Point m_point;
    std::shared_ptr<ApiDataSource> m_api;
    AppRouter* m_router;
    std::any m_result;

    QLineEdit* _nameCtrl = nullptr;
    QPlainTextEdit* _descCtrl = nullptr;
    QLineEdit* _hoursCtrl = nullptr;
    QLineEdit* _phoneCtrl = nullptr;
    QLineEdit* _websiteCtrl = nullptr;
    QLineEdit* m_tagField = nullptr;
    QString _emoji;
    QColor _color;
    QStringList _tags;
    bool saving = false;
    qint64 baseCost = 0;
    qint64 chatCommission = 0;
    bool costLoaded = false;

    QWidget* m_topBar = nullptr;
    QToolButton* m_delete = nullptr;
    PointMarkerWidget* m_pin = nullptr;
    EmojiPicker* m_emoji = nullptr;
    ColorPicker* m_colors = nullptr;
    QLabel* m_nameError = nullptr;
    PointTagChips* m_chips = nullptr;
    QWidget* m_tagRow = nullptr;
    QPushButton* m_addTag = nullptr;
    ToggleSwitch* m_phoneSwitch = nullptr;
    ToggleSwitch* m_websiteSwitch = nullptr;
    ToggleSwitch* m_autoRenew = nullptr;
    UsernameSection* m_username = nullptr;
    QWidget* m_costBox = nullptr;
    QLabel* m_cost = nullptr;
    BusyButton* m_save = nullptr;
    struct Texts;
    std::unique_ptr<Texts> m_texts;
};

// The point's tags as chips that wrap; each chip's × removes its tag.
class PointTagChips : public QWidget {
    Q_OBJECT
public:
    explicit PointTagChips(QWidget* parent = nullptr);
    void setTags(QStringList tags);
    QRect removeRect(int index) const;  // the × of a chip
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void removeRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QRect> chipRects(int width) const;
    QStringList m_tags;
};

}  // namespace zelmo
