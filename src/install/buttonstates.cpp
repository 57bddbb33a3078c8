/*
 * Works in layers, each able to override the one before: the version comparison picks the visible
 * buttons and a first enabled state, applyWord then adjusts the enabled states, and the busy state
 * has the last word on disabling.
 */
#include "buttonstates.h"

ButtonStates ButtonStates::decide(const QString& installedVersion, const QString& catalogueVersion,
                                  const QString& word, Busy busy)
{
    ButtonStates states;
    int layoutButtons = 2;
    if (installedVersion.isEmpty()) {
        states.show(Download, Enabled::Yes);
    } else if (installedVersion == catalogueVersion) {
        states.show(Play, Enabled::Yes);
        states.show(Play2, Enabled::Yes);
        layoutButtons = 1;
    } else {
        states.show(Play, Enabled::Yes);
        states.show(Play2, Enabled::Yes);
        states.show(Update, Enabled::Yes);
    }
    states.applyWord(word);
    if (busy != Busy::Idle) {
        states.enabled[Update] = states.enabled[Download] = Enabled::No;
    }
    if (busy == Busy::SelectedClient) {
        states.enabled[Play] = states.enabled[Play2] = Enabled::No;
    }

    // Play sits on the right alone, or on the left beside Update.
    if (!installedVersion.isEmpty()) {
        // With something installed, exactly one of the two Play buttons shows: equal versions set
        // layoutButtons to 1 and leave Play, differing ones keep it at 2 and leave Play2.
        states.visible[Play] = layoutButtons == 1;
        states.visible[Play2] = layoutButtons == 2;
    }
    return states;
}

void ButtonStates::show(Button button, Enabled state)
{
    visible[button] = true;
    enabled[button] = state;
}

void ButtonStates::applyWord(const QString& word)
{
    if (word == QLatin1String("updateProgress")) {
        for (Enabled& state : enabled)
            state = Enabled::No;
    } else if (word == QLatin1String("updateFinished")) {
        enabled[Play] = enabled[Play2] = Enabled::Yes;
        enabled[Update] = enabled[Download] = Enabled::No;
    }
}
