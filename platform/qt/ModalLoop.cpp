/*
 * Blocks, handling Qt events, until the predicate says it is finished.
 */
#include "platform/qt/ModalLoop.h"

#include <QCoreApplication>
#include <QEventLoop>

void RunModalLoop(const std::function<bool()>& finished)
{
    // Checked before waiting, so an already finished call returns at once.
    while (!finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
