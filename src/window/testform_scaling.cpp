#include "testform.h"

#include "edgeresizer.h"
#include "hittest.h"
#include "mysizegrip.h"
#include "scalerules.h"
#include "serverbutton.h"
#include "serverpanel.h"
#include "serverscrollarea.h"
#include "ui_testform.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Frameless window and proportional scaling.

namespace {

// Long enough to let a run of resize steps go by, short enough that the
// form follows the pointer as soon as it rests.
constexpr int settleDelayMs = 50;
// After the window manager's drag has ended, only the manager's last size
// is still to come: the form follows sooner.
constexpr int afterDragDelayMs = 20;

bool isClass(const QWidget* widget, const char* className)
{
    return std::strcmp(widget->metaObject()->className(), className) == 0;
}

// A window control's picture twin lies under its transparent button.
bool isGlyphTwin(const QString& name)
{
    return name.startsWith(QLatin1String("btn")) && name.endsWith(QLatin1Char('_'));
}

} // namespace

void testform::prepWidgets(QWidget* widget)
{
    const auto prepare = [](QWidget* w) {
        w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        w->setMinimumSize(0, 0);
        w->setMaximumSize(99999, 99999);
    };
    prepare(widget);
    const QList<QWidget*> descendants = widget->findChildren<QWidget*>();
    for (QWidget* child : descendants)
        prepare(child);
    setMinimumSize(W_MIN, H_MIN);
    setUpFrame();
}

// What a platform frame would give the window: edges that resize it, and a
// form that follows the new size.
void testform::setUpFrame()
{
    if (settleTimer)
        return;
    settleTimer = new QTimer(this);
    settleTimer->setObjectName(QStringLiteral("rescaleTimer"));
    settleTimer->setSingleShot(true);
    settleTimer->setInterval(settleDelayMs);
    connect(settleTimer, &QTimer::timeout, this, &testform::rescaleOnceSettled);
    // Full screen on a screen of other proportions leaves a band beside the
    // form: dark, like the form's own edges, rather than the system grey.
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);
    // The pictures behind the form: in full screen they cover the whole
    // screen while the form itself stays centred in its proportions.
    ui->backgroundImage->setProperty("backdrop", true);
    ui->serverButtonsGroup->setProperty("backdrop", true);
#ifndef Q_OS_WIN
    // Windows answers the hit-test message instead (nativeEvent).
    edgeResizer = new EdgeResizer(this);
    connect(edgeResizer, &EdgeResizer::systemResizeEnded, this,
            [this] { settleTimer->start(afterDragDelayMs); });
#endif
}

void testform::customResize(int w, int h)
{
    const QSize target = (w == 0 || h == 0) ? size() : QSize(w, h);
    const QSize previous(prevWidth, prevHeight);
    if (target == previous)
        return;
    const float factor = scaleFactor(target, previous, QSize(W, H));
    appliedFactor = factor;
    const QList<QWidget*> descendants = findChildren<QWidget*>();
    for (QWidget* widget : descendants)
        rescaleWidget(widget, factor);
    rescaleServerPanel(factor);
    const QSize windowSize = scaledWindowSize(QSize(W, H), factor);
    // A full-screen or maximized window keeps the size the system gives it:
    // asking for another would drop that state. The form fits inside it,
    // and that size is the one a later rescale compares against.
    if (hasSystemSize()) {
        prevWidth = target.width();
        prevHeight = target.height();
        centreForm(target, windowSize);
        return;
    }
    prevWidth = windowSize.width();
    prevHeight = windowSize.height();
    resize(windowSize);
}

bool testform::hasSystemSize() const
{
    return windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized);
}

