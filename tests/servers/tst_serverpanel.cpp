#include "launcherresources.h"
#include "launcherserver.h"
#include "panelfixture.h"
#include "serverbutton.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalMapper>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QString officialSheet = "QPushButton {width:196; height: 81; border-image: "
                              "url(\":/images/new_buttons/official.png\");}"
                              "QPushButton:hover {width:196; height: 81; border-image: "
                              "url(\":/images/new_buttons/official-hover.png\");}";
const QString betaSheet = "QPushButton {width:196; height: 81; border-image: "
                          "url(\":/images/new_buttons/beta.png\");}"
                          "QPushButton:hover {width:196; height: 81; border-image: "
                          "url(\":/images/new_buttons/beta-hover.png\");}";
const QString noClientSheet = "QPushButton {width:196; height: 81; border-color: rgba(0,0,0,0)";

QString clientOfSheet(const QString& sheet)
{
    if (sheet == officialSheet)
        return "Official";
    if (sheet == betaSheet)
        return "Beta";
    return sheet == noClientSheet ? "none" : "unexpected sheet: " + sheet;
}

QGroupBox* column(testform& w, int i)
{
    return qobject_cast<QGroupBox*>(w.ui->serverButtonsGroup->layout()->itemAt(i)->widget());
}

QPushButton* columnButton(testform& w, int i, int row)
{
    return qobject_cast<QPushButton*>(column(w, i)->layout()->itemAt(row)->widget());
}

QString serverOfLogo(const testform& w, const QPushButton* logo)
{
    for (auto it = w.serverButtons.begin(); it != w.serverButtons.end(); ++it)
        if (it.value()->getButton() == logo)
            return it.key();
    return QString();
}

// Records every text the panel's mappers deliver.
class MappedTexts
{
public:
    explicit MappedTexts(testform& w)
    {
        for (QSignalMapper* mapper : w.findChildren<QSignalMapper*>())
            spies.emplace_back(new QSignalSpy(mapper, SIGNAL(mapped(QString))));
    }
    QStringList take()
    {
        QStringList texts;
        for (auto& spy : spies)
            while (!spy->isEmpty())
                texts << spy->takeFirst().at(0).toString();
        return texts;
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

QColor centreColour(const QPixmap* pixmap)
{
    return pixmap->toImage().pixelColor(pixmap->width() / 2, pixmap->height() / 2);
}

} // namespace

class ServerPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panel_data();
    void panel();
    void emptyCatalogue();
    void logosArriveOnTheButtons();
    void hundredServers();
    void unusualServerNames();

private:
    void serveLogo(const QString& name, const QColor& colour);

    QTemporaryDir serverRoot;
    std::unique_ptr<LauncherServer> server;
};

void ServerPanelTest::initTestCase()
{
    initLauncherResources();
    QVERIFY(serverRoot.isValid());
    // An empty manifest: whenever the window's own fetch of it ends, it leaves
    // the window alone, and the tests fill the catalogue themselves.
    QFile manifest(serverRoot.filePath("launcher.xml"));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    server.reset(new LauncherServer(serverRoot.path()));
    QVERIFY(server->isRunning());
    qputenv("KESTRUNE_BASE_URL", server->url().toString().toUtf8());
}

void ServerPanelTest::serveLogo(const QString& name, const QColor& colour)
{
    QVERIFY(writeLogo(serverRoot.filePath(name + ".png"), colour));
}

