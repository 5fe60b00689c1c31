#pragma once

#include <utility>

#include <QString>
#include <QtSql/QSqlError>

class QObject;

// Why a read failed: the engine's error and the statement it refused.
struct TReadFailure {
    QSqlError Error;
    QString Statement;

    // The short message of a known cause ("数据库文件是只读的…"), else the general one.
    QString Message() const;
    // The engine's own words with its code, for the error box behind the short message;
    // empty when the short message already says everything.
    QString Detail() const;
};

// What a read gives back: its value, or why there is none. Reads never throw;
// like a write's bool, the caller decides what a failure stops.
template <typename T>
class [[nodiscard]] TRead {
public:
    TRead(T value) : m_value(std::move(value)) {}  // NOLINT(google-explicit-constructor): a read that worked
    static TRead Failed(TReadFailure failure, T fallback = T{}) {
        TRead read(std::move(fallback));
        read.m_failure = std::move(failure);
        read.m_failed = true;
        return read;
    }

    bool Ok() const { return !m_failed; }
    explicit operator bool() const { return Ok(); }
    const T& Value() const { return m_value; }
    T& Value() { return m_value; }
    const T& operator*() const { return m_value; }
    T& operator*() { return m_value; }
    const T* operator->() const { return &m_value; }
    T* operator->() { return &m_value; }
    const TReadFailure& Failure() const { return m_failure; }

private:
    T m_value;
    TReadFailure m_failure;
    bool m_failed = false;
};

// How a window tells the user that a read failed: the short message as
// information, and for a cause without one the engine's words as an error.
void ShowReadFailure(const TReadFailure& failure, QObject* owner = nullptr);
