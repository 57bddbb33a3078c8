/*
 * Puts a filter in front of the current Qt message handler that swallows one style sheet warning,
 * recognised by the start of its text.
 */
#include "formwarnings.h"

#include <QtGlobal>

namespace {
QtMessageHandler previousHandler = nullptr;

void filterFormWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && isFormColourWarning(message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

bool isFormColourWarning(const QString& message)
{
    return message.startsWith(QLatin1String(
        "QCssParser::parseColorValue: Specified color without alpha value but alpha given"));
}

void installFormWarningFilter()
{
    // Qt hands back the handler it replaces, which the filter needs for passing messages on.
    previousHandler = qInstallMessageHandler(filterFormWarnings);
}
