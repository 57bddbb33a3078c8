/*
 * Builds the launcher's main window, records the design measurements of its widgets and tears it
 * down again. The constructor creates the widgets, fills the addresses and lookup tables, loads
 * the settings, starts the news and info steps, and then installs event filters and notes sizes
 * and fonts. Its order matters, as later steps use what earlier ones set. Both close buttons write
 * the settings before they end the event loop.
 */
#include "testform.h"

#include "buildconfig.h"
#include "clientselection.h"
#include "coveredpictures.h"
#include "imagedownloader.h"
#include "serverbutton.h"
#include "stylesheetfont.h"
#include "ui_testform.h"

#include <QApplication>
#include <QWidget>

// Empty or 0 until the first testform is constructed, so code that reads them earlier gets no
// usable value.
QString testform::DIR_OFFLINE;
QString testform::DIR_SETTINGS;
QString testform::BASE_URL;
int testform::LAUNCHER_VERSION = 0;
QString testform::WEBSITE_URL;

testform::testform(QWidget* parent) : QMainWindow(parent), ui(new Ui::testform)
{
    // Creates the widgets behind the ui pointers, so it has to come before every use of them
    // below.
    ui->setupUi(this);
    // Until the manifest has been read the server panel lies over the whole
    // window: what it covers gets its pictures once the first frame is on
    // screen or the panel lifts, and is not painted while the panel shows.
    coveredPictures = new CoveredPictures(this, ui->serverButtonsGroup);

    DIR_OFFLINE = QStringLiteral("offline.txt");
    DIR_SETTINGS = QStringLiteral("settings.txt");
    BASE_URL = BuildConfig::baseUrl();
    LAUNCHER_VERSION = BuildConfig::launcherVersion();
    WEBSITE_URL = BuildConfig::websiteUrl();

    // BASE_URL must be set by now, and it is joined without a separator.
    infoUrl = BASE_URL + QStringLiteral("launcher.xml");
    urlDiscord = BuildConfig::discordUrl();
    urlFacebook = BuildConfig::facebookUrl();

    // The tables run in parallel: one index stands for the same page in the active buttons, the
    // passive buttons and the contents, 0 for home and 1 for news. The slides pair up likewise.
    activeButtons[0] = ui->btnHomeGroupActive;
    activeButtons[1] = ui->btnNewsGroupActive;
    passiveButtons[0] = ui->btnHomeGroup;
    passiveButtons[1] = ui->btnNewsGroup;
    contents[0] = ui->contentHome;
    contents[1] = ui->contentNews;
    activeSlides[0] = ui->slide1;
    activeSlides[1] = ui->slide2;
    activeSlides[2] = ui->slide3;
    passiveSlides[0] = ui->slidePassive1;
    passiveSlides[1] = ui->slidePassive2;
    passiveSlides[2] = ui->slidePassive3;

    ui->downloadProgressBar->setValue(0);
    ui->downloadProgressText->setText(QString());
    ui->downloadProgressBar->hide();
    polishForm();

    loadSettings();
    recoverInterruptedInstalls();
    initNewsGui();
    setMenuState(0);
    setSlideState(0);
    downloadInfo();

    QObject* watched[22] = {
        ui->btnFacebook,    ui->btnDiscord,     ui->btnPlay,       ui->btnPlay_2,
        ui->btnDownload,    ui->btnUpdate,      ui->btnNews,       ui->btnHome,
        ui->btnNews_2,      ui->btnHome_2,      ui->btnNewsBig,    ui->btnNewsMedium1,
        ui->btnNewsMedium2, ui->btnNewsSmall1,  ui->btnNewsSmall2, ui->btnNewsSmall3,
        ui->btnRight,       ui->btnLeft,        ui->btnClose,      ui->btnFullscreen,
        ui->btnMinimize,    ui->btnSelectServer};
    // The loop reads numButtonsList entries, so the array above must hold at least that many. As a
    // filter, this window sees the events of these buttons before they do.
    for (int i = 0; i < numButtonsList; ++i) {
        btn_list[i] = watched[i];
        btn_list[i]->installEventFilter(this);
    }

    W = width();
    H = height();
    W_MIN = 487;
    prevWidth = W;
    prevHeight = H;
    RATIO = float(W) / float(H);
    // Derived from the ratio so that the smallest size keeps the window's proportions: at 1000 by
    // 500 the ratio is 2 and H_MIN is 243. The 487 repeats W_MIN, so the two change together.
    H_MIN = int(487.0f / RATIO);
    prepWidgets(this);

    // Comes after polishForm so that the check box's 15px font is recorded as well.
    recordDesignGeometry();

    setWindowFlags(Qt::FramelessWindowHint);
}

testform::~testform()
{
    // The window owns the server buttons and the news pictures' downloaders.
    qDeleteAll(serverButtons);
    // qDeleteAll deletes the buttons but leaves their dangling pointers in the container.
    serverButtons.clear();
    for (News& record : homeNews)
        delete record.imageDownloader;
    for (News& record : news)
        delete record.imageDownloader;
    // Frees only the structure of pointers; the widgets are children of the window and go with it.
    delete ui;
}

// What the form's own file leaves plain: a box whose tick shows on the dark
// panel, in the form's font, and words for the version's colours.
void testform::polishForm()
{
    // The font has to stay ahead of any other pixel value in this sheet, because
    // styleSheetFontSize reads from the first "font:" to the first "px".
    ui->rememberCheckBox->setStyleSheet(QStringLiteral(
        "QCheckBox { color: white; font: 15px \"Lato\"; spacing: 8px; }"
        "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid #61c6f0;"
        " border-radius: 3px; background-color: rgba(4, 16, 32, 200); }"
        "QCheckBox::indicator:checked { border: 2px solid #ffffff; background-color: #339dd3; }"
        "QCheckBox::indicator:hover { border-color: #9fdcf7; }"));
    ui->labelClientVersion->setToolTip(versionColourToolTip());
}

void testform::recordDesignGeometry()
{
    const QList<QWidget*> descendants = findChildren<QWidget*>();
    for (QWidget* widget : descendants) {
        // The object name is the key in all the maps, so widgets need distinct names to keep
        // separate entries.
        const QString name = widget->objectName();
        widths[name] = widget->width();
        heights[name] = widget->height();
        xs[name] = widget->x();
        ys[name] = widget->y();
        int px = 0;
        // A font in the widget's own sheet takes precedence over one set on the widget. A widget
        // that merely inherits its font is entered in neither map.
        if (styleSheetFontSize(widget->styleSheet(), &px))
            fontSizes[name] = px;
        else if (widget->testAttribute(Qt::WA_SetFont))
            designFonts[name] = widget->font();
    }
}

void testform::on_btnClose_clicked()
{
    // Saved first, since exit makes the event loop return and the program may end after that.
    writeSettings();
    QApplication::exit(0);
}

void testform::on_btnCloseIntro_clicked()
{
    writeSettings();
    QApplication::exit(0);
}
