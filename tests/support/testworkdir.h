#ifndef TESTWORKDIR_H
#define TESTWORKDIR_H

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh, empty working directory for the lifetime of the object. The
// launcher reads and writes relative to its working directory, so every test
// that builds the window or touches files runs inside one of these.
class TestWorkDir
{
public:
    TestWorkDir() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~TestWorkDir() { QDir::setCurrent(m_previous); }
    TestWorkDir(const TestWorkDir&) = delete;
    TestWorkDir& operator=(const TestWorkDir&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Writes a file relative to the working directory, creating its folders.
    bool write(const QString& name, const QByteArray& content) const;
    QByteArray read(const QString& name) const;

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

#endif // TESTWORKDIR_H
