/*
 * Turns an exception that escapes event delivery into a message box. TQDApplication::notify
 * catches whatever is thrown while an event is delivered and passes it on. HandleApplicationError
 * rethrows it to choose the message by its type.
 */
#include "app/ErrorHandler.h"

#include "data/MessageBoxes.h"
#include "data/engine/DatabaseError.h"

namespace {
bool& Suppressed() {
    static bool suppressed = false;
    return suppressed;
}
}  // namespace

void HandleApplicationError(QObject*, std::exception_ptr error) {
    // The flag is cleared on each call, so an earlier error never hides this one's technical box.
    Suppressed() = false;
    try {
        std::rethrow_exception(error);
    } catch (const TDatabaseError& database) {
        bool numeric = false;
        // A native code that is not a number gets only the database message, with no friendly
        // text.
        const int code = database.NativeCode().toInt(&numeric);
        if (!numeric) {
            Error(QStringLiteral("TDatabaseError:") + database.Message());
            return;
        }
        // The detail holds the code in decimal, its low byte, the code shifted right by 8, and the
        // raw text. For example, 1062 gives 1062, 38 and 4.
        const QString detail = QStringLiteral("ErrorCode:") + QStringLiteral(" (%1,%2,%3,%4)")
                                                                  .arg(code)
                                                                  .arg(code & 0xFF)
                                                                  .arg(code >> 8)
                                                                  .arg(database.NativeCode());
        const QString friendly = FriendlyDatabaseMessage(code);
        // With friendly text, the technical box is skipped. Otherwise a generic notice is shown
        // first, then the technical box.
        if (!friendly.isEmpty()) {
            Information(friendly);
            Suppressed() = true;
        } else {
            Information(QStringLiteral("数据库操作错误"));
        }
        if (!Suppressed()) {
            Error(QStringLiteral("TDatabaseError:") + detail + QLatin1Char('\t') + database.Message() +
                  QLatin1Char('\r'));
        }
    } catch (const std::exception& other) {
        Error(QStringLiteral("Exception:") + QString::fromLocal8Bit(other.what()));
    } catch (...) {
        Error(QStringLiteral("Exception:"));
    }
}

TQDApplication::TQDApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQDApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleApplicationError(receiver, std::current_exception());
        // Returning false reports the event as unhandled; the program keeps running.
        return false;
    }
}
