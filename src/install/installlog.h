#ifndef INSTALLLOG_H
#define INSTALLLOG_H

#include <QLoggingCategory>

// Downloads, unpacking and the client folders.
Q_DECLARE_LOGGING_CATEGORY(lcInstall)

#endif // INSTALLLOG_H
