#pragma once

#include <QString>
#include <exception>
#include <string>

namespace platform {

// The framework's errors. Program code never catches them; the dispatcher hands any
// that escapes a handler to the unhandled-error path (Application::HandleUnhandledError).
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(QString message);
    const char* what() const noexcept override { return m_utf8.c_str(); }
    // Plain words for the person at the screen: what failed.
    const QString& Message() const { return m_message; }
    // The file concerned, if any.
    virtual QString File() const { return {}; }
    // The system's reason, if any.
    virtual QString Reason() const { return {}; }

private:
    QString m_message;
    std::string m_utf8;
};

class IOError : public RuntimeError {
public:
    IOError(QString what, QString file, QString reason, int errorCode = 0);
    QString File() const override { return m_file; }
    QString Reason() const override { return m_reason; }
    int ErrorNumber() const { return m_code; }

private:
    QString m_file;
    QString m_reason;
    int m_code;
};

class HTTPError : public RuntimeError {
public:
    HTTPError(QString what, QString address, QString reason, int errorCode = 0);
    QString File() const override { return m_address; }
    QString Reason() const override { return m_reason; }
    int ErrorNumber() const { return m_code; }

private:
    QString m_address;
    QString m_reason;
    int m_code;
};

class NilObjectError : public RuntimeError {
public:
    explicit NilObjectError(const QString& what);
};

} // namespace platform
