/*
 * Reads and writes a PostgreSQL client password file, one "host:port:database:user:password" line
 * per server, kept beside the settings file. Line builds an escaped line. Lookup compares the
 * first four unescaped fields, where "*" matches anything. Store rewrites the whole file with the
 * address's entry replaced or removed, through a private temporary file renamed over the old one.
 */
#include "data/engine/PasswordFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/Settings.h"

namespace {

// A colon or a backslash inside a field is escaped with a backslash.
QString Escaped(const QString& field) {
    QString text = field;
    // Backslashes are doubled before colons are escaped, so the backslashes added for colons are
    // not doubled too. For example, a:b\c becomes a\:b\\c.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return text;
}

// The fields of a line, split at the colons that are not escaped, with
// their escapes taken out.
QStringList Fields(const QString& line) {
    // Starts with one empty field, so a line with no colons gives a single field.
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A backslash takes the next character as it is; a backslash at the very end is kept.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            fields.last().append(line.at(++i));
        } else if (c == QLatin1Char(':') && fields.size() < 5) {
            fields.append(QString());
        } else {
            fields.last().append(c);
        }
    }
    return fields;
}

QString SystemError(const QString& what, const QString& file) {
    // errno is read here, so this must be called straight after the failing call.
    return QStringLiteral("%1 %2: %3").arg(what, file, QString::fromLocal8Bit(std::strerror(errno)));
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    // write may write only part of the bytes, so the loop carries on from where it stopped, and
    // retries when interrupted by a signal.
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

QString TPasswordFile::Location() {
    return QFileInfo(SettingsLocation()).absolutePath() + QStringLiteral("/QDArchives.pgpass");
}

QString TPasswordFile::Line(const TServerAddress& address, const QString& password) {
    // The library matches a socket folder by its name, except its own
    // default folder, which it matches as "localhost".
    const QString host =
        address.host == QLatin1String("/var/run/postgresql") ? QStringLiteral("localhost") : address.host;
    // For example, host db.local, port 5432, database qd, user admin and password p:w give
    // db.local:5432:qd:admin:p\:w.
    return QStringList{Escaped(host), QString::number(address.port), Escaped(address.database),
                       Escaped(address.user), Escaped(password)}
        .join(QLatin1Char(':'));
}

std::optional<QString> TPasswordFile::Lookup(const QString& file, const TServerAddress& address) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The wanted fields go through the same Line and Fields as the file, so both sides are
    // compared unescaped and with the same socket-folder mapping.
    const QStringList wanted = Fields(Line(address, QString()));
    for (const QString& line : QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = Fields(line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line);
        if (fields.size() != 5) {
            continue;
        }
        bool matches = true;
        for (int i = 0; i < 4 && matches; ++i) {
            matches = fields.at(i) == QLatin1String("*") || fields.at(i) == wanted.at(i);
        }
        if (matches) {
            // The first matching line wins.
            return fields.at(4);
        }
    }
    return std::nullopt;
}

bool TPasswordFile::Store(const QString& file, const TServerAddress& address, const QString& password,
                          QString* error) {
    // The line with an empty password ends at the final colon, so startsWith picks out every line
    // for this exact address, whatever its password. Empty lines are dropped along the way.
    const QString key = Line(address, QString());
    QStringList lines;
    if (QFile old(file); old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("不能读取口令文件 %1: %2").arg(file, old.errorString());
            return false;
        }
        for (const QString& line : QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'))) {
            if (!line.isEmpty() && !line.startsWith(key)) {
                lines.append(line);
            }
        }
    }
    // An empty password removes the address's entry and adds nothing.
    if (!password.isEmpty()) {
        lines.append(Line(address, password));
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("不能建立文件夹 ") + folder;
        return false;
    }
    // mkstemp makes the file with the owner's rights only, so nobody can
    // open it between its making and its first byte.
    QByteArray temporary = QFile::encodeName(file) + ".XXXXXX";
    // mkstemp replaces the Xs in temporary in place, so the later rename and unlink use the real
    // name.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        if (error)
            *error = SystemError(QStringLiteral("不能建立口令文件"), file);
        return false;
    }
    // Lines end with a newline; with no lines left, the file is written empty.
    const QByteArray text = lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + u'\n').toUtf8();
    // fsync puts the contents on disk before the rename makes them the file's.
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    if (!written && error) {
        *error = SystemError(QStringLiteral("不能写入口令文件"), file);
    }
    ::close(fd);
    // The temporary file sits in the same folder, so the rename swaps the files whole: a reader
    // sees either the old file or the new one.
    if (written && ::rename(temporary.constData(), QFile::encodeName(file).constData()) != 0) {
        written = false;
        if (error)
            *error = SystemError(QStringLiteral("不能写入口令文件"), file);
    }
    if (!written) {
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    if (const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
