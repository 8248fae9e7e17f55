/*
 * Constructors for the framework's errors, which keep their message for the screen and for what().
 */
#include "platform/errors.h"

namespace platform {

// m_message is declared before m_utf8, so it is set before being converted.
RuntimeError::RuntimeError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toStdString())
{
}

SystemError::SystemError(QString what, QString where, QString reason, int errorCode)
    : RuntimeError(std::move(what)), m_where(std::move(where)), m_reason(std::move(reason)), m_code(errorCode)
{
}

NilObjectError::NilObjectError(const QString& what)
    : RuntimeError(QStringLiteral("Nothing was there to use: %1.").arg(what))
{
}

} // namespace platform
