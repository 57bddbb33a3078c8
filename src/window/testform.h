#ifndef TESTFORM_H
#define TESTFORM_H

#include "clientinfo.h"
#include "credentialstore.h"
#include "manifestfetch.h"
#include "news.h"
#include "settings.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

class CoveredPictures;
class DownloadManager;
class EdgeResizer;
class MySizeGrip;
class QEvent;
class QEventLoop;
class QFocusEvent;
class QGraphicsEffect;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QResizeEvent;
class QSignalMapper;
class QTimer;
class ServerButton;

namespace Ui {
class testform;
}

// The launcher window. It owns the form and all shared state; its member
// functions are split by concern over the testform_*.cpp files beside it.
class testform : public QMainWindow
{
    Q_OBJECT

public:
    explicit testform(QWidget* parent = nullptr);
    ~testform() override;

    // Static configuration, set at the start of construction.
    static QString DIR_OFFLINE;
    static QString DIR_SETTINGS;
    static QString BASE_URL;
    static int LAUNCHER_VERSION;
    static QString WEBSITE_URL;

    // Unpacks an archive into a folder with the unzip program; blocks until
    // the program has ended. True only when it unpacked cleanly.
    static bool unzip2Folder(QString file, QString folder, QObject* parent = nullptr,
                             QString password = QString());

    // Scaling (testform_scaling.cpp)
    void customResize(int w = 0, int h = 0);
    void prepWidgets(QWidget* widget);

    // Manifest (testform_manifest.cpp)
    void downloadInfo();
    static QString trimString(QString q);

    // Settings and access code (testform_settings.cpp)
    void loadSettings();
    void writeSettings();
    // True until the credential store has answered the read that
    // construction starts (or has failed to in time).
    bool accessCodePending() const;

    // Server panel and selection (testform_servers.cpp)
    void createServerButtons();
    void serverSelectCallback();

    // Client folders (testform_folders.cpp)
    QString getParentDir();
    QString getClientDir(QString version = QString());
    QString getInstalledVersion();
    void deleteOlderVersions();
    void deleteInstallationFiles();
    // At start: puts back an install an interrupted update had set aside,
    // and removes what interrupted installs left behind.
    void recoverInterruptedInstalls();

    // Download, update and play (testform_install.cpp)
    void downloadClient();
    void updateButtonStates(QString state);
    void play(QString clientFilter = QString());

    // News, tabs and slides (testform_news.cpp)
    void initNewsGui();
    void loadNews(bool isBuffer);
    // A later manifest: the same records and downloaders, the pictures
    // fetched anew (or, offline, taken from their cache files).
    void reloadNews(bool isBuffer);
    void setMenuState(int ms);
    void setSlideState(int s);

public slots:
    // Applies a manifest that counted, or the offline copy in its stead; a
    // later one replaces the earlier one without duplicating anything.
    void loadInfo(const ManifestFetch::Arrival& arrival);
    // Applies the manifest that waited for the credential store's answer.
    void loadInfo();
    void updateProgress(QString msg, int prog);
    void updateFinished();
    void on_btnHome_2_clicked();
    void on_btnNews_2_clicked();
    void on_btnRight_clicked();
    void on_btnLeft_clicked();
    void on_btnPlay_clicked();
    void on_btnPlay_2_clicked();
    void on_btnFacebook_clicked();
    void on_btnDiscord_clicked();
    void on_btnHomeNews_clicked();
    void on_btnNewsBig_clicked();
    void on_btnNewsMedium1_clicked();
    void on_btnNewsMedium2_clicked();
    void on_btnNewsSmall1_clicked();
    void on_btnNewsSmall2_clicked();
    void on_btnNewsSmall3_clicked();
    void on_btnClose_clicked();
    void on_btnFullscreen_clicked();
    void on_btnMinimize_clicked();
    void on_btnCloseIntro_clicked();
    void on_btnSelectServer_clicked();
    void on_rememberCheckBox_clicked();
    void on_btnUpdate_clicked();
    void on_btnDownload_clicked();
    void onServerSelect(QString args);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

public:
    // Shared state. Public so the subsystems' tests can observe the window
    // the way the player's actions change it.
    Settings settings;
    Ui::testform* ui = nullptr;
    News homeNews[3];
    News news[6];
    QString infoUrl;
    QString urlDiscord;
    QString urlFacebook;
    QHash<QString, ServerButton*> serverButtons;
    ManifestFetch* manifestFetch = nullptr;
    // The manifest in force is the offline copy: nothing can be fetched.
    bool offline = false;
    int manifestsApplied = 0;
    // Why the server's manifest did not count, when the publisher's key
    // refused it; empty otherwise.
    QString untrustedManifest;
    // Says the window is offline; a click tries the server again.
    QPushButton* offlineLine = nullptr;
    DownloadManager* downloadManager = nullptr;
    ClientCatalogue clientInfos;
    ClientInfo selectedClientInfo;
    int W = 0;
    int H = 0;
    int prevWidth = 0;
    int prevHeight = 0;
    int W_MIN = 487;
    int H_MIN = 285;
    int w_before_full = 0;
    int h_before_full = 0;
    int x_before_full = 0;
    int y_before_full = 0;
    bool isMax = false;
    QPoint mousePos;
    float RATIO = 0;
    QHash<QString, int> widths;
    QHash<QString, int> heights;
    QHash<QString, int> xs;
    QHash<QString, int> ys;
    QHash<QString, int> fontSizes;
    // Design fonts of the widgets whose font is their own, not a style
    // sheet's (the top bar's client and version, the panel's check box).
    QHash<QString, QFont> designFonts;
    // The factor of the last rescale; 1 at the design size.
    float appliedFactor = 1.0f;
    // The logo size the server panel was built with, at the design size.
    QSize serverLogoDesignSize;
    MySizeGrip* sizeGrip = nullptr;
    int menuState = -1;
    QGroupBox* activeButtons[2] = {};
    QGroupBox* passiveButtons[2] = {};
    QGroupBox* contents[2] = {};
    int numButtons = 2;
    int slideState = -1;
    int numSlides = 3;
    QLabel* activeSlides[3] = {};
    QLabel* passiveSlides[3] = {};
    int numNews = 6;
    int numButtonsList = 22;
    QObject* btn_list[22] = {};

private:
    void recordDesignGeometry();
    void polishForm();

