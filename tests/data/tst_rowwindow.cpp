#include <QtTest>

#include "data/dataset/RowWindow.h"

using namespace Qt::StringLiterals;

namespace {

// A base of `count` rows numbered 0…count-1, read page by page; every read
// is recorded.
struct TFakeBase {
    int count = 0;
    bool failing = false;
    QList<int> reads;

    TRowWindow::TPageReader Reader() {
        return [this](int page) -> std::optional<QVector<TRow>> {
            reads.append(page);
            if (failing) {
                return std::nullopt;
            }
            QVector<TRow> rows;
            for (int i = page * TRowWindow::PageSize; i < count && i < (page + 1) * TRowWindow::PageSize;
                 ++i) {
                rows.append(TRow{QStringLiteral("B%1").arg(i)});
            }
            return rows;
        };
    }
};

TRow Written(const QString& name) {
    return TRow{name};
}

// What the window shows at each place, up to the first gap.
QStringList Shown(TRowWindow& window, int upTo) {
    QStringList names;
    for (int i = 0; i < upTo; ++i) {
        const TRow* row = window.RowAt(i);
        names.append(row ? row->at(0).toString() : QStringLiteral("-"));
    }
    return names;
}

}  // namespace

class TestRowWindow : public QObject {
    Q_OBJECT

private slots:
    // Where every row stands after rows were written or removed around the
    // base: written rows keep their place, the base closes up around them.
    void rowsStayWhereTheUserSawThem_data() {
        QTest::addColumn<int>("baseRows");
        QTest::addColumn<QString>("steps");  // p<pos>: base row at pos written; a: append; r<pos>: remove
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("knownCount");
        QTest::newRow("plain base") << 3 << u""_s << QStringList{u"B0"_s, u"B1"_s, u"B2"_s, u"-"_s} << 3;
        QTest::newRow("edited base row stays")
            << 3 << u"p1"_s << QStringList{u"B0"_s, u"W"_s, u"B2"_s, u"-"_s} << 3;
        QTest::newRow("appended row at the end")
            << 2 << u"a"_s << QStringList{u"B0"_s, u"B1"_s, u"N"_s, u"-"_s} << 3;
        QTest::newRow("removed base row closes up")
            << 3 << u"r0"_s << QStringList{u"B1"_s, u"B2"_s, u"-"_s, u"-"_s} << 2;
        QTest::newRow("removed pin moves later pins up")
            << 3 << u"p0,p2,r0"_s << QStringList{u"B1"_s, u"W"_s, u"-"_s, u"-"_s} << 2;
        QTest::newRow("edit after a removal")
            << 4 << u"r1,p1"_s << QStringList{u"B0"_s, u"W"_s, u"B3"_s, u"-"_s} << 3;
        QTest::newRow("empty base with an append") << 0 << u"a"_s << QStringList{u"N"_s, u"-"_s} << 1;
    }
    void rowsStayWhereTheUserSawThem() {
        QFETCH(int, baseRows);
        QFETCH(QString, steps);
        QFETCH(QStringList, shown);
        QFETCH(int, knownCount);
        TFakeBase base{baseRows};
        TRowWindow window;
        window.SetReader(base.Reader());
        QVERIFY(window.ReadPage(0));
        // The fake "database": a written base row leaves the base, a removed
        // one is gone from it.
        QStringList remaining;
        for (int i = 0; i < baseRows; ++i)
            remaining.append(QStringLiteral("B%1").arg(i));
        window.SetReader([&remaining](int page) -> std::optional<QVector<TRow>> {
            QVector<TRow> rows;
            for (int i = page * TRowWindow::PageSize;
                 i < remaining.size() && i < (page + 1) * TRowWindow::PageSize; ++i)
                rows.append(TRow{remaining.at(i)});
            return rows;
        });
        for (const QString& step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int position = step.mid(1).toInt();
            if (step.startsWith(QLatin1Char('p'))) {
                remaining.removeAll(window.RowAt(position)->at(0).toString());
                window.PinBaseRow(position, Written(QStringLiteral("W")));
            } else if (step.startsWith(QLatin1Char('a'))) {
                const int pin = window.AppendPending(window.KnownCount(), Written(QStringLiteral("N")));
                window.Pin(pin).pending = false;
            } else {
                if (window.PinIndexAt(position) < 0)
                    remaining.removeAll(window.RowAt(position)->at(0).toString());
                window.RemoveAt(position);
            }
        }
        QCOMPARE(Shown(window, shown.size()), shown);
        QCOMPARE(window.KnownCount(), knownCount);
    }

