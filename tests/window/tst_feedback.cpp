/*
 * Checks the glow effect by itself, then the effects that the form's event filter leaves on
 * widgets when a button is entered, pressed, released or left. The glow tests read the effect's
 * settings, its bounds and rendered pixels. The filter test is driven by a table: each row builds
 * a fresh testform, installs starting effects, sends one synthetic event and compares the effects
 * found on named widgets. Effects are turned into short words on the way in and out, so that rows
 * can be written as plain strings. The last test clicks in a shown window to see that the button
 * still receives its events.
 */
#include "launcherresources.h"
#include "qgraphicsgloweffect.h"
#include "testform.h"
#include "testworkdir.h"
#include "ui_testform.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The glow effect, and the hover and press feedback of the watched buttons.
class FeedbackTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the test slots. A slot ending in _data fills a table,
    // and its namesake without the ending then runs once per row.
    void initTestCase();
    void newGlowEffect();
    void blurRadiusSetsExtent_data();
    void blurRadiusSetsExtent();
    void boundingRect_data();
    void boundingRect();
    void applyEffectToPixmap();
    void glowPaintsAroundTheWidget();
    void filter_data();
    void filter();
    void filterLetsClicksThrough();
};

namespace {

// "glow", "dim" or "none": what the filter left on a widget.
QString effectKind(const QWidget* widget)
{
    // A widget holds at most one graphics effect, so glow and dimming exclude each other and a
    // single word describes the state.
    QGraphicsEffect* effect = widget->graphicsEffect();
    if (!effect)
        return QStringLiteral("none");
    if (auto* glow = dynamic_cast<QGraphicsGlowEffect*>(effect)) {
        // Only the settings made by effectOfKind count as "glow". The colour is not set there, so
        // this leans on the white default that newGlowEffect checks. Different settings read as
        // "other glow", which tells a wrong glow from a missing one in a failed row.
        const bool asGiven = glow->strength() == 1 && glow->blurRadius() == 4.0 &&
                             glow->extent() == 4 && glow->color() == QColor(Qt::white);
        return asGiven ? QStringLiteral("glow") : QStringLiteral("other glow");
    }
    if (auto* dimming = qobject_cast<QGraphicsOpacityEffect*>(effect))
        return qFuzzyCompare(dimming->opacity(), 0.85) ? QStringLiteral("dim")
                                                       : QStringLiteral("other opacity");
    return QStringLiteral("other");
}

// Any kind but "dim" gives a glow, even "none", so a row leaves a widget without an effect by not
// listing it in its before column. The effect is returned without an owner; setGraphicsEffect in
// filter() hands it to the widget.
QGraphicsEffect* effectOfKind(const QString& kind)
{
    if (kind == QLatin1String("dim")) {
        auto* dimming = new QGraphicsOpacityEffect;
        dimming->setOpacity(0.85);
        return dimming;
    }
    auto* glow = new QGraphicsGlowEffect;
    glow->setStrength(1);
    glow->setBlurRadius(4);
    return glow;
}

// "name=kind" pairs.
QHash<QString, QString> effectTable(const QStringList& pairs)
{
    // "btnClose_=glow" becomes key "btnClose_" with value "glow". A name given twice keeps its
    // last kind, and the order of the pairs is lost, so no pair may depend on another.
    QHash<QString, QString> table;
    for (const QString& pair : pairs)
        table.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return table;
}

// sendEvent delivers at once, so the event can live on the stack and the filter has run by the
// time this returns. Event filters see events sent to disabled and hidden widgets too, which the
// rows with disabled buttons need.
void sendFeedbackEvent(QWidget* button, QEvent::Type type)
{
    const QPointF inside(3, 3);
    const QPointF global = button->mapToGlobal(QPoint(3, 3));
    if (type == QEvent::Enter) {
        QEnterEvent enter(inside, inside, global);
        QCoreApplication::sendEvent(button, &enter);
    } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        // The set of held buttons describes the state after the event: a press includes the left
        // button, a release no longer does, though both name it as their cause.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent mouse(type, inside, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &mouse);
    } else {
        QEvent event(type);
        QCoreApplication::sendEvent(button, &event);
    }
}

