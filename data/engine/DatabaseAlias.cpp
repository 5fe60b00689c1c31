/*
 * Converts the workstation's database alias to and from the text kept in the settings. Parse
 * treats a text as a server address only when it starts with the scheme and matches the server
 * form, and as a folder otherwise. ServerText and ParseServer mirror each other: each component is
 * percent-encoded on the way out and decoded on the way in.
 */
#include "data/engine/DatabaseAlias.h"

#include <QRegularExpression>
#include <QUrl>

#include "data/Settings.h"
#include "data/engine/PasswordFile.h"

namespace {
const QLatin1String Scheme("postgresql://");

// Every component percent-encoded, so that a socket folder, an address with
// colons or a name with an at sign reads back as it was.
QString Encoded(const QString& part) {
    // toPercentEncoding escapes every reserved character, so "a@b" becomes "a%40b" and never
    // breaks the pattern ParseServer matches.
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}
QString Decoded(const QString& part) {
    return QUrl::fromPercentEncoding(part.toLatin1());
}
}  // namespace

TDatabaseAlias TDatabaseAlias::OfFolder(const QString& folder) {
    TDatabaseAlias alias;
    alias.Folder = folder;
    return alias;
}

TDatabaseAlias TDatabaseAlias::OfServer(const TServerAddress& server) {
    TDatabaseAlias alias;
    alias.Kind = TKind::Server;
    alias.Server = server;
    return alias;
}

QString TDatabaseAlias::ServerText(const TServerAddress& server) {
    if (server.host.isEmpty() || server.database.isEmpty() || server.user.isEmpty()) {
        return {};
    }
    return Scheme + Encoded(server.user) + QLatin1Char('@') + Encoded(server.host) + QLatin1Char(':') +
           QString::number(server.port) + QLatin1Char('/') + Encoded(server.database);
}

std::optional<TServerAddress> TDatabaseAlias::ParseServer(const QString& text) {
    // Raw text only: the user has no '@' or '/', the host no ':' or '/', and the database no '/',
    // '?' or '#'. The port is optional; without it, the port keeps the value TServerAddress starts
    // with.
    static const QRegularExpression form(
        QStringLiteral("^postgresql://([^@/]+)@([^:/]+)(?::(\\d{1,5}))?/([^/?#]+)$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    TServerAddress server;
    server.user = Decoded(match.captured(1));
    server.host = Decoded(match.captured(2));
    if (const QString port = match.captured(3); !port.isEmpty()) {
        server.port = port.toInt();
        // Five digits still pass the pattern, so "99999" reaches this check and rejects the whole
        // text.
        if (server.port < 1 || server.port > 65535) {
            return std::nullopt;
        }
    }
    server.database = Decoded(match.captured(4));
    return server;
}

TDatabaseAlias TDatabaseAlias::Parse(const QString& text) {
    if (text.trimmed().startsWith(Scheme, Qt::CaseInsensitive)) {
        if (const std::optional<TServerAddress> server = ParseServer(text)) {
            return OfServer(*server);
        }
    }
    // The untrimmed text is kept as the folder.
    return OfFolder(text);
}

QString TDatabaseAlias::Text() const {
    return IsServer() ? ServerText(Server) : Folder;
}

TDatabaseAlias TDatabaseAlias::Current() {
    return Parse(ReadSetting(QLatin1String(SettingNames::DatabaseAlias)));
}

bool TDatabaseAlias::Save(const QString& password, QString* error) const {
    const QString text = Text();
    if (text.isEmpty()) {
        if (error) {
            *error = IsServer() ? QStringLiteral("服务器地址、数据库名称和用户名称都要填写。")
                                : QStringLiteral("请选择数据库所在的文件夹。");
        }
        return false;
    }
    // An empty password skips the password file.
    if (IsServer() && !password.isEmpty() &&
        !TPasswordFile::Store(TPasswordFile::Location(), Server, password, error)) {
        return false;
    }
    // A password already stored stays stored if this write fails.
    if (!WriteSettingQuietly(QLatin1String(SettingNames::DatabaseAlias), text)) {
        if (error)
            *error = QStringLiteral("不能写入本机的设置文件 ") + SettingsLocation();
        return false;
    }
    return true;
}
