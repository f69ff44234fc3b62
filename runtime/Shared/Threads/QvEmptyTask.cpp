/*
 * A task whose run does nothing except report eNoError.
 */
#include "runtime/Shared/Threads/QvEmptyTask.h"

QvEmptyTask::QvEmptyTask() : QvTask(u"QvEmptyTask", 0) {}

void QvEmptyTask::run(QvResult& result, QvThread&)
{
    result = QvResult(QvError::eNoError);
}
