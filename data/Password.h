#pragma once

#include <QString>

// Passwords are kept as salted, slow hashes (PBKDF2-HMAC-SHA256) in the form
// "pbkdf2-sha256$<iterations>$<salt>$<hash>", never as typed.
class TPassword {
public:
    // Today's advice for PBKDF2-HMAC-SHA256.
    static constexpr int Iterations = 600000;

    static QString Hash(const QString& password);
    // A stored hash made with fewer rounds than today's: hash it anew once
    // its user has signed on with the password.
    static bool NeedsRehash(const QString& stored);
    static bool Verify(const QString& password, const QString& stored);
    static bool IsHashed(const QString& stored);
};
