#pragma once

#include <QString>

#include <exception>
#include <string>

namespace zelmo {

// Base of every failure the client raises on purpose. Carries the text screens show
// (usually the server's "error" text); what() is its UTF-8 form.
class AppException : public std::exception {
public:
    explicit AppException(QString message);

    const QString& message() const noexcept { return m_message; }
    // The exception's display text ("Exception: <message>" for plain ones), as the server and logs show it.
    virtual QString toString() const;
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The text of any caught exception, as error states and snack bars show it.
QString exceptionText(const std::exception& e);
QString currentExceptionText();  // call inside a catch block

}  // namespace zelmo