// Everything comes from the design tables, never from the widget's current
// geometry, so rescales do not accumulate rounding.
void testform::rescaleWidget(QWidget* widget, float factor)
{
    const QString name = widget->objectName();
    if (name == QLatin1String("mainwindow") || widget == sizeGrip)
        return;
    // Widgets made after construction (the server panel's columns) have no
    // design entry: their layouts place them.
    const auto designWidth = widths.constFind(name);
    if (designWidth == widths.cend())
        return;
    const int width = scaledLength(*designWidth, factor);
    const int height = scaledLength(heights.value(name), factor);

    if (widget == ui->labelServer) {
        // The logo is drawn afresh from its full picture for the new size.
        const QPixmap logo = selectedServerLogo(QSize(width, height));
        if (!logo.isNull() && !ui->labelServer->pixmap(Qt::ReturnByValue).isNull())
            ui->labelServer->setPixmap(logo);
    } else if (isClass(widget, "QLabel")) {
        rescaleNewsPicture(static_cast<QLabel*>(widget), width, height);
    } else if (isClass(widget, "QPushButton")) {
        auto* button = static_cast<QPushButton*>(widget);
        if (button->iconSize().width() != 0)
            button->setIconSize(QSize(width, height));
    }
    const QString sheet = widget->styleSheet();
    if (sheet.contains(QLatin1String("font:")))
        widget->setStyleSheet(
            withStyleSheetFontSize(sheet, scaledFontSize(fontSizes.value(name), factor)));
    else
        rescaleFont(widget, factor);
    if (isGlyphTwin(name)) {
        widget->setGeometry(scaledGlyphRect(
            QRect(xs.value(name), ys.value(name), *designWidth, heights.value(name)), factor));
        return;
    }
    widget->setGeometry(scaledLength(xs.value(name), factor), scaledLength(ys.value(name), factor),
                        width, height);
}

void testform::rescaleFont(QWidget* widget, float factor)
{
    const auto design = designFonts.constFind(widget->objectName());
    if (design == designFonts.cend())
        return;
    QFont font = *design;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(scaledPointSize(font.pointSizeF(), factor));
    else if (font.pixelSize() > 0)
        font.setPixelSize(scaledFontSize(font.pixelSize(), factor));
    widget->setFont(font);
}

QPixmap testform::selectedServerLogo(QSize size) const
{
    if (selectedServerOriginal.isNull() || size.isEmpty())
        return QPixmap();
    return selectedServerOriginal.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize testform::scaledServerLogoSize(float factor) const
{
    return QSize(scaledLength(serverLogoDesignSize.width(), factor),
                 scaledLength(serverLogoDesignSize.height(), factor));
}

// The panel's columns are made at run time and placed by their layouts, or
// along the strip of a panel that scrolls: the rescale gives their logos and
// client buttons the form's factor, and those place them.
void testform::rescaleServerPanel(float factor)
{
    if (serverLogoDesignSize.isEmpty())
        return;
    const QSize logo = scaledServerLogoSize(factor);
    const QSize clientButton = panelClientButtonSize(factor);
    const QList<QWidget*> widgets = ui->serverButtonsGroup->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QVariant client = widget->property("panelClient");
        if (client.isValid())
            widget->setStyleSheet(clientButtonStyleSheet(
                client.toString(), widget->property("panelOffered").toBool(), clientButton));
        else if (widget->property("panelColumn").toBool())
            widget->setFixedHeight(panelColumnHeight(logo, clientButton));
    }
    // Once the columns and their client buttons have their new sizes.
    for (ServerButton* serverButton : qAsConst(serverButtons)) {
        serverButton->setLogoSize(logo);
        serverButton->fitLogoButton();
    }
    if (auto* strip = ui->serverButtonsGroup->findChild<ServerScrollArea*>())
        strip->columnsResized();
}

// In full screen the form keeps its proportions in the middle of the screen;
// the backdrops behind it cover the whole screen, so no bare band shows.
void testform::centreForm(QSize window, QSize form)
{
    const QPoint origin = centredFormOrigin(window, form);
    const QList<QWidget*> top =
        ui->mainwindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* widget : top) {
        if (!widget->property("backdrop").toBool()) {
            widget->move(widget->pos() + origin);
            continue;
        }
        // A picture alone covers the screen in its own proportions; the
        // panel, which holds controls, takes exactly the screen.
        const QRect backdrop = widget == ui->backgroundImage ? coveringRect(QSize(W, H), window)
                                                             : QRect(QPoint(0, 0), window);
        widget->setGeometry(backdrop);
        const QList<QWidget*> placed =
            widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* child : placed) {
            if (widths.contains(child->objectName()))
                child->move(child->pos() + origin - backdrop.topLeft());
        }
    }
}

