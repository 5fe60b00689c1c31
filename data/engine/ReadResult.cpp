/*
 * Turns a failed read's error into words for the user: a short message when
 * FriendlyDatabaseMessage knows the cause, else a general one, plus a detail line with the
 * engine's codes. ShowReadFailure decides which of the two to show.
 */
#include "data/engine/ReadResult.h"

#include "data/MessageBoxes.h"
#include "data/engine/DatabaseError.h"

QString TReadFailure::Message() const {
    const QString friendly = FriendlyDatabaseMessage(Error);
    return friendly.isEmpty() ? QStringLiteral("数据库操作错误") : friendly;
}

QString TReadFailure::Detail() const {
    // The detail is empty when the short message already names the cause.
    if (!FriendlyDatabaseMessage(Error).isEmpty()) {
        return {};
    }
    if (IsServerErrorState(Error.nativeErrorCode())) {
        return QStringLiteral("TDatabaseError:ErrorCode: (%1)").arg(Error.nativeErrorCode()) +
               QLatin1Char('\t') + Error.text() + QLatin1Char('\r');
    }
    bool numeric = false;
    const int code = Error.nativeErrorCode().toInt(&numeric);
    if (!numeric) {
        return QStringLiteral("TDatabaseError:") + Error.text();
    }
    // A numeric code is listed whole, by its low byte, by the bits above it, and as given: 1555
    // gives " (1555,19,6,1555)".
    const QString codes = QStringLiteral(" (%1,%2,%3,%4)")
                              .arg(code)
                              .arg(code & 0xFF)
                              .arg(code >> 8)
                              .arg(Error.nativeErrorCode());
    return QStringLiteral("TDatabaseError:ErrorCode:") + codes + QLatin1Char('\t') + Error.text() +
           QLatin1Char('\r');
}

void ShowReadFailure(const TReadFailure& failure, QObject* owner) {
    bool numeric = false;
    failure.Error.nativeErrorCode().toInt(&numeric);
    // With no code of either kind there is no short message to give, so only the detail is shown,
    // as an error.
    if (!numeric && !IsServerErrorState(failure.Error.nativeErrorCode())) {
        // No engine code: only the engine's words say what happened.
        Error(failure.Detail(), owner);
        return;
    }
    Information(failure.Message(), owner);
    const QString detail = failure.Detail();
    if (!detail.isEmpty()) {
        Error(detail, owner);
    }
}
