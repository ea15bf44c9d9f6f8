// The program's root error type: a message for the user, in Unicode.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The program's error type: carries a user-facing message as Unicode text.
// The event dispatcher shows Message() in the error box.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A text that is not a number in the form the value field accepts.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};
