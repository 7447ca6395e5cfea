#include "utils/log_util.h"

#include <QDebug>

// Console-only placeholder until the file writer and redaction land.
void LogUtil::d(const QString &message) { qDebug().noquote() << message; }
void LogUtil::i(const QString &message) { qInfo().noquote() << message; }
void LogUtil::w(const QString &message) { qWarning().noquote() << message; }
void LogUtil::e(const QString &message, const QString &stackTrace, bool)
{
    qCritical().noquote() << message << stackTrace;
}
QCoro::Task<> LogUtil::flush() { co_return; }
QCoro::Task<> LogUtil::initializeStorage() { co_return; }