// The darkest grey two pixels outside rect, along its sides away from the
// corners, where a glow of radius 4 reaches.
int darkestAround(const QImage& image, const QRect& rect)
{
    // Starts at white and only goes down, so a result above some level means that every sampled
    // pixel is above it. A rectangle under nine pixels in both directions samples nothing and
    // gives 255. The rectangle must lie at least two pixels inside the image.
    int darkest = 255;
    for (int x = rect.left() + 4; x <= rect.right() - 4; ++x) {
        // For the button at (30, 20) sized 60 by 40, x runs from 34 to 85 on rows 18 and 61.
        // QRect's bottom is the last row inside, 59 here, so adding 2 matches subtracting 2 at the
        // top.
        darkest = qMin(darkest, qGray(image.pixel(x, rect.top() - 2)));
        darkest = qMin(darkest, qGray(image.pixel(x, rect.bottom() + 2)));
    }
    for (int y = rect.top() + 4; y <= rect.bottom() - 4; ++y) {
        darkest = qMin(darkest, qGray(image.pixel(rect.left() - 2, y)));
        darkest = qMin(darkest, qGray(image.pixel(rect.right() + 2, y)));
    }
    return darkest;
}

} // namespace

// Runs before any testform is built, so that each one finds the resources and the address already
// set.
void FeedbackTest::initTestCase()
{
    initLauncherResources();
    // Nothing listens there: the window must not reach out anywhere real.
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");
}

void FeedbackTest::newGlowEffect()
{
    QGraphicsGlowEffect glow;
    // These defaults matter beyond this test: effects made elsewhere in the file set strength and
    // radius only and keep the default colour.
    QCOMPARE(glow.extent(), 5);
    QCOMPARE(glow.strength(), 3);
    QCOMPARE(glow.blurRadius(), 5.0);
    QCOMPARE(glow.color(), QColor(255, 255, 255, 255));
    glow.setStrength(1);
    glow.setColor(Qt::red);
    QCOMPARE(glow.strength(), 1);
    QCOMPARE(glow.color(), QColor(Qt::red));
    // Strength and colour leave the extent alone; the radius is what moves it, as the next test
    // shows.
    QCOMPARE(glow.extent(), 5);
}

void FeedbackTest::blurRadiusSetsExtent_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<int>("extent");
    QTest::newRow("whole") << 4.0 << 4;
    // Rounding to the nearest would give 4 and cut off the outermost part of the blur.
    QTest::newRow("rounded up") << 4.2 << 5;
    QTest::newRow("zero") << 0.0 << 0;
}

void FeedbackTest::blurRadiusSetsExtent()
{
    QFETCH(qreal, radius);
    QFETCH(int, extent);
    QGraphicsGlowEffect glow;
    glow.setBlurRadius(radius);
    QCOMPARE(glow.blurRadius(), radius);
    QCOMPARE(glow.extent(), extent);
}

void FeedbackTest::boundingRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("bounds");
    // With an extent of 4 each side grows by 4 before the fraction is dropped: 10.7 - 4 = 6.7
    // gives 6, and 100.5 + 8 = 108.5 gives 108.
    QTest::newRow("fractions truncated")
        << QRectF(10.7, 20.2, 100.5, 30.9) << QRectF(6, 16, 108, 38);
    // 2.5 - 4 = -1.5 gives -1, where rounding down would give -2.
    QTest::newRow("toward zero when negative") << QRectF(2.5, 0, 10, 10) << QRectF(-1, -4, 18, 18);
}

void FeedbackTest::boundingRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QRectF, bounds);
    QGraphicsGlowEffect glow;
    glow.setBlurRadius(4);
    QCOMPARE(glow.boundingRectFor(rect), bounds);
}

