#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

// Answers the modal dialogs a test brings up, from inside their own event
// loops: each new active modal widget goes to the next handler, in order. A
// modal widget with no handler left is recorded and rejected, so a test fails
// instead of hanging.
class ModalAnswerer
{
public:
    using Handler = std::function<void(QWidget*)>;

    ModalAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start();
    }
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    void then(Handler handler) { m_handlers.push_back(std::move(handler)); }
    int answered() const { return m_answered; }
    int pending() const { return int(m_handlers.size()); }
    QStringList unexpected() const { return m_unexpected; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (m_handlers.empty()) {
            m_unexpected << QString::fromLatin1(modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        Handler handler = std::move(m_handlers.front());
        m_handlers.pop_front();
        ++m_answered;
        handler(modal);
    }

    QTimer m_timer;
    std::deque<Handler> m_handlers;
    QPointer<QWidget> m_last;
    int m_answered = 0;
    QStringList m_unexpected;
};

#endif // MODALANSWERER_H
