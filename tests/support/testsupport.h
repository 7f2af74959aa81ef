#pragma once

// Small helpers shared by the tests: pictures made in code and snapshots of
// folders to prove that nothing changed.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace velloran::test {

// A picture of one colour.
QImage solid(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32);

// A picture whose every pixel differs from its neighbours, for checks that
// pixels came from the right place.
QImage gradient(int width, int height);

// Every file below `folder` (relative path -> bytes), folders marked with a
// trailing '/', for before/after comparisons.
QMap<QString, QByteArray> snapshot(const QString &folder);

// Writes bytes to a file, creating its folder; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);

// Starts a program and waits until it runs. Under Wine a start now and then
// fails for no reason of the program's (the process is never created); such
// a start is tried again, twice at most. Whether the program runs.
bool start(QProcess &process, const QString &program, const QStringList &arguments);

// Makes a file unreadable to this program for as long as the object lives:
// on Windows by holding it open without sharing it, as another program may;
// elsewhere by taking away its permissions (which do not keep root out:
// unreadable() tells whether it worked).
class UnreadableFile
{
public:
    explicit UnreadableFile(const QString &path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

    bool unreadable() const;

private:
    QString m_path;
    qintptr m_handle = -1;
};

} // namespace velloran::test
