#include "testform.h"

#include "qgraphicsgloweffect.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <algorithm>

// Hover and press feedback on the watched buttons.

namespace {

// Where the feedback of one watched button shows.
struct FeedbackTargets
{
    QString glow;      // glows while the pointer is over the button
    QStringList clear; // loses its effect when the pointer leaves
    QString dim;       // dimmed while a mouse button is held on the button
    bool onlyWhileEnabled = false;
};

FeedbackTargets feedbackTargets(const QString& button)
{
    // The big and medium news tiles glow on their description line, the
    // small ones on their title; leaving a tile clears both lines. The three
    // window buttons are transparent click areas over the glyphs that show
    // their feedback.
    static const QHash<QString, FeedbackTargets> elsewhere{
        {"btnNewsBig", {"subtitleNewsBig", {"titleNewsBig", "subtitleNewsBig"}, "btnNewsBig"}},
        {"btnNewsMedium1",
         {"subtitleNewsMedium1", {"titleNewsMedium1", "subtitleNewsMedium1"}, "btnNewsMedium1"}},
        {"btnNewsMedium2",
         {"subtitleNewsMedium2", {"titleNewsMedium2", "subtitleNewsMedium2"}, "btnNewsMedium2"}},
        {"btnNewsSmall1",
         {"titleNewsSmall1", {"titleNewsSmall1", "subtitleNewsSmall1"}, "btnNewsSmall1"}},
        {"btnNewsSmall2",
         {"titleNewsSmall2", {"titleNewsSmall2", "subtitleNewsSmall2"}, "btnNewsSmall2"}},
        {"btnNewsSmall3",
         {"titleNewsSmall3", {"titleNewsSmall3", "subtitleNewsSmall3"}, "btnNewsSmall3"}},
        {"btnClose", {"btnClose_", {"btnClose_"}, "btnClose_"}},
        {"btnFullscreen", {"btnFullscreen_", {"btnFullscreen_"}, "btnFullscreen_"}},
        {"btnMinimize", {"btnMinimize_", {"btnMinimize_"}, "btnMinimize_"}},
        // Play and Update show no feedback while they cannot be used.
        {"btnPlay", {"btnPlay", {"btnPlay"}, "btnPlay", true}},
        {"btnUpdate", {"btnUpdate", {"btnUpdate"}, "btnUpdate", true}},
    };
    return elsewhere.value(button, FeedbackTargets{button, {button}, button});
}

QGraphicsEffect* newGlow()
{
    auto* glow = new QGraphicsGlowEffect;
    glow->setStrength(1);
    glow->setBlurRadius(4);
    return glow;
}

QGraphicsEffect* newDimming()
{
    auto* dimming = new QGraphicsOpacityEffect;
    dimming->setOpacity(0.85);
    return dimming;
}

} // namespace

// Only adds and removes effects: every event still reaches its button.
bool testform::eventFilter(QObject* obj, QEvent* event)
{
    if (isWatchedButton(obj))
        showFeedback(static_cast<QWidget*>(obj), event->type());
    return QObject::eventFilter(obj, event);
}

bool testform::isWatchedButton(const QObject* obj) const
{
    QObject* const* end = btn_list + numButtonsList;
    return std::find(btn_list, end, obj) != end;
}

void testform::showFeedback(QWidget* button, int eventType)
{
    const FeedbackTargets targets = feedbackTargets(button->objectName());
    const bool allowed = !targets.onlyWhileEnabled || button->isEnabled();
    switch (eventType) {
    case QEvent::Enter:
        if (allowed)
            setEffectOn(targets.glow, newGlow());
        break;
    case QEvent::Leave:
        for (const QString& name : targets.clear)
            setEffectOn(name, nullptr);
        break;
    case QEvent::MouseButtonPress:
        if (allowed)
            setEffectOn(targets.dim, newDimming());
        break;
    case QEvent::MouseButtonRelease:
        setEffectOn(targets.dim, nullptr);
        break;
    default:
        break;
    }
}

// The widget takes the effect over and deletes the one it held before.
void testform::setEffectOn(const QString& name, QGraphicsEffect* effect)
{
    QWidget* target = findChild<QWidget*>(name);
    if (target)
        target->setGraphicsEffect(effect);
    else
        delete effect;
}
