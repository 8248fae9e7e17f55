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

// An error the system reported about a file or an address, with its reason.
class SystemError : public RuntimeError {
public:
    SystemError(QString what, QString where, QString reason, int errorCode = 0);
    QString File() const override { return m_where; }
    QString Reason() const override { return m_reason; }
    int ErrorNumber() const { return m_code; }

private:
    QString m_where;
    QString m_reason;
    int m_code;
};

// A file that could not be opened, read, created or written.
class IOError : public SystemError {
public:
    using SystemError::SystemError;
};

// A web request that failed; File() is the address.
class HTTPError : public SystemError {
public:
    using SystemError::SystemError;
};

class NilObjectError : public RuntimeError {
public:
    explicit NilObjectError(const QString& what);
};

} // namespace platform
