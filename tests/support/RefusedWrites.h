#pragma once

#include <QString>

// Makes a table refuse an event (INSERT, UPDATE or DELETE) of the rows meeting
// a condition, as a write the database turns down does, on either edition:
// how a test makes a step in the middle of a flow fail. The condition reads
// the row as OLD.<column> (DELETE, UPDATE) or NEW.<column> (INSERT, UPDATE);
// empty: every row. The name names the refusal for AllowWrites.
bool RefuseWrites(const QString& name, const QString& event, const QString& table,
                  const QString& condition = {});
bool AllowWrites(const QString& name, const QString& table);
