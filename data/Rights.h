#pragma once

#include <array>

#include <QString>

#include "data/engine/ReadResult.h"

// A user's rights for one function: one row of SYS_RIGHT_TABLE. A missing row
// grants nothing, to an administrator as to anyone.
enum TRightIndex {
    AddRight = 0,
    EditRight,
    DeleteRight,
    BrowseRight,
    PrintRight,
    VerifyRight,
    CurrencyRight
};
using TRights = std::array<bool, 7>;

class TRightsStore {
public:
    static const std::array<QString, 7>& ColumnNames();

    // 0 when the name is unknown; the failure when the tables cannot be read.
    static TRead<int> ReadComposeId(const QString& groupName);
    static TRead<int> ReadProgramId(const QString& functionName, int composeId);
    // 0 when the name is unknown or cannot be read.
    static int ComposeId(const QString& groupName);
    static int ProgramId(const QString& functionName, int composeId);

    // The rights, or why they cannot be read (and then nothing is granted).
    static TRead<TRights> ReadRights(const QString& groupName, const QString& functionName,
                                     const QString& userId);
    // Nothing is granted when the rights cannot be read.
    static TRights RightsOf(const QString& groupName, const QString& functionName, const QString& userId);
    static bool CanBrowse(const QString& groupName, const QString& functionName, const QString& userId);

    // The stored value of one right: "否" when there is no row or the value is empty.
    static TRead<QString> RightValue(const QString& userId, int composeId, int programId, int index);
    // As RightValue; a failed read grants nothing.
    static QString ReadRight(const QString& userId, int composeId, int programId, int index);
    static bool WriteRight(const QString& userId, int composeId, int programId, int index,
                           const QString& value);
};
