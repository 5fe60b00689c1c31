#pragma once

#include <QList>
#include <QString>

#include "data/engine/ReadResult.h"

// Who is signed on where, kept in the database so that every workstation of
// a server sees the others: a row from sign-on to sign-off, its time of the
// last sign of life renewed while the program runs. A row whose workstation
// has gone quiet longer than StaleSeconds (a program that was killed, a
// machine that lost power) no longer counts. Times are the database's clock.
class TSignOnRegister {
public:
    static constexpr int HeartbeatSeconds = 30;
    static constexpr int StaleSeconds = 120;

    struct TSignedOn {
        QString id;
        QString userId;
        QString userName;
        QString workstation;
        qint64 signedOnAt = 0;  // seconds since 1970, the database's clock
        qint64 lastSeenAt = 0;
    };

    // A new row for this workstation; its id, empty when it could not be written.
    static QString SignOn(const QString& userId, const QString& userName, const QString& workstation);
    // Renews the row's time; a row that was taken away (by a restore, or
    // counted stale and cleared) is written again. Whether the row is there.
    static bool Heartbeat(const QString& id, const QString& userId, const QString& userName,
                          const QString& workstation);
    static bool SignOff(const QString& id);
    // Everyone signed on but the row given (none: everyone), longest
    // signed-on first; rows gone stale are left out.
    static TRead<QList<TSignedOn>> Others(const QString& ownId);
    // One line a signed-on workstation, for telling the user who is on.
    static QString Describe(const QList<TSignedOn>& signedOn);
    // This machine's name as the others see it.
    static QString ThisWorkstation();
};