void ServerPanelTest::panel_data()
{
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<int>("height");

    QTest::newRow("one server with both clients")
        << QStringList{"Alpha|Official|2.1.4", "Alpha|Beta|2.2.0"}
        << QStringList{"Alpha: Official Beta"} << QSize(438, 205) << 367;
    QTest::newRow("two: Beta only and Official only")
        << QStringList{"b|Official|1.0", "a|Beta|1.1"}
        << QStringList{"a: Beta none", "b: Official none"} << QSize(291, 136) << 298;
    QTest::newRow("three: a server named Beta goes last")
        << QStringList{"Beta|Official|1.0", "b|Official|1.0", "a|Official|1.0", "a|Beta|1.1"}
        << QStringList{"a: Official Beta", "b: Official none", "Beta: Official none"}
        << QSize(218, 102) << 264;
    QTest::newRow("four: upper case first, unknown clients inert")
        << QStringList{"alpha|Official|1", "Zeta|Beta|1", "Mid|Gamma|1", "beta|Official|1",
                       "beta|Beta|2"}
        << QStringList{"Mid: none none", "Zeta: Beta none", "alpha: Official none",
                       "beta: Official Beta"}
        << QSize(174, 81) << 243;
    QTest::newRow("five, with spaces and letters beyond ASCII")
        << QStringList{QString::fromUtf8("Ünter|Official|1"), "Zed|Beta|1", "with space|Official|1",
                       "Beta|Beta|1", "a|Official|1"}
        << QStringList{"Zed: Beta none", "a: Official none", "with space: Official none",
                       QString::fromUtf8("Ünter: Official none"), "Beta: Beta none"}
        << QSize(145, 67) << 229;
}

void ServerPanelTest::panel()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QStringList, columns);
    QFETCH(QSize, logo);
    QFETCH(int, height);

    TestWorkDir dir;
    testform w;
    w.clientInfos = catalogueOf(catalogue);
    w.createServerButtons();
    w.show();
    w.ui->serverButtonsGroup->show();

    auto* row = qobject_cast<QHBoxLayout*>(w.ui->serverButtonsGroup->layout());
    QVERIFY(row);
    QCOMPARE(row->count(), columns.size());
    QCOMPARE(w.serverButtons.size(), columns.size());
    QCOMPARE(w.findChildren<QSignalMapper*>(QString(), Qt::FindDirectChildrenOnly).size(),
             columns.size());
    MappedTexts mapped(w);

    for (int i = 0; i < columns.size(); ++i) {
        QGroupBox* box = column(w, i);
        QVERIFY(box);
        QCOMPARE(row->itemAt(i)->alignment(), Qt::AlignCenter);
        QCOMPARE(box->styleSheet(), QStringLiteral("border: 0px solid black;"));
        QCOMPARE(box->title(), QString());
        QCOMPARE(box->height(), height);
        QCOMPARE(box->minimumHeight(), height);
        QCOMPARE(box->maximumHeight(), height);
        auto* layout = qobject_cast<QVBoxLayout*>(box->layout());
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->count(), 3);

        QPushButton* logoButton = columnButton(w, i, 0);
        QCOMPARE(layout->itemAt(0)->alignment(), Qt::AlignTop);
        QVERIFY(logoButton->isFlat());
        const QString name = serverOfLogo(w, logoButton);
        QString seen = name + ":";
        for (int b = 1; b <= 2; ++b) {
            QPushButton* button = columnButton(w, i, b);
            QCOMPARE(layout->itemAt(b)->alignment(), Qt::AlignCenter);
            QVERIFY(button->isFlat());
            QCOMPARE(button->text(), QString());
            const QString client = clientOfSheet(button->styleSheet());
            seen += " " + client;
            // The no-client sheet does not parse (it lacks its closing brace), so
            // only the image buttons take the styled size.
            if (client != "none")
                QCOMPARE(button->sizeHint(), QSize(196, 81));

            // A real click, as the player would make it.
            QVERIFY(w.ui->serverButtonsGroup->isVisible());
            const ClientInfo before = w.selectedClientInfo;
            QTest::mouseClick(button, Qt::LeftButton);
            if (client == "none") {
                QCOMPARE(mapped.take(), QStringList());
                QCOMPARE(w.selectedClientInfo.server, before.server);
                QCOMPARE(w.selectedClientInfo.client, before.client);
                QVERIFY(w.ui->serverButtonsGroup->isVisible());
                continue;
            }
            QCOMPARE(mapped.take(), QStringList{name + "|" + client});
            QCOMPARE(w.selectedClientInfo.server, name);
            QCOMPARE(w.selectedClientInfo.client, client);
            QCOMPARE(w.selectedClientInfo.version, w.clientInfos[name][client].version);
            QCOMPARE(w.ui->labelClient->text(), client.toUpper());
            QVERIFY(!w.ui->serverButtonsGroup->isVisible());
            QTest::mouseClick(w.ui->btnSelectServer, Qt::LeftButton);
            QVERIFY(w.ui->serverButtonsGroup->isVisible());
        }
        QCOMPARE(seen, columns.at(i));
        // The icon takes the logo size when the logo (or its failure) arrives.
        QTRY_VERIFY(w.serverButtons.value(name)->getPixmap());
        QCOMPARE(logoButton->iconSize(), logo);
        QCOMPARE(w.serverButtons.value(name)->getButton(), logoButton);
        QCOMPARE(logoButton->parentWidget(), static_cast<QWidget*>(box));
        QCOMPARE(box->parentWidget(), static_cast<QWidget*>(w.ui->serverButtonsGroup));
    }
}

