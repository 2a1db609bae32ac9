#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

namespace brevanta {

// An X server of the test's own, so the program's windows can be seen from outside.
class VirtualDisplay final
{
public:
    bool start()
    {
        using namespace Qt::StringLiterals;
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty()
            || QStandardPaths::findExecutable(u"xwininfo"_s).isEmpty())
            return false;
        // The server picks a free display and writes its number to the given descriptor.
        m_server.start(u"Xvfb"_s,
                       {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1024x768x24"_s, u"-nolisten"_s, u"tcp"_s});
        if (!m_server.waitForStarted())
            return false;
        while (!m_server.canReadLine()) {
            if (!m_server.waitForReadyRead(30000))
                return false;
        }
        m_name = u':' + QString::fromLatin1(m_server.readLine().trimmed());
        return true;
    }

    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished();
    }

    QString name() const { return m_name; }

    // The names of the windows on the display.
    QString windowNames() const
    {
        using namespace Qt::StringLiterals;
        QProcess info;
        info.start(u"xwininfo"_s, {u"-display"_s, m_name, u"-root"_s, u"-tree"_s});
        info.waitForFinished(10000);
        return QString::fromUtf8(info.readAllStandardOutput());
    }

    // True when one of the program's own windows has exactly this title, as the window system
    // was given it; the toolkit's hidden helper windows do not count.
    bool shows(const QString &title) const
    {
        using namespace Qt::StringLiterals;
        const QRegularExpression window(u'"' + QRegularExpression::escape(title) + u"\": \\(\"brevanta\""_s);
        return windowNames().contains(window);
    }

    // Ends the server at once, as a display that goes away mid-session.
    void kill()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace brevanta
