/*
 * Checks which of four buttons are shown and which are enabled, given the installed version, the
 * catalogue's version, a state word and, in the second table, which client is busy. Each row holds
 * these inputs and a code of four letters. code() brings what ButtonStates::decide() returns into
 * the same form, so one comparison covers all the buttons and a failure prints both codes. In the
 * first table the versions alone settle what is shown, and the word changes only what is enabled.
 */
#include "buttonstates.h"

#include <QtTest>

// The Download, Update and Play buttons by installation state and state word.
class ButtonStatesTest : public QObject
{
    Q_OBJECT

private slots:
    void decide_data();
    void decide();
    void whileBusy_data();
    void whileBusy();
};

namespace {

// One letter per button, in the order Play, Play_2, Update, Download:
// upper case shown, lower case hidden; E enabled, D disabled, and "-" hidden
// with its enabled state left as it was.
QString code(const ButtonStates& states)
{
    QString text;
    // The letters follow the index order of the buttons, so a new order there would change the
    // expected codes in both tables.
    for (int i = 0; i < ButtonStates::ButtonCount; ++i) {
        // The dash remains only for a hidden button whose enabled state is left alone. A shown one
        // in that state becomes K, so it cannot pass for hidden; no row expects it.
        QChar letter = '-';
        if (states.enabled[i] == ButtonStates::Enabled::Yes)
            letter = 'e';
        else if (states.enabled[i] == ButtonStates::Enabled::No)
            letter = 'd';
        else if (states.visible[i])
            letter = 'k';
        // Upper case has no effect on a dash. A shown and enabled button goes from e to E.
        text += states.visible[i] ? letter.toUpper() : letter;
    }
    return text;
}

} // namespace

void ButtonStatesTest::decide_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("buttons");

    // Only Download is shown and enabled; the enabled states of the other three are left as they
    // were.
    QTest::newRow("nothing installed, selected") << ""
                                                 << "1.0"
                                                 << "serverSelect"
                                                 << "---E";
    QTest::newRow("nothing installed, downloading") << ""
                                                    << "1.0"
                                                    << "updateProgress"
                                                    << "dddD";
    // The installed version is still empty, so Download stays on show, disabled, while both Play
    // buttons are enabled though hidden.
    QTest::newRow("nothing installed, finished") << ""
                                                 << "1.0"
                                                 << "updateFinished"
                                                 << "eedD";
    QTest::newRow("nothing installed, empty word") << ""
                                                   << "1.0"
                                                   << ""
                                                   << "---E";

    QTest::newRow("current, selected") << "1.0"
                                       << "1.0"
                                       << "serverSelect"
                                       << "Ee--";
    // A running download disables all four buttons, but Play remains the one shown, as in the row
    // above.
    QTest::newRow("current, downloading") << "1.0"
                                          << "1.0"
                                          << "updateProgress"
                                          << "Dddd";
    QTest::newRow("current, finished") << "1.0"
                                       << "1.0"
                                       << "updateFinished"
                                       << "Eedd";
    QTest::newRow("current, empty word") << "1.0"
                                         << "1.0"
                                         << ""
                                         << "Ee--";

    // Play_2 and Update take the place of Play when the versions differ; Play stays enabled while
    // hidden.
    QTest::newRow("older, selected") << "0.9"
                                     << "1.0"
                                     << "serverSelect"
                                     << "eEE-";
    QTest::newRow("older, downloading") << "0.9"
                                        << "1.0"
                                        << "updateProgress"
                                        << "dDDd";
    QTest::newRow("older, finished") << "0.9"
                                     << "1.0"
                                     << "updateFinished"
                                     << "eEDd";
    // The versions are compared for being equal, not for which is higher: 2.0 against 1.0 offers
    // Update just as 0.9 does.
    QTest::newRow("newer than the catalogue") << "2.0"
                                              << "1.0"
                                              << "serverSelect"
                                              << "eEE-";

    QTest::newRow("compared case-sensitively") << "1.0-RC"
                                               << "1.0-rc"
                                               << "serverSelect"
                                               << "eEE-";
    QTest::newRow("another word acts like serverSelect") << "0.9"
                                                         << "1.0"
                                                         << "downloadFailed"
                                                         << "eEE-";
    // With its capital U the word does not match updateProgress, so the buttons are those of
    // serverSelect and Play stays enabled.
    QTest::newRow("state words are case-sensitive") << "1.0"
                                                    << "1.0"
                                                    << "UpdateProgress"
                                                    << "Ee--";
}

void ButtonStatesTest::decide()
{
    QFETCH(QString, installed);
    QFETCH(QString, catalogue);
    QFETCH(QString, word);
    QFETCH(QString, buttons);
    // The busy argument is left at its default here; the second table sets it.
    QCOMPARE(code(ButtonStates::decide(installed, catalogue, word)), buttons);
}

void ButtonStatesTest::whileBusy_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("busy");
    QTest::addColumn<QString>("buttons");
    // The enum travels through the table as an int, which needs no metatype declaration, and
    // whileBusy() casts it back.
    const int other = int(ButtonStates::Busy::OtherClient);
    const int same = int(ButtonStates::Busy::SelectedClient);
    // The path of the fault: UPDATE 1.0 to 2.0, then the same client picked
    // again while it unpacks: 1.0 must not be playable, nor Update pressed again.
    QTest::newRow("the client being updated, picked again") << "1.0"
                                                            << "serverSelect" << same << "dDDd";
    // The word is serverSelect, yet the buttons are those of updateProgress with nothing
    // installed: being busy with this client outranks the word.
    QTest::newRow("the client being installed, picked again") << ""
                                                              << "serverSelect" << same << "dddD";
    // 1.0 is older than the fixed 2.0, so Play_2 and Update are shown. The old version can be
    // played, but Update is disabled while the other client is busy.
    QTest::newRow("another client, installed: Play only") << "1.0"
                                                          << "serverSelect" << other << "eEDd";
    // Installed and catalogue version are both 2.0, so Play is shown and enabled, and Update and
    // Download are hidden and disabled.
    QTest::newRow("another client, current: Play") << "2.0"
                                                   << "serverSelect" << other << "Eedd";
    // There is nothing to play, so both Play buttons are left alone; Download is shown but cannot
    // be pressed.
    QTest::newRow("another client, nothing installed") << ""
                                                       << "serverSelect" << other << "--dD";
    // Gives the same code as serverSelect with the same versions and the same busy client.
    QTest::newRow("any word") << "1.0"
                              << "downloadFailed" << other << "eEDd";
}

void ButtonStatesTest::whileBusy()
{
    QFETCH(QString, installed);
    QFETCH(QString, word);
    QFETCH(int, busy);
    QFETCH(QString, buttons);
    // The catalogue's version is fixed at 2.0, so in this table an installed 1.0 means outdated
    // and 2.0 means current.
    QCOMPARE(code(ButtonStates::decide(installed, "2.0", word, ButtonStates::Busy(busy))), buttons);
}

// No application object is made, so what these tests call must work without one.
QTEST_APPLESS_MAIN(ButtonStatesTest)
#include "tst_buttonstates.moc"
