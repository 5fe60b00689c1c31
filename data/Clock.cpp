/*
 * Keeps a replaceable source of "now" in a function-local static; Now uses it when set and the
 * system clock otherwise.
 */
#include "data/Clock.h"

namespace {
std::function<QDateTime()>& Source() {
    static std::function<QDateTime()> source;
    return source;
}
}  // namespace

QDateTime TClock::Now() {
    const auto& source = Source();
    return source ? source() : QDateTime::currentDateTime();
}

QDate TClock::Today() {
    return Now().date();
}

void TClock::SetSource(std::function<QDateTime()> source) {
    Source() = std::move(source);
}

void TClock::SetFixed(const QDateTime& moment) {
    // The moment is captured by value, so every later call to Now returns it until Reset or
    // SetSource.
    Source() = [moment] { return moment; };
}

void TClock::Reset() {
    Source() = nullptr;
}