void ServerPanelTest::emptyCatalogue()
{
    TestWorkDir dir;
    testform w;
    w.createServerButtons();
    auto* row = qobject_cast<QHBoxLayout*>(w.ui->serverButtonsGroup->layout());
    QVERIFY(row);
    QCOMPARE(row->count(), 0);
    QStringList children;
    for (QWidget* child :
         w.ui->serverButtonsGroup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        children << child->objectName();
    children.sort();
    QCOMPARE(children, (QStringList{"btnCloseIntro", "labelConnecting", "rememberCheckBox"}));
}

void ServerPanelTest::logosArriveOnTheButtons()
{
    serveLogo("Red", Qt::red);
    serveLogo("Blue", Qt::blue);
    TestWorkDir dir;
    testform w;
    w.clientInfos = catalogueOf({"Red|Official|1", "Blue|Beta|1", "Missing|Official|1"});
    w.createServerButtons();
    for (const QString& name : {"Red", "Blue", "Missing"})
        QVERIFY(w.serverButtons.value(name));
    QTRY_VERIFY(w.serverButtons["Red"]->getPixmap() && w.serverButtons["Blue"]->getPixmap() &&
                w.serverButtons["Missing"]->getPixmap());

    QCOMPARE(centreColour(w.serverButtons["Red"]->getPixmap()), QColor(Qt::red));
    QCOMPARE(w.serverButtons["Red"]->getPixmap()->size(), QSize(320, 150));
    QCOMPARE(centreColour(w.serverButtons["Blue"]->getPixmap()), QColor(Qt::blue));
    QVERIFY(!w.serverButtons["Red"]->getButton()->icon().isNull());
    // A logo the server does not have leaves its button without a picture.
    QVERIFY(w.serverButtons["Missing"]->getPixmap()->isNull());
    QVERIFY(w.serverButtons["Missing"]->getButton()->icon().isNull());

    const QString log = server->log();
    for (const QString& name : {"Red", "Blue", "Missing"})
        QVERIFY2(log.contains("GET /" + name + ".png"), qPrintable(log));
    // Each fetched logo is cached under its server's name.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(QImage(dir.filePath("Red.png")).pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(QImage(dir.filePath("Blue.png")).pixelColor(10, 10), QColor(Qt::blue));
}

void ServerPanelTest::hundredServers()
{
    QStringList entries;
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("Server%1").arg(i, 3, 10, QLatin1Char('0'));
        entries << name + "|Official|1.0" << name + "|Beta|1.1";
        serveLogo(name, QColor(i, 100, 200));
    }
    TestWorkDir dir;
    testform w;
    w.clientInfos = catalogueOf(entries);
    w.show();
    QElapsedTimer timer;
    timer.start();
    w.createServerButtons();
    const qint64 built = timer.elapsed();
    w.ui->serverButtonsGroup->show();
    QCoreApplication::processEvents(); // lay out and paint the panel once
    qInfo("100 servers: createServerButtons %lld ms, with the first layout and paint %lld ms",
          built, timer.elapsed());

    QCOMPARE(w.ui->serverButtonsGroup->layout()->count(), 100);
    QCOMPARE(w.serverButtons.size(), 100);
    MappedTexts mapped(w);
    for (int i : {0, 57, 99}) {
        const QString name = QStringLiteral("Server%1").arg(i, 3, 10, QLatin1Char('0'));
        QCOMPARE(serverOfLogo(w, columnButton(w, i, 0)), name);
        // At this count the columns are a few pixels wide and the client
        // buttons too narrow for a pointer, so the button is clicked directly.
        columnButton(w, i, 2)->click();
        QCOMPARE(mapped.take(), QStringList{name + "|Beta"});
        QCOMPARE(w.selectedClientInfo.version, QStringLiteral("1.1"));
        QVERIFY(!w.ui->serverButtonsGroup->isVisible());
        QTest::mouseClick(w.ui->btnSelectServer, Qt::LeftButton);
    }
    int arrived = 0;
    const auto countArrived = [&] {
        arrived = 0;
        for (ServerButton* button : qAsConst(w.serverButtons))
            arrived += button->getPixmap() && !button->getPixmap()->isNull();
        return arrived;
    };
    QTRY_COMPARE_WITH_TIMEOUT(countArrived(), 100, 30000);
    QThreadPool::globalInstance()->waitForDone();
}

