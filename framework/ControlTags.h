#pragma once

// The behaviour classes a control, dataset or form carries in its "Tag"
// property, read by the state and colour passes of the base forms.
namespace TTag {

inline constexpr int None = 0;
inline constexpr int GridAlwaysEnabled = 1;      // a grid left enabled while a row is edited
inline constexpr int ReadOnly = 2;               // read-only in every state
inline constexpr int DisplayOnly = 3;            // read-only, display colour, no tab stop
inline constexpr int AuditDisplay = 4;           // read-only, no tab stop (the audit stamps)
inline constexpr int WhileBrowsing = 5;          // enabled only while browsing
inline constexpr int ButtonWhileBrowsing = 6;    // drop button usable only while browsing
inline constexpr int ReadOnlyWithButton = 7;     // read-only edit, drop button while browsing
inline constexpr int FormAtCorner = 10;          // a child window placed at the corner
inline constexpr int EnabledWhileBrowsing = 30;  // enabled only while browsing
inline constexpr int Untouched = 100;  // left alone by the passes; main menu: locked by the register
inline constexpr int LookupAlwaysWritable = 200;
inline constexpr int LockedWithNumbering = 300;  // main menu: locked while the register is open
// Controls of a second, detail-side data source carry the codes plus this.
inline constexpr int DetailOffset = 500;

}  // namespace TTag
