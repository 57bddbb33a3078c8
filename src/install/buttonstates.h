#ifndef BUTTONSTATES_H
#define BUTTONSTATES_H

#include <QString>

// Which of Download, Update and the two Play buttons the window shows and
// enables, from the installed version, the catalogue version and a state
// word: "serverSelect", "updateProgress", "updateFinished" or "" (any other
// word acts like "serverSelect").
class ButtonStates
{
public:
    enum Button { Play, Play2, Update, Download, ButtonCount };
    // Keep: the button's enabled state is left as it is.
    enum class Enabled { Keep, Yes, No };

    // Whether a download or unpack is under way, and for which client.
    enum class Busy { Idle, OtherClient, SelectedClient };

    // While busy, Update and Download stay disabled whatever the word (a
    // second download would meet the first one's files), and so does Play
    // of the client being replaced (its version may go from under it).
    static ButtonStates decide(const QString& installedVersion, const QString& catalogueVersion,
                               const QString& word, Busy busy = Busy::Idle);

    bool visible[ButtonCount] = {};
    Enabled enabled[ButtonCount] = {Enabled::Keep, Enabled::Keep, Enabled::Keep, Enabled::Keep};

private:
    void show(Button button, Enabled state);
    void applyWord(const QString& word);
};

#endif // BUTTONSTATES_H
