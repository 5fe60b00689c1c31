// Any bytes handed to the template stream reader: it must load a page or
// refuse, never crash or hang, and what it loads must save and load again.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QGuiApplication>

#include "reports/ReportModel.h"
#include "reports/ReportStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_reportstream";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TReportPage page;
    if (TReportStream::Load(bytes, page) != TReportStream::TError::None) {
        return 0;
    }
    TReportStream::TError error = TReportStream::TError::None;
    const QByteArray saved = TReportStream::Save(page, &error);
    if (error == TReportStream::TError::None) {
        TReportPage again;
        if (TReportStream::Load(saved, again) != TReportStream::TError::None) {
            __builtin_trap();
        }
    }
    return 0;
}
