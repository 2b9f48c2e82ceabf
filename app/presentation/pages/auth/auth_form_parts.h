#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelmo {

// The frame of the sign-in forms: scrolls vertically, 32 above and below, and centres the form
// 480 wide when the width allows (else 24 at each side).
class AuthFormLayout : public QScrollArea {
    Q_OBJECT
public:
    explicit AuthFormLayout(QWidget* parent = nullptr);

    // The form's column: add the fields and buttons here.
    QVBoxLayout* column() const { return m_column; }
    int horizontalPadding() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPadding();
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
};

// The product's wordmark at the top of the forms, in the theme's brightness.
class ZelmoLogo : public QLabel {
    Q_OBJECT
public:
    explicit ZelmoLogo(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
};

// An outlined text field with a leading icon and the validation message under it. The message
// appears only after validate() (the forms validate when their main button is pressed).
class AuthTextField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString&)>;

    AuthTextField(uint iconCodePoint, bool obscure, Validator validator, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString text() const { return m_edit->text(); }
    QLineEdit* edit() const { return m_edit; }
    QString errorText() const { return m_error->isVisible() ? m_error->text() : QString(); }
    // Shows the first failing rule's message (or hides it); true when the text is valid.
    bool validate();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();
    uint m_icon;
    Validator m_validator;
    QLineEdit* m_edit = nullptr;
    QLabel* m_error = nullptr;
    QAction* m_iconAction = nullptr;
};

namespace AuthForm {
// A bold 24-point title and a grey 16-point subtitle.
QLabel* title(QWidget* parent);
QLabel* subtitle(QWidget* parent);
// The full-width main button: white on blue, 16 pixels of vertical padding.
QPushButton* mainButton(QWidget* parent);
QPushButton* textButton(QWidget* parent);
}  // namespace AuthForm

}  // namespace zelmo
