#pragma once

#include <QString>
#include <QStringView>

// How a cell's stored value reads as text, the same for every kind of
// spreadsheet file: numbers without exponents where a person would not write
// one, dates as yyyy-mm-dd.
class TSheetCellText {
public:
    // Whole numbers as their digits; others in the shortest form that reads
    // back to the same value.
    static QString Number(double value);
    // A serial day of the workbook's date system as yyyy-mm-dd, the time of
    // day dropped; empty for a serial that is no date a spreadsheet shows.
    static QString DateFromSerial(double serial, bool date1904);
    // The built-in number formats that show dates or times.
    static bool IsDateFormatId(int id);
    // A custom number format code that shows a date or a time.
    static bool IsDateFormatCode(QStringView code);
};
