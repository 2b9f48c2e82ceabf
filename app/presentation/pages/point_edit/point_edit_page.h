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
class PointTagsEditor;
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
    QLineEdit* tagField() const;
    PointTagChips* tagChips() const;
    QLineEdit* phoneField() const { return _phoneCtrl; }
    QLineEdit* websiteField() const { return _websiteCtrl; }
    ToggleSwitch* phoneSwitch() const { return m_phoneSwitch; }
    ToggleSwitch* websiteSwitch() const { return m_websiteSwitch; }
    QLineEdit* usernameField() const;
    UsernameHistoryList* historyList() const;
    QLabel* costLabel() const { return m_cost; }
    BusyButton* saveButton() const { return m_save; }
    QToolButton* deleteButton() const { return m_delete; }
    const QStringList& tags() const;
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
    QString _emoji;
    QColor _color;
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
    PointTagsEditor* m_tags = nullptr;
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

// The tags part of the point forms: title, limit, chips and, below 5 tags, the field and its
// add button (Enter adds too).
class PointTagsEditor : public QWidget {
    Q_OBJECT
public:
    explicit PointTagsEditor(QStringList tags, QWidget* parent = nullptr);
    const QStringList& tags() const { return m_tags; }
    QLineEdit* field() const { return m_field; }
    PointTagChips* chips() const { return m_chips; }
    // Adds what the field holds (the tag rule) and clears the field when it was added.
    void addTyped();

Q_SIGNALS:
    void tagsChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();
    QStringList m_tags;
    QLabel* m_header;
    QLabel* m_limit;
    PointTagChips* m_chips;
    QWidget* m_row;
    QLineEdit* m_field;
    QPushButton* m_add;
};

// The point's tags as chips that wrap; each chip's × removes its tag.
class PointTagChips : public QWidget {
    Q_OBJECT
public:
    explicit PointTagChips(QWidget* parent = nullptr);
    void setTags(QStringList tags);
    QRect removeRect(int index) const;  // the × of a chip
    // The text a chip shows: the whole tag when it fits the chip, cut with "…" only when the
    // chip is as wide as the row.
    QString shownText(int index) const;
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
