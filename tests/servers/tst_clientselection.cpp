/*
 * Checks what choosing a server and client does to the launcher window, its settings file and the
 * work folder. Tests fill the catalogue with catalogueOf, build the panel and then select by a
 * click or through onServerSelect; the real-start test lets the window fetch a served manifest
 * instead. One local server, started in initTestCase, is shared through KESTRUNE_BASE_URL. That
 * variable and the files a window reads at start must be in place before the testform is
 * constructed. Served Alpha logos are blue and cached ones red, so a pixel's colour tells where a
 * picture came from.
 */
#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "panelfixture.h"
#include "serverbutton.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Finds a button by layout position: the column in the panel, then the item within that column.
// Both positions must exist, as the layout items are used unchecked; an item that is no push
// button gives null.
QPushButton* clientButton(testform& w, int column, int row)
{
    QWidget* box = w.ui->serverButtonsGroup->layout()->itemAt(column)->widget();
    return qobject_cast<QPushButton*>(box->layout()->itemAt(row)->widget());
}

// One pixel is enough because the test logos are filled with a single colour, which scaling to the
// label's size keeps. For a 320 by 150 picture it is the pixel at (160, 75).
QColor centreColour(const QPixmap& pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

} // namespace

class ClientSelectionTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others, and calls each _data slot to get the rows for the
    // test of the same name.
    void initTestCase();
    void selectionRemembersChoice_data();
    void selectionRemembersChoice();
    void checkBoxAloneWritesNothing();
    void versionColours_data();
    void versionColours();
    void rememberedChoiceAtStart_data();
    void rememberedChoiceAtStart();
    void laterLogoReachesTheSelection();
    void pairNotInCatalogue();
    void rememberedChoiceAtRealStart_data();
    void rememberedChoiceAtRealStart();

private:
    // Declared before the server, so it is destroyed after it: the served folder outlasts the
    // server that reads from it.
    QTemporaryDir serverRoot;
    std::unique_ptr<LauncherServer> server;
};

void ClientSelectionTest::initTestCase()
{
    initLauncherResources();
    QVERIFY(writeLogo(serverRoot.filePath("Alpha.png"), Qt::blue));
    // An empty manifest: whenever the window's own fetch of it ends, it leaves
    // the window alone, and the tests fill the catalogue themselves.
    QVERIFY(LauncherServer::writeManifest(serverRoot.path()));
    server.reset(new LauncherServer(serverRoot.path()));
    QVERIFY(server->isRunning());
    // Windows built from here on talk to the local server. A test that points the variable
    // elsewhere has to put this value back for the tests after it.
    qputenv("KESTRUNE_BASE_URL", server->url().toString().toUtf8());
}

void ClientSelectionTest::selectionRemembersChoice_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("box ticked") << true << "Alpha"
                                << "Official" << QByteArray("Alpha|Official|true|");
    // Only the flag in the file changes: Old|Beta|true| becomes Old|Beta|false|, though the click
    // chose Alpha and Official.
    QTest::newRow("box unticked keeps the earlier choice")
        << false << "Old"
        << "Beta" << QByteArray("Old|Beta|false|");
}

// Starts from a remembered Old and Beta, then clicks another client. The window's current
// selection follows the click in both rows, while the stored pair follows it only when the box is
// ticked.
void ClientSelectionTest::selectionRemembersChoice()
{
    QFETCH(bool, ticked);
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(QByteArray, file);
    TestWorkDir dir;
    // Written before the window exists, since the settings are loaded during its construction; the
    // comparison after it confirms that they were.
    QVERIFY(dir.write("settings.txt", "Old|Beta|true|"));
    testform w;
    QCOMPARE(w.settings.server, QStringLiteral("Old"));
    // Kept to show that saving a choice leaves this value as it was loaded.
    const QString code = w.settings.auth;
    w.clientInfos = catalogueOf({"Alpha|Official|2.1.4", "Alpha|Beta|2.2.0"});
    w.createServerButtons();
    w.show();
    w.ui->serverButtonsGroup->show();
    // The box starts ticked because the file says true, so a single click unticks it.
    if (!ticked)
        QTest::mouseClick(w.ui->rememberCheckBox, Qt::LeftButton);
    QCOMPARE(w.ui->rememberCheckBox->isChecked(), ticked);

    // Alpha is the only server, hence column 0; Official is the item at position 1 in that column.
    QTest::mouseClick(clientButton(w, 0, 1), Qt::LeftButton);
    QCOMPARE(w.selectedClientInfo.client, QStringLiteral("Official"));
    QCOMPARE(w.settings.server, server);
    QCOMPARE(w.settings.client, client);
    QCOMPARE(w.settings.rememberSettings, ticked);
    QCOMPARE(w.settings.auth, code);
    QCOMPARE(dir.read("settings.txt"), file);
    QTRY_VERIFY(logosSettled(w));
    ImageDownloader::waitForBackgroundWork();
}