    // Settings and access code
    void askForAccessCode();
    bool askToRestart();
    bool storeAccessCode();
    void writeSettingsFile();
    void showStoreNoticeOnce();
    void applyStoredCode(CredentialStore::ReadResult result, const QString& code);
    void settleStoreRead();

    // What the credential store is known to hold; unknown while it has not
    // answered a read or has failed a write.
    QString m_storedCode;
    bool m_storeKnown = false;
    // A clear-text code that came from the settings file; it stays there
    // until the store holds the code in force.
    QString m_fileCode;
    bool m_codeChangedThisRun = false;
    bool m_codeSaved = false;
    bool m_storeNoticeShown = false;
    bool m_storeReadPending = false;
    // The store failed a read or a write in this run; it is not asked again.
    bool m_storeFailed = false;
    bool m_readNoticeShown = false;
    bool m_manifestWaitsForCode = false;
    std::optional<ManifestFetch::Arrival> waitingArrival;
    bool m_writeAfterRead = false;
    QEventLoop* m_settleLoop = nullptr;

    // Manifest
    void createOfflineLine();
    void showServerUnreachable(const TransferResult& why);
    void noteUntrusted(const TransferResult& why);
    void showOfflineLine();
    void applyOfflineButtons();
    void announceOutdatedLauncher();
    void restoreChoiceOrShowPanel();
    void keepSelection();
    void forgetSelection(bool downloadRunning);
    bool outdatedAnnounced = false;

    // Server panel and selection
    void clearServerPanel();
    QGroupBox* createServerColumn(const QString& name);
    void showSelectedClient();
    void showServerLogo();
    void markPanelChoices();
    void markPanelClient(QPushButton* button);
    // The selected server's full-size logo, which the top bar is drawn from.
    QPixmap selectedServerOriginal;

    // Download, update and play
    bool canStartDownload() const;
    void requestDownload();
    void showDownloadStatus(const QString& text);
    void showInstalling();
    void showRetrying(const QString& text);
    void showResuming(qint64 kept, qint64 total);
    void showChangedFilesUpdate(qint64 toFetch, qint64 archiveSize);
    void showWholeArchiveDownload();
    QString downloadLabel() const;
    void showResumableDownload();
    bool isDownloadRunning() const;
    bool isBeingInstalled(const ClientInfo& client) const;
    void deleteOlderVersionsOf(const ClientInfo& client);
    void playSelected();
    ClientInfo installingClient;   // the client of the latest download request
    QString downloadStatus;        // what the running download last said, for a new selection
    bool changedFilesOnly = false; // the running update fetches only the files that changed

    // Frameless window, scaling and feedback
    void setUpFrame();
    void rescaleWidget(QWidget* widget, float factor);
    void rescaleNewsPicture(QLabel* label, int width, int height);
    void rescaleFont(QWidget* widget, float factor);
    void rescaleServerPanel(float factor);
    QSize scaledServerLogoSize(float factor) const;
    void centreForm(QSize window, QSize form);
    QPixmap selectedServerLogo(QSize size) const;
    const News* newsShownOn(const QLabel* label) const;
    bool hasSystemSize() const;
    void rescaleOnceSettled();
    void enterFullScreen();
    void leaveFullScreen();
    bool isWatchedButton(const QObject* obj) const;
    void showFeedback(QWidget* button, int eventType);
    void setEffectOn(const QString& name, QGraphicsEffect* effect);

    // Rescales the form once the window's size has stopped changing after a
    // resize that came from outside (an edge drag, the window manager).
    QTimer* settleTimer = nullptr;
    EdgeResizer* edgeResizer = nullptr;

    // The pictures under the server panel, which the first frame does not
    // show (testform.cpp).
    CoveredPictures* coveredPictures = nullptr;
};

#endif // TESTFORM_H
