#include "imagedownloader.h"
#include "launcherresources.h"
#include "launcherserver.h"
#include "panelfixture.h"
#include "serverbutton.h"
#include "serverscrollarea.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalMapper>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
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
const QString noClientSheet = "QPushButton {width:196; height: 81; border-color: rgba(0,0,0,0)}";

QString clientOfSheet(const QString& sheet)
{
    if (sheet == officialSheet)
        return "Official";
    if (sheet == betaSheet)
        return "Beta";
    return sheet == noClientSheet ? "none" : "unexpected sheet: " + sheet;
}

// True when nothing at all is painted on the widget.
bool paintsNothing(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// The strip that scrolls the columns, when the panel has one.
ServerScrollArea* strip(testform& w)
{
    return w.ui->serverButtonsGroup->findChild<ServerScrollArea*>(QString(),
                                                                  Qt::FindDirectChildrenOnly);
}

// The row of columns of a panel that fits: the panel's own layout.
QHBoxLayout* fittingRow(testform& w)
{
    return qobject_cast<QHBoxLayout*>(w.ui->serverButtonsGroup->layout());
}

int columnCount(testform& w)
{
    if (ServerScrollArea* area = strip(w))
        return area->columnCount();
    return fittingRow(w)->count();
}

// The column at `i`; on a strip, null while it is not built.
QGroupBox* column(testform& w, int i)
{
    if (ServerScrollArea* area = strip(w))
        return qobject_cast<QGroupBox*>(area->column(i));
    return qobject_cast<QGroupBox*>(fittingRow(w)->itemAt(i)->widget());
}

// Scrolls the strip to the column at `i`, as the player would, which builds it.
QGroupBox* showColumn(testform& w, int i)
{
    strip(w)->ensureColumnVisible(i);
    return column(w, i);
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

// Clicks where the player would: at the widget's centre, through the window,
// so that whatever lies on top there takes the click. A widget on the strip is
// scrolled into view first. Returns the widget that took the click.
QWidget* clickAtCentre(testform& w, QWidget* widget)
{
    ServerScrollArea* area = strip(w);
    if (area && area->isAncestorOf(widget))
        area->ensureWidgetVisible(widget);
    const QPoint centre = widget->mapTo(&w, widget->rect().center());
    QWidget* onTop = w.childAt(centre);
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    return onTop;
}

// A turn of the mouse wheel over the middle of the strip.
void turnWheel(ServerScrollArea* area, const QPoint& angleDelta)
{
    QWidget* viewport = area->viewport();
    const QPointF centre = viewport->rect().center();
    QWheelEvent wheel(centre, viewport->mapToGlobal(centre.toPoint()), QPoint(), angleDelta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

QString serverName(int i)
{
    return QStringLiteral("Server%1").arg(i, 3, 10, QLatin1Char('0'));
}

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
    void panelScalesWithTheWindow();
    void panelMarksTheChoices();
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
    QVERIFY(LauncherServer::writeManifest(serverRoot.path()));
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
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("one server with both clients")
        << QStringList{"Alpha|Official|2.1.4", "Alpha|Beta|2.2.0"}
        << QStringList{"Alpha: Official Beta"} << QSize(438, 205) << 367 << false;
    QTest::newRow("two: Beta only and Official only")
        << QStringList{"b|Official|1.0", "a|Beta|1.1"}
        << QStringList{"a: Beta none", "b: Official none"} << QSize(291, 136) << 298 << false;
    QTest::newRow("three: a server named Beta goes last")
        << QStringList{"Beta|Official|1.0", "b|Official|1.0", "a|Official|1.0", "a|Beta|1.1"}
        << QStringList{"a: Official Beta", "b: Official none", "Beta: Official none"}
        << QSize(218, 102) << 264 << false;
    QTest::newRow("four: upper case first, unknown clients inert")
        << QStringList{"alpha|Official|1", "Zeta|Beta|1", "Mid|Gamma|1", "beta|Official|1",
                       "beta|Beta|2"}
        << QStringList{"Mid: none none", "Zeta: Beta none", "alpha: Official none",
                       "beta: Official Beta"}
        << QSize(174, 81) << 243 << false;
    // Five columns with their client buttons are wider than the panel.
    QTest::newRow("five, with spaces and letters beyond ASCII")
        << QStringList{QString::fromUtf8("Ünter|Official|1"), "Zed|Beta|1", "with space|Official|1",
                       "Beta|Beta|1", "a|Official|1"}
        << QStringList{"Zed: Beta none", "a: Official none", "with space: Official none",
                       QString::fromUtf8("Ünter: Official none"), "Beta: Beta none"}
        << QSize(212, 99) << 261 << true;
}

void ServerPanelTest::panel()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QStringList, columns);
    QFETCH(QSize, logo);
    QFETCH(int, height);
    QFETCH(bool, scrolls);

    TestWorkDir dir;
    testform w;
    w.clientInfos = catalogueOf(catalogue);
    // The form's own sheets are polished long before the manifest arrives.
    w.ensurePolished();
    for (QWidget* child : w.findChildren<QWidget*>())
        child->ensurePolished();
    {
        // Building, polishing and laying out the panel has nothing to complain
        // about, the style sheets of its buttons least of all.
        WarningLog log;
        w.createServerButtons();
        // As the manifest's arrival does once the panel is built.
        w.ui->labelConnecting->hide();
        w.show();
        w.ui->serverButtonsGroup->show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(log.warnings, QStringList());
    }

    // A panel that fits lays its columns out in a row; one that scrolls
    // places them along its strip, which builds those near the view: here all.
    QHBoxLayout* row = fittingRow(w);
    QCOMPARE(strip(w) != nullptr, scrolls);
    QCOMPARE(row != nullptr, !scrolls);
    QCOMPARE(columnCount(w), columns.size());
    QCOMPARE(w.serverButtons.size(), columns.size());
    QCOMPARE(w.findChildren<QSignalMapper*>(QString(), Qt::FindDirectChildrenOnly).size(),
             columns.size());
    MappedTexts mapped(w);
    QPushButton* offered = nullptr;
    for (int i = 0; i < columns.size() && !offered; ++i)
        for (int b = 1; b <= 2 && !offered; ++b)
            if (columnButton(w, i, b)->styleSheet() != noClientSheet)
                offered = columnButton(w, i, b);
    QVERIFY(offered);

    for (int i = 0; i < columns.size(); ++i) {
        QGroupBox* box = column(w, i);
        QVERIFY(box);
        if (row)
            QCOMPARE(row->itemAt(i)->alignment(), Qt::AlignCenter);
        else if (i > 0)
            // In order, side by side, evenly spaced.
            QCOMPARE(box->x() - column(w, i - 1)->x(), column(w, 1)->x() - column(w, 0)->x());
        if (i > 0)
            QVERIFY(box->x() > column(w, i - 1)->geometry().right());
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
            // An inert button keeps the place of the client it stands for,
            // and shows nothing there.
            QCOMPARE(button->sizeHint(), QSize(196, 81));
            QCOMPARE(button->size(), offered->size());
            QCOMPARE(paintsNothing(button), client == "none");
            QCOMPARE(button->width(), 196);
            // The column's height leaves out its margins: logos tall enough
            // for a scrolling panel give that room up, the cell rule's do not.
            if (scrolls)
                QCOMPARE(button->height(), 81);

            // A real click, as the player would make it.
            QVERIFY(w.ui->serverButtonsGroup->isVisible());
            const ClientInfo before = w.selectedClientInfo;
            QCOMPARE(clickAtCentre(w, button), button);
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
        QCOMPARE(box->parentWidget(), scrolls ? strip(w)->widget() : row->parentWidget());
    }
    QWidget* panel = scrolls ? strip(w)->parentWidget() : row->parentWidget();
    QCOMPARE(panel, static_cast<QWidget*>(w.ui->serverButtonsGroup));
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
    ImageDownloader::waitForBackgroundWork();
    QCOMPARE(QImage(dir.filePath("Red.png")).pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(QImage(dir.filePath("Blue.png")).pixelColor(10, 10), QColor(Qt::blue));
}

// The panel's logos and client buttons take the form's factor, as every
// other widget does; their layouts place them. The logo is drawn afresh from
// its full picture, so it is as sharp large as small.
void ServerPanelTest::panelScalesWithTheWindow()
{
    serveLogo("Red", Qt::red);
    serveLogo("Blue", Qt::blue);
    TestWorkDir dir;
    testform w;
    w.clientInfos = catalogueOf({"Red|Official|1", "Red|Beta|1", "Blue|Official|1"});
    w.createServerButtons();
    QTRY_VERIFY(logosSettled(w));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const struct
    {
        QSize window;
        QSize logo;
        QSize clientButton;
    } steps[] = {{QSize(1461, 571), QSize(436, 204), QSize(294, 121)},
                 {QSize(487, 285), QSize(145, 67), QSize(97, 40)},
                 {QSize(974, 571), QSize(291, 136), QSize(196, 81)}};
    for (const auto& step : steps) {
        w.customResize(step.window.width(), step.window.height());
        QCoreApplication::processEvents();
        for (int i : {0, 1}) {
            QPushButton* logo = columnButton(w, i, 0);
            QCOMPARE(logo->iconSize(), step.logo);
            QCOMPARE(logo->icon().pixmap(step.logo).size(), step.logo);
            QCOMPARE(columnButton(w, i, 1)->size(), step.clientButton);
            QCOMPARE(column(w, i)->height(), step.logo.height() + 2 * step.clientButton.height());
            // The column is shorter than the logo button would like: the
            // layout squeezes the button, which must not reach down over the
            // client button below it (the logo would sit lower than it does
            // in a column laid out afresh).
            QVERIFY2(logo->geometry().bottom() < columnButton(w, i, 1)->geometry().top(),
                     qPrintable(QStringLiteral("logo button bottom %1, client button top %2")
                                    .arg(logo->geometry().bottom())
                                    .arg(columnButton(w, i, 1)->geometry().top())));
        }
        // An offered client keeps its picture, an absent one stays blank
        // (Blue's column comes first: "Blue" sorts before "Red").
        QVERIFY(columnButton(w, 1, 2)->styleSheet().contains("beta.png"));
        QVERIFY(!columnButton(w, 0, 2)->styleSheet().contains("png"));
    }
    QThreadPool::globalInstance()->waitForDone();
}

// Opening the panel marks the current choice and the installed clients, and
// says so in each button's tooltip.
void ServerPanelTest::panelMarksTheChoices()
{
    TestWorkDir dir;
    QVERIFY(dir.write("Red/Beta/0.9/game.exe", "old"));
    testform w;
    w.clientInfos = catalogueOf({"Red|Official|1", "Red|Beta|1", "Blue|Official|1"});
    w.createServerButtons();
    w.onServerSelect("Blue|Official");
    QTest::mouseClick(w.ui->btnSelectServer, Qt::LeftButton);

    // Blue's column comes first: "Blue" sorts before "Red".
    QPushButton* current = columnButton(w, 0, 1);
    QPushButton* installed = columnButton(w, 1, 2);
    QPushButton* plain = columnButton(w, 1, 1);
    QVERIFY(current->graphicsEffect());
    QVERIFY(installed->graphicsEffect());
    QVERIFY(!plain->graphicsEffect());
    QCOMPARE(current->toolTip(),
             QString("Blue Official, version 1: not installed (your current choice)"));
    QCOMPARE(installed->toolTip(),
             QString("Red Beta, version 1: version 0.9 installed, an update is waiting"));
    QCOMPARE(plain->toolTip(), QString("Red Official, version 1: not installed"));
    QTRY_VERIFY(logosSettled(w));
    QThreadPool::globalInstance()->waitForDone();
}

void ServerPanelTest::hundredServers()
{
    QStringList entries;
    for (int i = 0; i < 100; ++i) {
        entries << serverName(i) + "|Official|1.0" << serverName(i) + "|Beta|1.1";
        serveLogo(serverName(i), QColor(i, 100, 200));
    }
    TestWorkDir dir;
    testform w;
    w.clientInfos = catalogueOf(entries);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WarningLog log;
    QElapsedTimer timer;
    timer.start();
    w.createServerButtons();
    const qint64 built = timer.elapsed();
    w.ui->serverButtonsGroup->show();
    QCoreApplication::processEvents(); // lay out and paint the panel once
    qInfo("100 servers: createServerButtons %lld ms, with the first layout and paint %lld ms",
          built, timer.elapsed());
    QCOMPARE(log.warnings, QStringList());

    // The strip lies beneath the panel's own widgets: the text shown until
    // the manifest arrives stays readable over it...
    ServerScrollArea* area = strip(w);
    QVERIFY(area);
    QWidget* label = w.ui->labelConnecting;
    QCOMPARE(w.childAt(label->mapTo(&w, label->rect().center())), label);
    label->hide(); // as the manifest's arrival does once the panel is built

    QCOMPARE(area->frameShape(), QFrame::NoFrame);
    QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(area->horizontalScrollBar()->isVisible());
    QVERIFY(area->horizontalScrollBar()->maximum() > 0);
    // ...and the panel's picture shows through it, here in the row's margin
    // above the first column.
    const QPoint inMargin = area->mapTo(&w, QPoint(100, 3));
    QCOMPARE(w.grab().toImage().pixelColor(inMargin),
             QImage(":/images/servers_nobutton_dark.jpg").pixelColor(inMargin));

    // The strip is as wide as every column, and holds those near the view:
    // the first ones, side by side.
    QCOMPARE(columnCount(w), 100);
    QCOMPARE(w.serverButtons.size(), 100);
    QCOMPARE(area->widget()->width(), area->columnRect(99).right() + 1 + area->columnRect(0).x());
    const QList<int> near = area->builtColumns();
    QVERIFY(near.size() > 3 && near.size() < 20);
    for (int k = 0; k < near.size(); ++k) {
        QCOMPARE(near.at(k), k);
        QGroupBox* box = column(w, k);
        QCOMPARE(box->height(), 261);
        QCOMPARE(box->geometry(), area->columnRect(k));
        if (k > 0)
            QVERIFY(box->x() > column(w, k - 1)->geometry().right());
        for (int b : {1, 2})
            QCOMPARE(columnButton(w, k, b)->size(), QSize(196, 81));
    }

    for (int i : {0, 50, 99}) {
        QVERIFY(showColumn(w, i));
        MappedTexts mapped(w);
        QCOMPARE(serverOfLogo(w, columnButton(w, i, 0)), serverName(i));
        for (int b : {1, 2}) {
            const QString client = b == 1 ? "Official" : "Beta";
            QCOMPARE(clickAtCentre(w, columnButton(w, i, b)), columnButton(w, i, b));
            QCOMPARE(mapped.take(), QStringList{serverName(i) + "|" + client});
            QCOMPARE(w.selectedClientInfo.server, serverName(i));
            QCOMPARE(w.selectedClientInfo.client, client);
            QVERIFY(!w.ui->serverButtonsGroup->isVisible());
            QTest::mouseClick(w.ui->btnSelectServer, Qt::LeftButton);
        }
    }

    // An ordinary wheel scrolls the row sideways, as a sideways one does.
    QScrollBar* bar = area->horizontalScrollBar();
    bar->setValue(0);
    turnWheel(area, QPoint(0, -120));
    const int oneTurn = bar->value();
    QVERIFY(oneTurn > 0);
    turnWheel(area, QPoint(-120, 0));
    QCOMPARE(bar->value(), 2 * oneTurn);
    turnWheel(area, QPoint(0, 240));
    QCOMPARE(bar->value(), 0);

    // The panel's own widgets stay on top of the strip and take their clicks,
    // also in a window so small that the strip reaches over them.
    w.customResize(487, 285);
    QCheckBox* remember = w.ui->rememberCheckBox;
    QVERIFY(area->geometry().intersects(remember->geometry()));
    QVERIFY(area->geometry().intersects(w.ui->btnCloseIntro->geometry()));
    QVERIFY(remember->isChecked());
    QCOMPARE(clickAtCentre(w, remember), remember);
    QVERIFY(!remember->isChecked());
    QVERIFY(!w.settings.rememberSettings);
    QTimer::singleShot(
        0, &w, [&w] { QCOMPARE(clickAtCentre(w, w.ui->btnCloseIntro), w.ui->btnCloseIntro); });
    // Should the click not end the loop, this does, with a code the test rejects.
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, [] { QApplication::exit(99); });
    fallback.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    fallback.stop();

    // The window was made small above. Its form settles at the smallest width
    // the window takes, 487 of 974 (the rescale to 285 / 571 asked for one
    // pixel less). The strip places its columns at that scale, and a column
    // built there takes it too: logos half the design's 212 x 99.
    QTRY_COMPARE(QSize(w.prevWidth, w.prevHeight), w.size());
    QPushButton* rescaled = columnButton(w, 0, 1);
    const QSize rescaledSize = rescaled->size();
    const QString rescaledSheet = rescaled->styleSheet();
    QVERIFY(rescaledSheet.contains("width:98; height: 40;"));
    QVERIFY(showColumn(w, 99));
    QCOMPARE(columnButton(w, 99, 0)->iconSize(), QSize(106, 49));
    QCOMPARE(columnButton(w, 99, 1)->styleSheet(), rescaledSheet);
    QCOMPARE(columnButton(w, 99, 1)->size(), rescaledSize);
    for (int i : area->builtColumns()) {
        QCOMPARE(column(w, i)->geometry(), area->columnRect(i));
        QCOMPARE(column(w, i)->height(), 49 + 2 * 40);
    }
    QCOMPARE(area->widget()->width(), area->columnRect(99).right() + 1 + area->columnRect(0).x());
    QCOMPARE(area->widget()->height(), area->columnRect(99).bottom() + 1 + area->columnRect(0).y());
    QTRY_VERIFY(logosSettled(w));
    QCOMPARE(centreColour(w.serverButtons.value(serverName(99))->getPixmap()),
             QColor(99, 100, 200));
    ImageDownloader::waitForBackgroundWork();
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
        ImageDownloader::waitForBackgroundWork();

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
