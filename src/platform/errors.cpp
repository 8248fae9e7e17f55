#include "platform/errors.h"

namespace platform {

RuntimeError::RuntimeError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toStdString())
{
}

IOError::IOError(QString what, QString file, QString reason, int errorCode)
    : RuntimeError(std::move(what)), m_file(std::move(file)), m_reason(std::move(reason)), m_code(errorCode)
{
}

HTTPError::HTTPError(QString what, QString address, QString reason, int errorCode)
    : RuntimeError(std::move(what)), m_address(std::move(address)), m_reason(std::move(reason)), m_code(errorCode)
{
}

NilObjectError::NilObjectError(const QString& what)
    : RuntimeError(QStringLiteral("Nothing was there to use: %1.").arg(what))
{
}

} // namespace platform