    // The base count is learnt from a short page; a full page leaves it open.
    void aShortPageTellsTheCount_data() {
        QTest::addColumn<int>("baseRows");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("short") << 7 << 7;
        QTest::newRow("exactly a page") << TRowWindow::PageSize << -1;
        QTest::newRow("more than a page") << TRowWindow::PageSize + 1 << -1;
    }
    void aShortPageTellsTheCount() {
        QFETCH(int, baseRows);
        QFETCH(int, count);
        TFakeBase base{baseRows};
        TRowWindow window;
        window.SetReader(base.Reader());
        QVERIFY(window.ReadPage(0));
        QCOMPARE(window.BaseCount(), count);
    }

    // Far rows are read by their page only, pages are kept up to the cache's
    // size, and a failed read shows no row instead of a wrong one.
    void pagesAreReadOnDemandAndBounded() {
        TFakeBase base{TRowWindow::PageSize * (TRowWindow::CachedPages + 5)};
        TRowWindow window;
        window.SetReader(base.Reader());
        QCOMPARE(window.RowAt(TRowWindow::PageSize * 3 + 7)->at(0).toString(),
                 QStringLiteral("B%1").arg(TRowWindow::PageSize * 3 + 7));
        QCOMPARE(base.reads, QList<int>{3});
        window.RowAt(TRowWindow::PageSize * 3);
        QCOMPARE(base.reads.size(), 1);
        for (int page = 0; page < TRowWindow::CachedPages + 5; ++page)
            window.RowAt(page * TRowWindow::PageSize);
        base.reads.clear();
        window.RowAt(0);  // the oldest page was let go
        QCOMPARE(base.reads, QList<int>{0});
        base.failing = true;
        window.ClearPages();
        QCOMPARE(window.RowAt(5), nullptr);
        QCOMPARE(window.RowAt(-1), nullptr);
    }

    // Rows a list wrote are kept packed; what the list shows of them, and
    // what a save compares and writes, is every value as it was, of its type,
    // with null and empty kept apart.
    void pinnedRowsKeepEveryValue_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no value") << QVariant();
        QTest::newRow("empty text column") << QVariant(QMetaType::fromType<QString>());
        QTest::newRow("empty number column") << QVariant(QMetaType::fromType<double>());
        QTest::newRow("empty whole-number column") << QVariant(QMetaType::fromType<qlonglong>());
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("number text") << QVariant(QStringLiteral("A150325090000"));
        QTest::newRow("accented") << QVariant(QStringLiteral("caf\u00e9"));
        QTest::newRow("chinese") << QVariant(QStringLiteral("关于档案工作的通知"));
        QTest::newRow("long text") << QVariant(QStringLiteral("卷").repeated(300));
        QTest::newRow("integer") << QVariant(qlonglong(-1234567890123LL));
        QTest::newRow("zero") << QVariant(0.0);
        QTest::newRow("decimal") << QVariant(3.25);
        QTest::newRow("flag") << QVariant(true);
        QTest::newRow("date") << QVariant(QDate(2015, 3, 25));
        QTest::newRow("int") << QVariant(7);
        QTest::newRow("bytes") << QVariant(QByteArray("\0\1\2", 3));
    }
    void pinnedRowsKeepEveryValue() {
        QFETCH(QVariant, value);
        TFakeBase base{2};
        TRowWindow window;
        window.SetReader(base.Reader());
        QVERIFY(window.ReadPage(0));
        // The value between neighbours, so a wrong length shows in them.
        const TRow written{QStringLiteral("前"), value, QStringLiteral("后"), value};
        window.PinBaseRow(1, written);
        const TRow* shown = window.RowAt(1);
        QVERIFY(shown);
        QCOMPARE(shown->size(), written.size());
        for (int column = 0; column < written.size(); ++column) {
            const QVariant& kept = shown->at(column);
            QCOMPARE(kept.typeId(), written[column].typeId());
            QCOMPARE(kept.isNull(), written[column].isNull());
            QCOMPARE(kept, written[column]);
            QCOMPARE(window.PinValue(0, column), written[column]);
            if (written[column].typeId() == QMetaType::QString) {
                QCOMPARE(kept.toString().isNull(), written[column].toString().isNull());
            }
        }
        QCOMPARE(window.PinValue(0, written.size()), QVariant());
        // A row written again shows its new values, not the ones unpacked before.
        window.SetPinRow(0, TRow{QStringLiteral("新"), value});
        QCOMPARE(window.RowAt(1)->at(0).toString(), QStringLiteral("新"));
        QCOMPARE(window.RowAt(1)->size(), 2);
        QCOMPARE(window.RowAt(0)->at(0).toString(), QStringLiteral("B0"));
        // A row being inserted starts with no value in any column.
        window.AppendPending(window.KnownCount(), TRow(3));
        const TRow* fresh = window.RowAt(window.KnownCount() - 1);
        QVERIFY(fresh);
        QCOMPARE(fresh->size(), 3);
        QVERIFY(std::none_of(fresh->begin(), fresh->end(), [](const QVariant& v) { return v.isValid(); }));
    }
};

QTEST_GUILESS_MAIN(TestRowWindow)
#include "tst_rowwindow.moc"
