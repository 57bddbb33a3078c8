#ifndef TEXTPROGRESSBAR_H
#define TEXTPROGRESSBAR_H

#include <QString>
#include <QtGlobal>

// Turns the byte counts of a running download and a speed text into a
// progress line for the console and a progress text for the window.
class TextProgressBar
{
public:
    // Ends the current console line and starts over.
    void clear();
    // Counts one step and prints the console line.
    void update();

    void setMessage(const QString& message);
    void setStatus(qint64 value, qint64 maximum);

    // The window text; does not count a step.
    QString getMessage() const;
    // What update() prints, for the current state.
    QString getLine() const;
    // 0 to 100 with a known total, 0 without one.
    int getProgress() const;

    QString message;
    qint64 value = 0;
    qint64 maximum = -1; // 0 or less: no total known
    int iteration = 0;

private:
    bool hasTotal() const { return maximum > 0; }
    int percent() const;
    QString movingMarker() const;
};

#endif // TEXTPROGRESSBAR_H
