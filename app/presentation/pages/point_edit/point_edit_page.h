/*
 * Declares the form widget for one existing point, built section by section from helpers that take
 * the starting values. Saving, deleting and loading the cost are coroutines, so they can wait for
 * an answer while the event loop goes on running. The outcome is kept as an optional result beside
 * a signal without arguments, and the inline accessors hand out the form's own widgets rather than
 * copies of what they hold.
 */
#pragma once

#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "domain/entities/point.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/scroll_form_page.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelmo {

class PointEditingRepository;
class BusyButton;
class ColorPicker;
class EmojiPicker;
class LookEditorSection;
class PointMarkerWidget;
class PointTagChips;
class PointTagsEditor;
struct PointEditValues;
class ToggleSwitch;
class UsernameHistoryList;
class UsernameSection;

// The owner edits a point (not its place or chat), changes its username and may delete it.
// Closes with the updated Point, or with PointDeleted.
class PointEditPage : public ScrollFormPage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<PointEditingRepository> points;
    };
    PointEditPage(PageContext context, Dependencies deps, Point point, QWidget* parent = nullptr);
    // Declared here and defined elsewhere because m_texts is a unique_ptr to Texts, which is
    // incomplete in this header; deleting it needs the full type.
    ~PointEditPage() override;

    // What the page closed with (empty while open).
    const std::optional<PointEditResult>& result() const { return m_result; }

    EmojiPicker* emojiPicker() const;
    ColorPicker* colorPicker() const;
    QLineEdit* nameField() const { return m_nameField; }
    QLabel* nameError() const { return m_nameError; }
    // Not inline, unlike nameField(): PointTagsEditor is only forward declared here, so none of
    // its members can be called in this header.
    QLineEdit* tagField() const;
    PointTagChips* tagChips() const;
    QLineEdit* phoneField() const { return m_phoneField; }
    QLineEdit* websiteField() const { return m_websiteField; }
    ToggleSwitch* phoneSwitch() const { return m_phoneSwitch; }
    ToggleSwitch* websiteSwitch() const { return m_websiteSwitch; }
    QLineEdit* usernameField() const;
    UsernameHistoryList* historyList() const;
    QLabel* costLabel() const { return m_cost; }
    BusyButton* saveButton() const { return m_save; }
    QToolButton* deleteButton() const { return m_delete; }
    const QStringList& tags() const;
    const QColor& color() const { return m_color; }
    qint64 estimatedMonthlyCost() const;
    // The website is switched on and what it holds is no address.
    bool websiteRefused() const;

    void saveChanges();

Q_SIGNALS:
    // Carries no value, so a listener reads the outcome from result().
    void closed();

protected:
    void changeEvent(QEvent* event) override;

private:
    // A member coroutine holds only a raw this pointer. Code after a co_await must not touch
    // members unless the page is known to be still alive.
    QCoro::Task<> saveNow();
    QCoro::Task<> confirmAndDelete();
    QCoro::Task<> loadCostAndHistory();
    void addDeleteAction();
    void addLookFields(QVBoxLayout* form);
    void addTextFields(QVBoxLayout* form, const PointEditValues& initial);
    void addSwitchFields(QVBoxLayout* form, const PointEditValues& initial);
    void addUsernameSection(QVBoxLayout* form);
    QWidget* buildCostBox();
    void closeWith(PointEditResult result);
    void refresh();
    void retranslate();
    void snack(const QString& text, bool failure);

    // Members are initialised in declaration order, whatever order the constructor's list uses, so
    // m_closer may rely on m_context but not on m_point or m_points.
    PageContext m_context;
    PageCloser<routes::PointEditRoute> m_closer;
    Point m_point;
    std::shared_ptr<PointEditingRepository> m_points;
    std::optional<PointEditResult> m_result;

    QLineEdit* m_nameField = nullptr;
    QPlainTextEdit* m_descriptionField = nullptr;
    QLineEdit* m_hoursField = nullptr;
    QLineEdit* m_phoneField = nullptr;
    QLineEdit* m_websiteField = nullptr;
    QLabel* m_websiteError = nullptr;
    QString m_emoji;
    QColor m_color;
    bool m_saving = false;
    // The two fixed parts of the monthly cost, in the same type as pointMonthlyCost() takes. Both
    // start at 0, which could also be a real price, so m_costLoaded is kept apart from them.
    qint64 m_baseCost = 0;
    qint64 m_chatCommission = 0;
    bool m_costLoaded = false;

    QWidget* m_body = nullptr;
    QToolButton* m_delete = nullptr;
    PointMarkerWidget* m_pin = nullptr;
    LookEditorSection* m_look = nullptr;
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

}  // namespace zelmo
