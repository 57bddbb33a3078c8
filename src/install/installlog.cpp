/*
 * Defines the install logging category, which by default starts at warnings.
 */
#include "installlog.h"

Q_LOGGING_CATEGORY(lcInstall, "kestrune.install", QtWarningMsg)
