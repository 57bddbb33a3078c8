#include "testform.h"

#include "unzip.h"

// Download, update and play. Not built yet.
bool testform::unzip2Folder(QString file, QString folder, QObject* parent, QString password)
{
    return Unzip::run(file, folder, password, parent);
}

void testform::downloadClient() {}
void testform::updateProgress(QString, int) {}
void testform::updateFinished() {}
void testform::updateButtonStates(QString) {}
void testform::play(QString) {}
void testform::on_btnPlay_clicked() {}
void testform::on_btnPlay_2_clicked() {}
void testform::on_btnUpdate_clicked() {}
void testform::on_btnDownload_clicked() {}
