/*
 * Steps a volume list to its first, last, previous or next row; an inactive or empty list is
 * refused, and at either end the user is told.
 */
#include "records/VolumeSteps.h"

#include <QWidget>

#include "data/MessageBoxes.h"
#include "data/dataset/QDQuery.h"

bool StepVolume(TQDQuery* volumes, TVolumeStep step, QWidget* owner) {
    if (!volumes || !volumes->Active() || volumes->IsEmpty()) {
        return false;
    }
    switch (step) {
        case TVolumeStep::First:
            volumes->First();
            return true;
        case TVolumeStep::Last:
            volumes->Last();
            return true;
        case TVolumeStep::Prior:
            // A record number of zero or below is taken to mean the list is already on its first
            // row.
            if (volumes->RecNo() <= 0) {
                Information(QStringLiteral("已到第一个纪录"), owner);
                return false;
            }
            volumes->Prior();
            return true;
        case TVolumeStep::Next: {
            // The end is found by Next leaving the record number unchanged, not by comparing it
            // with a row count.
            const int before = volumes->RecNo();
            volumes->Next();
            if (volumes->RecNo() == before) {
                Information(QStringLiteral("已到最后一个纪录"), owner);
                return false;
            }
            return true;
        }
    }
    return false;
}
