#include "testform.h"

// Hover and press feedback. Not built yet.
bool testform::eventFilter(QObject* obj, QEvent* event)
{
    return QMainWindow::eventFilter(obj, event);
}
