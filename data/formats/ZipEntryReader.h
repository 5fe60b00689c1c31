#pragma once

#include <QByteArray>
#include <QString>

// Streams one entry of a zip archive (an Office package) at a time, so that a
// worksheet of hundreds of megabytes unpacked passes through a small buffer.
class TZipEntryReader {
public:
    TZipEntryReader() = default;
    ~TZipEntryReader();
    TZipEntryReader(const TZipEntryReader&) = delete;
    TZipEntryReader& operator=(const TZipEntryReader&) = delete;

    // False when the file is no zip archive (or its directory is damaged).
    bool Open(const QString& path);
    bool HasEntry(const QByteArray& name);
    // Makes the named entry the one Read() returns, closing the previous one.
    // Names are matched without regard to case, as packages require.
    bool OpenEntry(const QByteArray& name);
    // The entry was stored with zip's own password scheme.
    bool EntryEncrypted() const { return m_encrypted; }
    // Unpacked bytes into the buffer; 0 at the end of the entry, -1 when the
    // entry is damaged (unpacking failed or the checksum does not match).
    int Read(char* buffer, int size);
    // The unpacked size the archive states: a claim, not a fact.
    qint64 EntrySize() const { return m_entrySize; }
    // What may be set aside before unpacking the entry: the stated size, but
    // never more than its packed bytes, as far as the file really holds
    // them, could plainly unpack to.
    qint64 ReservableSize() const;
    qint64 EntryConsumed() const { return m_entryConsumed; }

private:
    void CloseEntry();

    void* m_zip = nullptr;
    bool m_entryOpen = false;
    bool m_encrypted = false;
    qint64 m_entrySize = 0;
    qint64 m_packedSize = 0;
    qint64 m_fileSize = 0;
    qint64 m_entryConsumed = 0;
};