void ServerPanelTest::unusualServerNames()
{
    const QString longName(200, QLatin1Char('L'));
    const QString spaced = QString::fromUtf8("Nördliche Wacht – Ærø");
    const QString climbing = "../sentinel";
    serveLogo(longName, Qt::green);
    serveLogo(spaced, Qt::yellow);

    QTemporaryDir beside;
    QVERIFY(QDir(beside.path()).mkpath("sentinel/Official/1.0"));
    QVERIFY(QDir(beside.path()).mkdir("work"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(beside.filePath("work")));
    {
        testform w;
        w.clientInfos = catalogueOf(
            {longName + "|Official|1.0", spaced + "|Official|1.0", climbing + "|Official|2.0"});
        w.createServerButtons();
        w.show();
        w.ui->serverButtonsGroup->show();
        QCOMPARE(w.ui->serverButtonsGroup->layout()->count(), 3);
        QTRY_VERIFY(w.serverButtons[longName]->getPixmap() &&
                    w.serverButtons[spaced]->getPixmap() && w.serverButtons[climbing]->getPixmap());
        QCOMPARE(centreColour(w.serverButtons[longName]->getPixmap()), QColor(Qt::green));
        QCOMPARE(centreColour(w.serverButtons[spaced]->getPixmap()), QColor(Qt::yellow));

        // Column order: "../sentinel" (".") sorts first, then "L..." and "N...".
        MappedTexts mapped(w);
        QCOMPARE(serverOfLogo(w, columnButton(w, 0, 0)), climbing);
        QTest::mouseClick(columnButton(w, 0, 1), Qt::LeftButton);
        QCOMPARE(mapped.take(), QStringList{climbing + "|Official"});
        QCOMPARE(w.ui->labelClientVersion->text(), QStringLiteral("(2.0)"));
        for (int i : {1, 2}) {
            QTest::mouseClick(w.ui->btnSelectServer, Qt::LeftButton);
            QTest::mouseClick(columnButton(w, i, 1), Qt::LeftButton);
        }
        QCOMPARE(mapped.take(), (QStringList{longName + "|Official", spaced + "|Official"}));
        QThreadPool::globalInstance()->waitForDone();

        QDir work(QDir::currentPath());
        QVERIFY(work.exists(longName + "/Official"));
        QVERIFY(work.exists(spaced + "/Official"));
        QCOMPARE(QImage(work.filePath(longName + ".png")).pixelColor(5, 5), QColor(Qt::green));
        QCOMPARE(QImage(work.filePath(spaced + ".png")).pixelColor(5, 5), QColor(Qt::yellow));
    }
    QDir::setCurrent(previous);
    QCOMPARE(QDir(beside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"sentinel", "work"}));
    QCOMPARE(QDir(beside.filePath("sentinel")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"Official"});
    QCOMPARE(QDir(beside.filePath("sentinel/Official"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"1.0"});
}

QTEST_MAIN(ServerPanelTest)
#include "tst_serverpanel.moc"
