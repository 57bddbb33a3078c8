#include "testform.h"

#include <QEvent>

// Settings file and access code. Not built yet: the window starts with the
// defaults and writes nothing.
void testform::loadSettings() {}

void testform::writeSettings() {}

bool testform::event(QEvent* e)
{
    return QMainWindow::event(e);
}
