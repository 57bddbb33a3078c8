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

    static ButtonStates decide(const QString& installedVersion, const QString& catalogueVersion,
                               const QString& word);

    bool visible[ButtonCount] = {};
    Enabled enabled[ButtonCount] = {Enabled::Keep, Enabled::Keep, Enabled::Keep, Enabled::Keep};

private:
    void show(Button button, Enabled state);
    void applyWord(const QString& word);
};

#endif // BUTTONSTATES_H
