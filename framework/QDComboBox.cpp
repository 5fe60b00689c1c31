/*
 * Combo box given focus colours and the None tag, so ApplyTheme gives it the browse colour.
 */
#include "framework/QDComboBox.h"

#include "framework/ControlTags.h"
#include "framework/FocusColors.h"

TQDComboBox::TQDComboBox(QWidget* parent) : QComboBox(parent), m_colors(new TFocusColors(this)) {
    setProperty("Tag", TTag::None);
}