void FeedbackTest::applyEffectToPixmap()
{
    // A null source gives a null result, even with an effect and a margin.
    QVERIFY(
        QGraphicsGlowEffect::applyEffectToPixmap(QPixmap(), new QGraphicsBlurEffect, 4).isNull());

    QPixmap source(20, 10);
    source.fill(Qt::black);
    auto* colorize = new QGraphicsColorizeEffect;
    colorize->setColor(Qt::white);
    colorize->setStrength(1.0);
    const QImage result = QGraphicsGlowEffect::applyEffectToPixmap(source, colorize, 4).toImage();
    // The margin of 4 is added on both sides: 20 + 8 = 28 and 10 + 8 = 18. The source then covers
    // columns 4 to 23 and rows 4 to 13, with (14, 9) near its middle.
    QCOMPARE(result.size(), QSize(28, 18));
    // The source lands in the middle, in the effect's colour; the margin
    // stays transparent.
    QCOMPARE(qAlpha(result.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(result.pixel(27, 17)), 0);
    QCOMPARE(QColor(result.pixel(14, 9)), QColor(Qt::white));

    const QPixmap unchanged = QGraphicsGlowEffect::applyEffectToPixmap(source, nullptr, 4);
    // Equal cache keys mean the same pixmap data came back, so without an effect no margin is
    // added either.
    QCOMPARE(unchanged.cacheKey(), source.cacheKey());
}

void FeedbackTest::glowPaintsAroundTheWidget()
{
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("background: black;"));
    parent.resize(120, 80);
    auto* button = new QPushButton(&parent);
    button->setStyleSheet(QStringLiteral("background: rgb(200, 200, 200); border: none;"));
    button->setGeometry(30, 20, 60, 40);

    // grab() renders the parent with its children into a pixmap without showing a window.
    const QImage plain = parent.grab().toImage();
    QCOMPARE(darkestAround(plain, button->geometry()), 0);

    auto* glow = new QGraphicsGlowEffect;
    glow->setStrength(1);
    glow->setBlurRadius(4);
    button->setGraphicsEffect(glow);
    const QImage glowing = parent.grab().toImage();
    const int lit = darkestAround(glowing, button->geometry());
    // The ring held black before, so the brightness can only come from the glow. As the darkest
    // sample counts, a glow missing on one side fails as well.
    QVERIFY2(lit > 40, qPrintable(QString::number(lit)));
    // The widget itself is painted over its glow, unchanged.
    QCOMPARE(glowing.pixel(60, 40), plain.pixel(60, 40));
}

// The before column lists effects to install, the after column those to check. Widgets named in
// neither are not looked at, so a row proves nothing about them.
void FeedbackTest::filter_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    // The enumerators are kept as int to match the column's type; filter() casts them back.
    const int enter = QEvent::Enter;
    const int leave = QEvent::Leave;
    const int press = QEvent::MouseButtonPress;
    const int release = QEvent::MouseButtonRelease;

    // Big and medium tiles: glow on the description, dimming on the tile.
    const QStringList bigLines{"titleNewsBig=none", "subtitleNewsBig=none", "btnNewsBig=none"};
    QTest::newRow("big tile, enter")
        << "btnNewsBig" << true << enter << QStringList()
        << QStringList{"subtitleNewsBig=glow", "titleNewsBig=none", "btnNewsBig=none"};
    QTest::newRow("big tile, press keeps the glow")
        << "btnNewsBig" << true << press << QStringList{"subtitleNewsBig=glow"}
        << QStringList{"btnNewsBig=dim", "subtitleNewsBig=glow"};
    QTest::newRow("big tile, release")
        << "btnNewsBig" << true << release << QStringList{"btnNewsBig=dim", "subtitleNewsBig=glow"}
        << QStringList{"btnNewsBig=none", "subtitleNewsBig=glow"};
    // Entering lights one line only, but both are preset here, so that leaving is seen to clear
    // either.
    QTest::newRow("big tile, leave clears both lines")
        << "btnNewsBig" << true << leave << QStringList{"titleNewsBig=glow", "subtitleNewsBig=glow"}
        << bigLines;
    QTest::newRow("medium tile, enter")
        << "btnNewsMedium2" << true << enter << QStringList()
        << QStringList{"subtitleNewsMedium2=glow", "titleNewsMedium2=none"};

    // Small tiles: glow on the title.
    QTest::newRow("small tile, enter")
        << "btnNewsSmall1" << true << enter << QStringList()
        << QStringList{"titleNewsSmall1=glow", "subtitleNewsSmall1=none", "btnNewsSmall1=none"};
    QTest::newRow("small tile, press")
        << "btnNewsSmall3" << true << press << QStringList{"titleNewsSmall3=glow"}
        << QStringList{"btnNewsSmall3=dim", "titleNewsSmall3=glow"};
    QTest::newRow("small tile, release")
        << "btnNewsSmall2" << true << release << QStringList{"btnNewsSmall2=dim"}
        << QStringList{"btnNewsSmall2=none"};
    QTest::newRow("small tile, leave clears both lines")
        << "btnNewsSmall1" << true << leave
        << QStringList{"titleNewsSmall1=glow", "subtitleNewsSmall1=glow"}
        << QStringList{"titleNewsSmall1=none", "subtitleNewsSmall1=none"};

    // Window buttons: everything on the glyph beneath.
    QTest::newRow("close, enter") << "btnClose" << true << enter << QStringList()
                                  << QStringList{"btnClose_=glow", "btnClose=none"};
    // The dimming takes the place of the glow on btnClose_, while btnClose, which receives the
    // event, stays plain.
    QTest::newRow("close, press replaces the glow")
        << "btnClose" << true << press << QStringList{"btnClose_=glow"}
        << QStringList{"btnClose_=dim", "btnClose=none"};
    QTest::newRow("close, release") << "btnClose" << true << release << QStringList{"btnClose_=dim"}
                                    << QStringList{"btnClose_=none"};
    QTest::newRow("full screen, leave")
        << "btnFullscreen" << true << leave << QStringList{"btnFullscreen_=glow"}
        << QStringList{"btnFullscreen_=none"};
    QTest::newRow("minimise, enter") << "btnMinimize" << true << enter << QStringList()
                                     << QStringList{"btnMinimize_=glow", "btnMinimize=none"};

    // Play and Update, enabled and not.
    QTest::newRow("play, enter") << "btnPlay" << true << enter << QStringList()
                                 << QStringList{"btnPlay=glow"};
    QTest::newRow("play, press") << "btnPlay" << true << press << QStringList{"btnPlay=glow"}
                                 << QStringList{"btnPlay=dim"};
    QTest::newRow("disabled update, enter")
        << "btnUpdate" << false << enter << QStringList() << QStringList{"btnUpdate=none"};
    QTest::newRow("disabled update, press")
        << "btnUpdate" << false << press << QStringList() << QStringList{"btnUpdate=none"};
    // Being disabled blocks new effects here, not their removal; otherwise a button disabled while
    // pressed would stay dimmed.
    QTest::newRow("disabled play, release still clears")
        << "btnPlay" << false << release << QStringList{"btnPlay=dim"}
        << QStringList{"btnPlay=none"};
    QTest::newRow("disabled play, leave still clears")
        << "btnPlay" << false << leave << QStringList{"btnPlay=glow"}
        << QStringList{"btnPlay=none"};

    // The other eleven: on the button itself, enabled or not.
    QTest::newRow("discord, enter")
        << "btnDiscord" << true << enter << QStringList() << QStringList{"btnDiscord=glow"};
    QTest::newRow("disabled download, enter")
        << "btnDownload" << false << enter << QStringList() << QStringList{"btnDownload=glow"};
    QTest::newRow("select server, press")
        << "btnSelectServer" << true << press << QStringList{"btnSelectServer=glow"}
        << QStringList{"btnSelectServer=dim"};
    QTest::newRow("left arrow, release")
        << "btnLeft" << true << release << QStringList{"btnLeft=dim"}
        << QStringList{"btnLeft=none"};
    QTest::newRow("second home tab, leave")
        << "btnHome_2" << true << leave << QStringList{"btnHome_2=glow"}
        << QStringList{"btnHome_2=none"};

    // Passed by untouched.
    QTest::newRow("other event type")
        << "btnDiscord" << true << int(QEvent::MouseMove) << QStringList{"btnDiscord=glow"}
        << QStringList{"btnDiscord=glow"};
    QTest::newRow("unwatched button")
        << "btnHomeNews" << true << enter << QStringList() << QStringList{"btnHomeNews=none"};
    QTest::newRow("unwatched glyph")
        << "btnClose_" << true << leave << QStringList{"btnClose_=glow"}
        << QStringList{"btnClose_=glow"};
}