// A news picture is scaled afresh from the full-size original; any other
// picture on a label (the server logo) keeps its pixels.
void testform::rescaleNewsPicture(QLabel* label, int width, int height)
{
    if (label->pixmap(Qt::ReturnByValue).isNull())
        return;
    const News* item = newsShownOn(label);
    const QPixmap* original = item ? item->getOriginalPixmap() : nullptr;
    if (!original || original->isNull())
        return;
    label->setPixmap(
        original->scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

const News* testform::newsShownOn(const QLabel* label) const
{
    for (const News& item : homeNews) {
        if (item.imageLabel == label)
            return &item;
    }
    for (const News& item : news) {
        if (item.imageLabel == label)
            return &item;
    }
    return nullptr;
}

void testform::rescaleOnceSettled()
{
    // Resizing the window while the window manager drags its edge would fight
    // the manager (openbox drops its resize and restores the old size): the
    // form follows when the manager lets go.
    if (edgeResizer && edgeResizer->isResizingBySystem())
        return;
    if (!isMinimized()) {
        qCDebug(lcFrame) << "form follows" << size();
        customResize(0, 0);
    }
}

void testform::mousePressEvent(QMouseEvent* event)
{
    mousePos = event->globalPos();
    // The window manager's own move, where it has one; it then keeps the
    // pointer until the button is let go, and the moves below never come.
    if (event->button() != Qt::LeftButton)
        return;
    if (edgeResizer)
        edgeResizer->startSystemMove(mousePos);
    else if (windowHandle())
        windowHandle()->startSystemMove();
}

void testform::mouseReleaseEvent(QMouseEvent*) {}

void testform::mouseMoveEvent(QMouseEvent* event)
{
    // Moves reach the window only while a button is held on its background.
    if (event->buttons() == Qt::NoButton)
        return;
    const QPoint pos = event->globalPos();
    move(x() + pos.x() - mousePos.x(), y() + pos.y() - mousePos.y());
    mousePos = pos;
}

void testform::focusInEvent(QFocusEvent*) {}
void testform::focusOutEvent(QFocusEvent*) {}

void testform::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The size that the last rescale set is the form's own; any other came
    // from outside, and the form follows once it stops changing.
    qCDebug(lcFrame) << "resized to" << event->size();
    if (settleTimer && event->size() != QSize(prevWidth, prevHeight))
        settleTimer->start(settleDelayMs);
}

bool testform::nativeEvent(const QByteArray&, void* message, long* result)
{
#ifdef Q_OS_WIN
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_NCHITTEST) {
        RECT rect;
        GetWindowRect(reinterpret_cast<HWND>(winId()), &rect);
        // Signed: a point left of or above the main screen is negative.
        const QPoint point(short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam)));
        const HitAnswer answer = answerHitTest(
            FrameRect{int(rect.left), int(rect.top), int(rect.right), int(rect.bottom)}, point,
            minimumWidth() != maximumWidth(), minimumHeight() != maximumHeight(), isMaximized(),
            QApplication::widgetAt(QCursor::pos()) == this);
        if (answer.writesResult)
            *result = answer.result;
        return answer.handled;
    }
    if (msg->message == WM_NCMOUSEMOVE) {
        customResize(0, 0);
        return true;
    }
    // The end of the system's move-or-resize loop: the form follows the
    // release at once rather than at the pointer's next move over the frame.
    if (msg->message == WM_EXITSIZEMOVE)
        customResize(0, 0);
#else
    Q_UNUSED(message)
    Q_UNUSED(result)
#endif
    return false;
}

void testform::on_btnFullscreen_clicked()
{
    if (isMax)
        leaveFullScreen();
    else
        enterFullScreen();
}

void testform::enterFullScreen()
{
    w_before_full = width();
    h_before_full = height();
    x_before_full = x();
    y_before_full = y();
    isMax = true;
    showFullScreen();
    customResize(0, 0);
}

// The window goes back to the normal state first: a window manager takes no
// size from a full-screen window. The position goes with the size in one
// geometry, which the manager keeps where a separate move is lost.
void testform::leaveFullScreen()
{
    isMax = false;
    showNormal();
    customResize(w_before_full, h_before_full);
    setGeometry(x_before_full, y_before_full, prevWidth, prevHeight);
}

void testform::on_btnMinimize_clicked()
{
    if (isMinimized())
        showNormal();
    else
        showMinimized();
}