// Ticking or unticking changes the setting in memory at once, but the file keeps its old bytes
// until a client is chosen. The box is clicked twice so that both directions are checked.
void ClientSelectionTest::checkBoxAloneWritesNothing()
{
    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", "Old|Beta|true|"));
    testform w;
    w.show();
    w.ui->serverButtonsGroup->show();
    QTest::mouseClick(w.ui->rememberCheckBox, Qt::LeftButton);
    QVERIFY(!w.settings.rememberSettings);
    QCOMPARE(dir.read("settings.txt"), QByteArray("Old|Beta|true|"));
    QTest::mouseClick(w.ui->rememberCheckBox, Qt::LeftButton);
    QVERIFY(w.settings.rememberSettings);
    QCOMPARE(dir.read("settings.txt"), QByteArray("Old|Beta|true|"));
    // The folder listing also rules out a write under some other name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"settings.txt"});
}

void ClientSelectionTest::versionColours_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("colour");
    QTest::newRow("nothing installed") << "Official" << QStringList{} << "OFFICIAL"
                                       << "(2.1.4)"
                                       << "red";
    QTest::newRow("catalogue version installed") << "Official" << QStringList{"2.1.4"} << "OFFICIAL"
                                                 << "(2.1.4)"
                                                 << "green";
    // When an installed version differs from the catalogue's, the label shows the installed one:
    // (2.0.0), not (2.1.4). The next row shows that a newer version is orange too; the test is for
    // equality, not for age.
    QTest::newRow("older version installed") << "Official" << QStringList{"2.0.0"} << "OFFICIAL"
                                             << "(2.0.0)"
                                             << "orange";
    QTest::newRow("newer version installed") << "Official" << QStringList{"3.0"} << "OFFICIAL"
                                             << "(3.0)"
                                             << "orange";
    // The matching folder wins over the other one, so 2.0.0 beside 2.1.4 gives green and (2.1.4).
    QTest::newRow("two installed, the better one counts")
        << "Official" << QStringList{"2.0.0", "2.1.4"} << "OFFICIAL"
        << "(2.1.4)"
        << "green";
    QTest::newRow("Beta, nothing installed") << "Beta" << QStringList{} << "BETA"
                                             << "(2.2.0)"
                                             << "red";
}

void ClientSelectionTest::versionColours()
{
    QFETCH(QString, client);
    QFETCH(QStringList, installed);
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, colour);
    TestWorkDir dir;
    // An empty folder named server/client/version is enough to count as installed. It must exist
    // before onServerSelect, which picks the version and colour to show.
    for (const QString& folder : installed)
        QVERIFY(QDir().mkpath("Alpha/" + client + "/" + folder));
    testform w;
    w.clientInfos = catalogueOf({"Alpha|Official|2.1.4", "Alpha|Beta|2.2.0"});
    w.createServerButtons();
    w.ui->serverButtonsGroup->show();
    // Leaves an old message and the news page showing, so the checks below prove that a selection
    // clears the text and returns to the home page.
    w.ui->downloadProgressText->setText("Download failed");
    w.on_btnNews_2_clicked();

    w.onServerSelect("Alpha|" + client);
    QCOMPARE(w.ui->labelClient->text(), name);
    QCOMPARE(w.ui->labelClientVersion->text(), version);
    QCOMPARE(w.ui->labelClientVersion->styleSheet(),
             "color: " + colour + "; background-color: rgba(0,0,0,0);");
    QCOMPARE(w.ui->labelServer->styleSheet(), QStringLiteral("background-color: rgba(0,0,0,0);"));
    QCOMPARE(w.ui->downloadProgressText->text(), QString());
    QVERIFY(w.ui->serverButtonsGroup->isHidden());
    QCOMPARE(w.menuState, 0);
    QVERIFY(!w.ui->contentHome->isHidden());
    QVERIFY(w.ui->contentNews->isHidden());
    // Choosing a client makes its folders, installed or not.
    QVERIFY(QFileInfo("Alpha/" + client).isDir());
    QTRY_VERIFY(logosSettled(w));
    ImageDownloader::waitForBackgroundWork();
}

