#ifndef FORMWARNINGS_H
#define FORMWARNINGS_H

#include <QString>

// The form's colours are written as rgb() with an alpha part. Qt honours the
// alpha but warns about the spelling every time such a sheet is set, which
// the rescale does often; those lines say nothing to anyone reading the
// launcher's output.
bool isFormColourWarning(const QString& message);

// Drops those warnings and passes every other message to Qt's handler.
void installFormWarningFilter();

#endif // FORMWARNINGS_H
