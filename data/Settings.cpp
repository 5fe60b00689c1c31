/*
 * Keeps named text settings in the user-scope store for this organisation and program. Each call
 * opens its own QSettings through Store, so nothing is shared between calls. Each operation has a
 * reporting form, which shows a message when the store cannot be opened or written, and a quiet
 * form that only returns the result.
 */
#include "data/Settings.h"

#include <memory>

#include <QSettings>

#include "data/MessageBoxes.h"

namespace {

// A fresh store object for each call; nothing is held open between calls.
std::unique_ptr<QSettings> Store() {
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("QDSOFTWARE"),
                                       QStringLiteral("QDArchives"));
}

void ReportOpenError() {
    Information(QStringLiteral("注册表打开错误"));
}

bool Write(const QString& name, const QString& text, bool report) {
    auto settings = Store();
    // The store must have opened and be writable before anything is set.
    bool ok = settings->status() == QSettings::NoError && settings->isWritable();
    if (ok) {
        settings->setValue(name, text);
        // Synced straight away so that the status afterwards tells whether the write reached the
        // store.
        settings->sync();
        ok = settings->status() == QSettings::NoError;
    }
    if (!ok && report) {
        ReportOpenError();
    }
    return ok;
}

// A name that is not there reads as empty, and so does an unopened store.
QString Read(const QString& name, bool report) {
    auto settings = Store();
    if (settings->status() != QSettings::NoError) {
        if (report)
            ReportOpenError();
        return {};
    }
    return settings->value(name).toString();
}

bool Remove(const QString& name, bool report) {
    auto settings = Store();
    bool ok = settings->status() == QSettings::NoError && settings->isWritable();
    if (ok) {
        settings->remove(name);
        settings->sync();
        ok = settings->status() == QSettings::NoError;
    }
    if (!ok && report) {
        ReportOpenError();
    }
    return ok;
}

}  // namespace

bool WriteSetting(const QString& name, const QString& text) {
    return Write(name, text, true);
}
QString ReadSetting(const QString& name) {
    return Read(name, true);
}
bool RemoveSetting(const QString& name) {
    return Remove(name, true);
}
bool WriteSettingQuietly(const QString& name, const QString& text) {
    return Write(name, text, false);
}
QString ReadSettingQuietly(const QString& name) {
    return Read(name, false);
}
bool RemoveSettingQuietly(const QString& name) {
    return Remove(name, false);
}

// The trimmed text, only when it parses as a 64-bit integer: " 42 " gives "42", while "4.2" gives
// empty.
QString ReadIntegerSetting(const QString& name) {
    const QString text = ReadSetting(name).trimmed();
    bool ok = false;
    text.toLongLong(&ok);
    return ok ? text : QString();
}

// Never reports; an unopened store counts as not having the name.
bool HasSetting(const QString& name) {
    auto settings = Store();
    return settings->status() == QSettings::NoError && settings->contains(name);
}

QString SettingsLocation() {
    return Store()->fileName();
}