void ClientSelectionTest::rememberedChoiceAtStart_data()
{
    QTest::addColumn<bool>("cached");
    QTest::newRow("logo cached by an earlier run") << true;
    QTest::newRow("no cached logo") << false;
}

// The selection must not wait for the network: with a cached logo the label has its picture at
// once, without one it stays empty while the fetch hangs.
void ClientSelectionTest::rememberedChoiceAtStart()
{
    QFETCH(bool, cached);
    TestWorkDir dir;
    if (cached)
        QVERIFY(writeLogo(dir.filePath("Alpha.png"), Qt::red));
    QVERIFY(dir.write("settings.txt", "Alpha|Official|true|"));
    // The logo fetch sends a few bytes and then hangs: it is still under way
    // whatever the selection waits for.
    qputenv("KESTRUNE_BASE_URL", server->url("_fault/stall/100/").toString().toUtf8());
    testform w;
    // Restored at once, yet this window still asks the stalling address, as the log check below
    // shows: it keeps the base URL it was constructed with.
    qputenv("KESTRUNE_BASE_URL", server->url().toString().toUtf8());
    w.clientInfos = catalogueOf({"Alpha|Official|2.1.4"});
    // What the manifest reader does at start: build the panel and re-apply
    // the remembered choice.
    w.createServerButtons();
    w.onServerSelect(w.settings.server + "|" + w.settings.client);

    QCOMPARE(w.selectedClientInfo.version, QStringLiteral("2.1.4"));
    const QPixmap shown = w.ui->labelServer->pixmap(Qt::ReturnByValue);
    QCOMPARE(shown.isNull(), !cached);
    if (cached) {
        QCOMPARE(shown.size(), w.ui->labelServer->size());
        QCOMPARE(centreColour(shown), QColor(Qt::red));
    }
    // A cached logo does not prevent the fetch; the request is expected in both rows.
    QTRY_VERIFY(server->log().contains("GET /_fault/stall/100/Alpha.png"));
    // The stalled fetch cannot complete, so a picture on the button can only come from the cache
    // file.
    QCOMPARE(w.serverButtons.value("Alpha")->getPixmap() != nullptr, cached);
}

void ClientSelectionTest::laterLogoReachesTheSelection()
{
    TestWorkDir dir;
    testform w;
    w.clientInfos = catalogueOf({"Alpha|Official|2.1.4"});
    w.createServerButtons();
    w.onServerSelect("Alpha|Official");
    // Checked before QTRY_VERIFY starts turning the event loop, so the picture seen later is known
    // to have arrived after the selection.
    QVERIFY(w.ui->labelServer->pixmap(Qt::ReturnByValue).isNull());

    // No cache file of an earlier run: the fetched logo reaches the button
    // and the chosen server's label as soon as it arrives.
    ServerButton* button = w.serverButtons.value("Alpha");
    QTRY_VERIFY(button->getPixmap());
    QCOMPARE(centreColour(*button->getPixmap()), QColor(Qt::blue));
    QCOMPARE(centreColour(w.ui->labelServer->pixmap(Qt::ReturnByValue)), QColor(Qt::blue));
    QCOMPARE(w.ui->labelServer->pixmap(Qt::ReturnByValue).size(), w.ui->labelServer->size());
    ImageDownloader::waitForBackgroundWork();
}

void ClientSelectionTest::pairNotInCatalogue()
{
    TestWorkDir dir;
    testform w;
    w.clientInfos = catalogueOf({"Alpha|Official|2.1.4"});
    w.createServerButtons();
    // Both waits come before the listing, or a logo file cached late would look like something the
    // selection made.
    QTRY_VERIFY(logosSettled(w));
    ImageDownloader::waitForBackgroundWork();
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    w.onServerSelect("Ghost|Official");
    QCOMPARE(w.selectedClientInfo.server, QString());
    QCOMPARE(w.selectedClientInfo.client, QString());
    QCOMPARE(w.selectedClientInfo.version, QString());
    QCOMPARE(w.selectedClientInfo.url, QString());
    // The parentheses are added around the version even when it is empty.
    QCOMPARE(w.ui->labelClientVersion->text(), QStringLiteral("()"));
    // An empty record names no folder: nothing is made for it.
    ImageDownloader::waitForBackgroundWork();
    // The choice still writes settings.txt. Appending it matches the sorted listing only because
    // it sorts after the names already there.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             before + QStringList{"settings.txt"});
}

