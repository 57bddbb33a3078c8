#include "testform.h"

// Server panel and client selection. Not built yet.
void testform::createServerButtons() {}
void testform::on_btnSelectServer_clicked() {}
void testform::onServerSelect(QString) {}
void testform::serverSelectCallback() {}
void testform::on_rememberCheckBox_clicked() {}
