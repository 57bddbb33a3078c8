/*
 * Settles QT_XCB_GL_INTEGRATION before Qt reads it; a value of nothing but spaces counts as no
 * choice and is replaced.
 */
#include "glintegration.h"

#include <QtGlobal>

namespace GlIntegration {

namespace {
const char variable[] = "QT_XCB_GL_INTEGRATION";
}

QByteArray wanted(const QByteArray& environmentChoice)
{
    if (!environmentChoice.trimmed().isEmpty())
        return environmentChoice;
    return QByteArrayLiteral("none");
}

void applyBeforeStart()
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
    qputenv(variable, wanted(qgetenv(variable)));
#endif
}

} // namespace GlIntegration
