#pragma once

class QWidget;
class TQDQuery;

enum class TVolumeStep { First, Prior, Next, Last };

// Moves the volume register's list for a window that works on its current
// volume (items, lendings): true when it moved; past the ends it says
// "已到第一个纪录" or "已到最后一个纪录" and stays; without volumes nothing.
bool StepVolume(TQDQuery* volumes, TVolumeStep step, QWidget* owner);