void FeedbackTest::filter()
{
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    QFETCH(int, type);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    TestWorkDir dir;
    testform w;
    auto* watched = w.findChild<QPushButton*>(button);
    QVERIFY(watched);
    // Set before the event is sent, since for some buttons the outcome depends on it.
    watched->setEnabled(enabled);
    const QHash<QString, QString> start = effectTable(before);
    for (auto it = start.cbegin(); it != start.cend(); ++it)
        w.findChild<QWidget*>(it.key())->setGraphicsEffect(effectOfKind(it.value()));

    sendFeedbackEvent(watched, QEvent::Type(type));

    const QHash<QString, QString> expected = effectTable(after);
    // The widget is looked up by name again, and a misspelt name fails the row with that name as
    // its message.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QWidget* target = w.findChild<QWidget*>(it.key());
        QVERIFY2(target, qPrintable(it.key()));
        QCOMPARE(effectKind(target), it.value());
    }
}

void FeedbackTest::filterLetsClicksThrough()
{
    TestWorkDir dir;
    testform w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy clicked(w.ui->btnHome, &QPushButton::clicked);
    QTest::mouseClick(w.ui->btnHome, Qt::LeftButton);
    // Exactly one click shows that press and release both reached the button, and reached it once.
    QCOMPARE(clicked.count(), 1);
    // The press dims the button and the release clears it again, so nothing is left after a full
    // click.
    QCOMPARE(effectKind(w.ui->btnHome), QStringLiteral("none"));
}

QTEST_MAIN(FeedbackTest)
#include "tst_feedback.moc"
