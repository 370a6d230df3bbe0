/*
 * Keeps the last link error with its text for the transport subclasses and announces each reported
 * error.
 */
#include "bytetransport.h"

namespace realtime {

void ByteTransport::reportError(LinkError error, const QString &message)
{
    m_error = error;
    m_errorString = message.isEmpty() ? linkErrorText(error) : message;
    emit errorOccurred(error, m_errorString);
}

void ByteTransport::clearError()
{
    m_error = LinkError::NoError;
    m_errorString.clear();
}

} // namespace realtime
