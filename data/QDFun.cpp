/*
 * Helpers for number parsing, decimal rounding under the Chinese rounding modes, amounts in
 * capital numerals, string pieces, and file work on view folders, copies and leftover files.
 * Rounding goes through DecimalUnits, which turns a double into an exact integer count of its last
 * decimal place using 15 significant digits, and FormatUnits, which writes that count back as
 * text. RoundText and AmountInCapitals fall back to QString::number when DecimalUnits refuses a
 * value.
 */
#include "data/QDFun.h"

#include <cmath>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>

#include "data/MessageBoxes.h"
#include "data/engine/SqlHelpers.h"

// One leading ￥ or ¥ sign, every comma and the surrounding spaces are dropped before a C-locale
// read, so " ￥1,234.5 " gives 1234.5. Anything unreadable, infinite or NaN gives 0.
double ParseNumber(const QString& text) {
    QString rest = text.trimmed();
    if (rest.startsWith(QChar(0xFFE5)) || rest.startsWith(QChar(0x00A5))) {
        rest.remove(0, 1);
    }
    rest.remove(QLatin1Char(','));
    rest = rest.trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(rest, &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

namespace QDFun {

namespace {

__int128 Pow10(int n) {
    __int128 p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

// Integer division rounding half away from zero.
__int128 DivideRounded(__int128 value, __int128 divisor) {
    const bool negative = value < 0;
    const __int128 magnitude = negative ? -value : value;
    __int128 quotient = magnitude / divisor;
    // The remainder is doubled and compared with the divisor. For 125 / 10 the remainder is 5, and
    // 10 >= 10, so the result is 13; -125 gives -13.
    if ((magnitude % divisor) * 2 >= divisor) {
        ++quotient;
    }
    return negative ? -quotient : quotient;
}

}  // namespace

// Example with 2 decimals: 1.005 prints as 1.00500000000000e+00, so M is 100500000000000 and the
// scale is -12. Then 100500000000000 / 10^12 = 100.5, which rounds to 101 units, that is 1.01.
bool DecimalUnits(double value, int decimals, __int128* units) {
    if (!std::isfinite(value)) {
        return false;
    }
    // The value's decimal digits as the user typed them: 15 significant digits
    // give back 1.005 for 1.005, which binary rounding would treat as 1.00499…
    const QString text = QString::number(value, 'e', 14);  // d.ddddddddddddddde±x
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString mantissa = text.left(e);
    const int exponent = text.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith(QLatin1Char('-'));
    if (negative) {
        mantissa.remove(0, 1);
    }
    mantissa.remove(QLatin1Char('.'));
    // mantissa holds 15 digits d0 d1 … with value d0.d1… × 10^exponent, i.e. the
    // integer M × 10^(exponent - 14).
    const int scale = exponent - 14 + decimals;  // units = M × 10^scale
    // M is below 10^15, so with a scale of at most 20 the product stays below 10^35 and fits in
    // __int128. Larger scales are refused.
    if (scale > 20) {
        return false;
    }
    const __int128 digits = mantissa.toLongLong();
    __int128 result =
        scale >= 0 ? digits * Pow10(scale) : (scale < -18 ? 0 : DivideRounded(digits, Pow10(-scale)));
    *units = negative ? -result : result;
    return true;
}

// Writes the digits, pads with zeros until one digit precedes the point, then inserts the point
// that many places from the right. Units 5 with 2 decimals goes "5", "005", "0.05".
QString FormatUnits(__int128 units, int decimals) {
    const bool negative = units < 0;
    __int128 magnitude = negative ? -units : units;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    if (decimals > 0) {
        while (digits.size() <= decimals) {
            digits.prepend(QLatin1Char('0'));
        }
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    }
    if (negative && digits.contains(QRegularExpression(QStringLiteral("[1-9]")))) {
        digits.prepend(QLatin1Char('-'));
    }
    return digits;
}

// Decimals outside 0-9 become 0. Any mode other than the four named ones rounds half away from
// zero, so 2.345 with 2 decimals gives 2.35.
QString RoundText(int decimals, const QString& mode, double value) {
    if (decimals < 0 || decimals > 9) {
        decimals = 0;
    }
    int adjust = 0;
    bool shifted = true;
    if (mode == QStringLiteral("五舍六入")) {
        adjust = -1;
    } else if (mode == QStringLiteral("三舍四入")) {
        adjust = 1;
    } else if (mode == QStringLiteral("二舍三入")) {
        adjust = 2;
    } else if (mode == QStringLiteral("一舍二入")) {
        adjust = 3;
    } else {
        shifted = false;
    }
    __int128 units = 0;
    QString text;
    // Under 三舍四入 adjust is +1: 1.24 gives 124 + 1 = 125, which rounds to 13, that is 1.3, while
    // 1.23 gives 124 and so 1.2.
    if (shifted && DecimalUnits(value, decimals + 1, &units)) {
        // One decimal more, moved by whole units of that last place, then
        // rounded ordinarily: 1.25 - 0.01 = 1.24 rounds to 1.2 under 五舍六入.
        text = FormatUnits(DivideRounded(units + adjust, 10), decimals);
    } else if (!shifted && DecimalUnits(value, decimals, &units)) {
        text = FormatUnits(units, decimals);
    } else {
        text = QString::number(value, 'f', decimals);
    }
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("0") : text;
}

namespace {

const QString& Digit(QChar c) {
    static const QString digits[] = {QStringLiteral("零"), QStringLiteral("壹"), QStringLiteral("贰"),
                                     QStringLiteral("叁"), QStringLiteral("肆"), QStringLiteral("伍"),
                                     QStringLiteral("陆"), QStringLiteral("柒"), QStringLiteral("捌"),
                                     QStringLiteral("玖")};
    return digits[c.digitValue()];
}

// One group of up to four digits. Missing leading digits of a short leading
// group are absent, not zero, so they bring no 零.
QString GroupWords(const QString& group) {
    const QString thousand = QStringLiteral("仟"), hundred = QStringLiteral("佰"), ten = QStringLiteral("拾"),
                  zero = QStringLiteral("零");
    const qsizetype n = group.size();
    auto d = [&](int fromRight) { return group.at(n - 1 - fromRight); };
    auto nz = [&](int fromRight) { return fromRight < n && d(fromRight) != QLatin1Char('0'); };
    const bool hasTh = n >= 4, hasH = n >= 3, hasT = n >= 2;
    // th, h, t and u tell whether the thousands, hundreds, tens and units digit exists and is not
    // 0. An empty group or "0" gives no words.
    const bool th = hasTh && nz(3), h = hasH && nz(2), t = hasT && nz(1), u = nz(0);

    if (!hasH) {  // one or two digits
        QString words;
        if (t) {
            words += Digit(d(1)) + ten;
        }
        if (u) {
            words += Digit(d(0));
        }
        return words;
    }
    QString words;
    if (th) {
        words += Digit(d(3)) + thousand;
    }
    if (h) {
        // The one row that opens with 零 although the hundreds are written:
        // a full group 0 h t u.
        if (!th && hasTh && t && u) {
            words += zero;
        }
        words += Digit(d(2)) + hundred;
        if (t) {
            words += Digit(d(1)) + ten;
            if (u)
                words += Digit(d(0));
        } else if (u) {
            words += zero + Digit(d(0));
        }
    } else if (t) {
        // These are the cases where the hundreds digit is 0 but the tens are set: 1050 gives
        // 壹仟零伍拾, and 0051 gives 零伍拾壹.
        words += zero + Digit(d(1)) + ten;
        if (u)
            words += Digit(d(0));
    } else if (u) {
        words += zero + Digit(d(0));
    }
    return words;
}

bool AllZero(const QString& digits) {
    for (QChar c : digits) {
        if (c != QLatin1Char('0'))
            return false;
    }
    return true;
}

}  // namespace

// The sign is taken off and written as 负, then the rest is read and formatted with two decimals.
// Example: 12345.6 becomes 12345.60. The yuan digits read 壹万贰仟叁佰肆拾伍 and .60 reads 陆角, giving
// 壹万贰仟叁佰肆拾伍元陆角整.
QString AmountInCapitals(const QString& input) {
    QString text = input.trimmed();
    if (text.isEmpty()) {
        text = QStringLiteral("0");
    }
    QString prefix;
    if (text.startsWith(QLatin1Char('-'))) {
        text.remove(0, 1);
        prefix = QStringLiteral("负");
    }
    const double value = ParseNumber(text);
    __int128 units = 0;
    const QString formatted =
        DecimalUnits(value, 2, &units) ? FormatUnits(units, 2).trimmed() : QString::number(value, 'f', 2);
    const qsizetype point = formatted.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? formatted : formatted.left(point);
    const QString fraction = point < 0 ? QString() : formatted.mid(point);
    integer.remove(QLatin1Char('-'));

    QString integerWords;
    // More than twelve yuan digits means an amount of 10^12 or more, beyond the three groups
    // written here.
    if (integer.size() > 12) {
        // Jiao and fen alone would read as a small sum; an amount that cannot be
        // written gives no words at all.
        Information(QStringLiteral("所处理数据超出范围!"));
        return {};
    }
    if (integer.size() <= 4) {
        integerWords = GroupWords(integer);
    } else if (integer.size() <= 8) {
        const qsizetype lead = integer.size() - 4;
        // A last group with leading zeros brings its own 零, so 10005 gives 壹万零伍.
        integerWords = GroupWords(integer.left(lead)) + QStringLiteral("万") + GroupWords(integer.mid(lead));
    } else {
        const qsizetype lead = integer.size() - 8;
        const QString middle = integer.mid(lead, 4), last = integer.mid(lead + 4);
        integerWords = GroupWords(integer.left(lead)) + QStringLiteral("亿");
        if (!AllZero(middle)) {
            integerWords += GroupWords(middle) + QStringLiteral("万") + GroupWords(last);
        } else {
            // An empty ten-thousands group still needs its 零 before the units.
            QString lastWords = GroupWords(last);
            // For 100003050 the middle group is 0000 and the last is 3050, which reads 叁仟零伍拾, so
            // the result is 壹亿零叁仟零伍拾. For 100000005, GroupWords already gives 零伍.
            if (!lastWords.isEmpty() && !lastWords.startsWith(QStringLiteral("零"))) {
                lastWords.prepend(QStringLiteral("零"));
            }
            integerWords += lastWords;
        }
    }

    QString fractionWords;
    // .05 gives 零伍分, .50 gives 伍角 and .56 gives 伍角陆分.
    if (fraction.size() == 3 && fraction != QStringLiteral(".00")) {
        const QChar jiao = fraction.at(1), fen = fraction.at(2);
        if (jiao == QLatin1Char('0')) {
            fractionWords = QStringLiteral("零") + Digit(fen) + QStringLiteral("分");
        } else if (fen == QLatin1Char('0')) {
            fractionWords = Digit(jiao) + QStringLiteral("角");
        } else {
            fractionWords = Digit(jiao) + QStringLiteral("角") + Digit(fen) + QStringLiteral("分");
        }
    }
    // A zero amount gives empty text, and so does blank or unreadable input, which ParseNumber
    // reads as 0.
    if (AllZero(integer) && (fraction.isEmpty() || fraction == QStringLiteral(".00"))) {
        return {};
    }
    QString body = integerWords + QStringLiteral("元") + fractionWords;
    // A sum below one yuan has no yuan word, also after the minus sign.
    if (body.startsWith(QStringLiteral("元"))) {
        body.remove(0, 1);
    }
    QString result = prefix + body;
    // 整 closes whole-yuan amounts and those that end in 角.
    if (!result.contains(QStringLiteral("分"))) {
        result += QStringLiteral("整");
    }
    return result;
}

QString PadLeft(const QString& text, int n) {
    const QString padded = QStringLiteral("000000000") + text;
    // At most nine zeros are added, and the last n characters are kept. PadLeft("42", 4) gives
    // 0042, PadLeft("12345", 3) gives 345, and a negative n gives empty text.
    return n >= padded.size() ? padded : padded.right(qMax(0, n));
}

// Pieces are counted from 0: Piece("a|b|c", "|", 1) gives b, and n = 5 gives empty text. A
// negative n gives the text after the last separator, c here.
QString Piece(const QString& text, const QString& separator, int n) {
    if (separator.isEmpty()) {
        return n == 0 ? text : QString();
    }
    if (n < 0) {
        const qsizetype last = text.lastIndexOf(separator);
        return last < 0 ? QString() : text.mid(last + separator.size());
    }
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype found = text.indexOf(separator, start);
        if (found < 0) {
            return {};
        }
        start = found + separator.size();
    }
    const qsizetype end = text.indexOf(separator, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

bool IsFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString TempFolder() {
    return QDir::tempPath().left(255);
}

QString ViewFolderTemplate() {
    return TempFolder() + QStringLiteral("/QDArchives-XXXXXX");
}

QString ViewFolderLockName() {
    return QStringLiteral(".lock");
}

// Returns how many view folders in the temporary folder were removed. The folder to keep, folders
// of other users and folders whose lock is held are left in place.
int RemoveStaleViewFolders(const QString& keep) {
    int removed = 0;
    const QFileInfoList found =
        QDir(TempFolder())
            .entryInfoList({QStringLiteral("QDArchives-*")},
                           QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : found) {
        // Another user's folder is not ours to judge, even where we could.
        if (folder.absoluteFilePath() == QFileInfo(keep).absoluteFilePath() ||
            folder.ownerId() != ::getuid()) {
            continue;
        }
        QLockFile lock(folder.absoluteFilePath() + QLatin1Char('/') + ViewFolderLockName());
        lock.setStaleLockTime(0);
        // The lock is taken only as a test and released at once. Removing the folder afterwards
        // removes the lock file too.
        if (!lock.tryLock(0)) {
            continue;  // a running copy still shows files from it
        }
        lock.unlock();
        if (QDir(folder.absoluteFilePath()).removeRecursively()) {
            ++removed;
        }
    }
    return removed;
}

namespace {

bool CopyOneFile(const QString& source, const QString& target) {
    const QFileInfo targetInfo(target);
    if (!QDir().mkpath(targetInfo.absolutePath())) {
        return false;
    }
    // QFile::copy does not replace an existing file, so the old target is removed first.
    if (targetInfo.exists() && !QFile::remove(target)) {
        return false;
    }
    return QFile::copy(source, target) && SyncFile(target) && SyncFolder(targetInfo.absolutePath());
}

bool CopyFolder(const QString& source, const QString& target) {
    if (!QDir().mkpath(target) || !SyncFolder(QFileInfo(target).absolutePath())) {
        return false;
    }
    bool ok = true;
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString destination = target + QLatin1Char('/') + info.fileName();
        // The copy runs before && ok, so one failure does not stop the remaining entries. The
        // result is false if any entry failed.
        ok = (info.isDir() ? CopyFolder(info.filePath(), destination)
                           : CopyOneFile(info.filePath(), destination)) &&
             ok;
    }
    return ok;
}

}  // namespace

// A name with * or ? copies every match into the target folder, and a folder is copied whole to
// the target. A file goes to the target, or into it when the target is a folder. Other sources
// give false.
bool CopyFiles(const QString& source, const QString& target) {
    if (source.isEmpty() || target.isEmpty()) {
        return false;
    }
    const QFileInfo info(source);
    const QString name = info.fileName();
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        const QFileInfoList matches =
            QDir(info.absolutePath()).entryInfoList({name}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        if (!QDir().mkpath(target)) {
            return false;
        }
        bool ok = true;
        for (const QFileInfo& match : matches) {
            const QString destination = target + QLatin1Char('/') + match.fileName();
            ok = (match.isDir() ? CopyFolder(match.filePath(), destination)
                                : CopyOneFile(match.filePath(), destination)) &&
                 ok;
        }
        return ok;
    }
    if (info.isDir()) {
        // The check compares absolute paths plus a slash, so copying /a into /a/b is refused while
        // /a into /ab is allowed.
        if (QFileInfo(target).absoluteFilePath().startsWith(info.absoluteFilePath() + QLatin1Char('/'))) {
            return false;  // a folder cannot be copied into itself
        }
        return CopyFolder(info.absoluteFilePath(), target);
    }
    if (!info.isFile()) {
        return false;
    }
    const QFileInfo targetInfo(target);
    return CopyOneFile(source, targetInfo.isDir() ? target + QLatin1Char('/') + name : target);
}

namespace {
const QString LeftoverPrefix = QStringLiteral("~QDArchives-");
const QString LeftoverSuffix = QStringLiteral(".tmp");
}  // namespace

// Names have the form ~QDArchives-<purpose>.tmp, which is the pattern DeleteTableFiles removes.
QString LeftoverFileName(const QString& purpose) {
    return LeftoverPrefix + purpose + LeftoverSuffix;
}

// Removes the files and folders of that pattern and returns how many went. An empty or missing
// folder gives 0, and an entry that cannot be removed is not counted.
int DeleteTableFiles(const QString& folder) {
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        return 0;
    }
    int removed = 0;
    const QFileInfoList leftovers =
        dir.entryInfoList({LeftoverPrefix + QLatin1Char('*') + LeftoverSuffix},
                          QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& leftover : leftovers) {
        const bool ok = leftover.isDir() ? QDir(leftover.filePath()).removeRecursively()
                                         : QFile::remove(leftover.filePath());
        removed += ok ? 1 : 0;
    }
    return removed;
}

}  // namespace QDFun