// The settings line is both the file before start and the content expected afterwards. A choice is
// restored only if its flag is true and the manifest offers that exact pair: Beta exists, but
// under Ember, so Aurora with Beta is refused.
void ClientSelectionTest::rememberedChoiceAtRealStart_data()
{
    QTest::addColumn<QByteArray>("settingsLine");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("restored");
    QTest::newRow("offered, logo cached") << QByteArray("Aurora|Official|true|") << true << true;
    QTest::newRow("offered, no cached logo")
        << QByteArray("Aurora|Official|true|") << false << true;
    QTest::newRow("server no longer offered") << QByteArray("Gone|Official|true|") << true << false;
    QTest::newRow("client no longer offered") << QByteArray("Aurora|Beta|true|") << true << false;
    QTest::newRow("not remembered") << QByteArray("Aurora|Official|false|") << true << false;
}

// Unlike rememberedChoiceAtStart, nothing is applied by hand: the window fetches the manifest,
// builds the panel and restores the choice itself.
void ClientSelectionTest::rememberedChoiceAtRealStart()
{
    QFETCH(QByteArray, settingsLine);
    QFETCH(bool, cached);
    QFETCH(bool, restored);
    QTemporaryDir served;
    QFile manifest(served.filePath("launcher.xml"));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write("<launcher version=\"1\">"
                   "<client server=\"Aurora\" name=\"Official\" version=\"2.1.4\" "
                   "url=\"http://127.0.0.1:9/a.zip\"/>"
                   "<client server=\"Ember\" name=\"Beta\" version=\"1.0\" "
                   "url=\"http://127.0.0.1:9/e.zip\"/></launcher>");
    manifest.close();
    // A logo far larger than the manifest: the stall route delivers the whole
    // manifest and holds the logo fetches open.
    QImage noise(320, 150, QImage::Format_RGB32);
    // Varied pixels keep the PNG from compressing to a tiny file as a plain colour would; x = 10,
    // y = 3 gives (147, 30, 9). The size check below makes sure the logo exceeds the 8000 in the
    // stall route.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    QVERIFY(noise.save(served.filePath("Aurora.png"), "PNG"));
    QVERIFY(QFileInfo(served.filePath("Aurora.png")).size() > 8000);
    LauncherServer fixture(served.path());
    QVERIFY(fixture.isRunning());

    TestWorkDir dir;
    QVERIFY(dir.write("settings.txt", settingsLine));
    if (cached)
        QVERIFY(writeLogo(dir.filePath("Aurora.png"), Qt::red));
    qputenv("KESTRUNE_BASE_URL", fixture.url("_fault/stall/8000/").toString().toUtf8());
    testform w;
    qputenv("KESTRUNE_BASE_URL", server->url().toString().toUtf8());
    // The connecting label going away marks the manifest as handled; the checks below rely on the
    // restore having been done by then.
    QTRY_VERIFY_WITH_TIMEOUT(w.ui->labelConnecting->isHidden(), 15000);

    QCOMPARE(w.ui->serverButtonsGroup->layout()->count(), 2);
    // A restored choice closes the panel; otherwise it stays open for the player to choose.
    QCOMPARE(w.ui->serverButtonsGroup->isHidden(), restored);
    QCOMPARE(w.selectedClientInfo.server, restored ? QStringLiteral("Aurora") : QString());
    QCOMPARE(dir.read("settings.txt"), settingsLine);
    const QPixmap logo = w.ui->labelServer->pixmap(Qt::ReturnByValue);
    // A cached picture alone is not enough: the rows that restore nothing have one too and must
    // leave the label empty.
    QCOMPARE(logo.isNull(), !(restored && cached));
    if (!restored)
        return;
    QCOMPARE(w.ui->labelClient->text(), QStringLiteral("OFFICIAL"));
    QCOMPARE(w.ui->labelClientVersion->text(), QStringLiteral("(2.1.4)"));
    if (cached)
        QCOMPARE(centreColour(logo), QColor(Qt::red));
}

// Supplies main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ClientSelectionTest)
#include "tst_clientselection.moc"
