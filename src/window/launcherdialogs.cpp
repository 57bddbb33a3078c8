#include "launcherdialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QWidget>

namespace {

// The colours of the form: its night-blue panels, its light text, and the
// blues of its DOWNLOAD and PLAY buttons from top to bottom.
const char* const dialogStyle =
    "QDialog { background-color: #0c1828; border: 1px solid #2c5a85; }"
    "QLabel { color: #e6eef7; font-family: \"Lato\"; font-size: 15px; }"
    "QLineEdit { color: #ffffff; background-color: #071120; border: 1px solid #3d7fb5;"
    " border-radius: 4px; padding: 5px 7px; font-family: \"Lato\"; font-size: 15px;"
    " selection-background-color: #339dd3; }"
    "QPushButton { color: #ffffff; font-family: \"Lato\"; font-size: 14px; font-weight: bold;"
    " min-width: 92px; padding: 7px 16px; border: 1px solid #022a52; border-radius: 6px;"
    " background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #61c6f0,"
    " stop:0.45 #339dd3, stop:0.55 #1781bd, stop:1 #0a68a7); }"
    "QPushButton:hover { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 #82d2f3, stop:0.45 #4fb0de, stop:0.55 #3c9cce, stop:1 #1a7cb9); }"
    "QPushButton:pressed { background-color: #0a68a7; }"
    "QPushButton:default { border: 1px solid #9fdcf7; }";

// The buttons' words say it all; the platform's little pictures beside them
// do not fit the look. Some dialogs make their buttons only when shown.
class ButtonIconRemover : public QObject
{
public:
    explicit ButtonIconRemover(QWidget* dialog) : QObject(dialog)
    {
        dialog->installEventFilter(this);
    }

    static void removeFrom(QWidget* dialog)
    {
        const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons)
            button->setIcon(QIcon());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            removeFrom(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

QString launcherDialogStyleSheet()
{
    return QString::fromLatin1(dialogStyle);
}

void styleLauncherDialog(QWidget* dialog)
{
    dialog->setStyleSheet(launcherDialogStyleSheet());
    // Without a title of its own the bar would show the program's file name.
    if (dialog->windowTitle().isEmpty())
        dialog->setWindowTitle(QStringLiteral("Kestrune Launcher"));
    // The sheet changes the labels' font after the dialog has laid itself
    // out: each label gets at least the width its text needs in that font.
    ButtonIconRemover::removeFrom(dialog);
    new ButtonIconRemover(dialog);
    dialog->ensurePolished();
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        label->ensurePolished();
        if (label->wordWrap() || label->text().isEmpty())
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) +
                           label->contentsMargins().left() + label->contentsMargins().right() +
                           2 * label->margin() + 2;
        label->setMinimumWidth(needed);
    }
}
